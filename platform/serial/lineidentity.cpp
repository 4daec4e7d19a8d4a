#include "platform/serial/lineidentity.h"

#include "platform/serial/serialerror.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace platform::serial {

namespace {
// The file system of the pseudo-terminals' slave sides, and the device majors they are numbered under.
constexpr long kPseudoTerminalFileSystem = 0x1cd1;
constexpr unsigned kFirstPseudoTerminalMajor = 136;
constexpr unsigned kLastPseudoTerminalMajor = 143;
}  // namespace

namespace {
bool isPseudoTerminal(dev_t device, bool onPseudoTerminals) {
  const unsigned majorNumber = major(device);
  return onPseudoTerminals || (majorNumber >= kFirstPseudoTerminalMajor && majorNumber <= kLastPseudoTerminalMajor);
}
}  // namespace

LineIdentity LineIdentity::of(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    throw SerialError::make(SerialError::OpenFailed,
                            QStringLiteral("Cannot tell which device the line is: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  struct statfs fileSystem {};
  const bool onPseudoTerminals = ::fstatfs(fd, &fileSystem) == 0 && fileSystem.f_type == kPseudoTerminalFileSystem;
  return {status.st_rdev, isPseudoTerminal(status.st_rdev, onPseudoTerminals)};
}

std::optional<LineIdentity> LineIdentity::atPath(const QString& path) {
  const QByteArray name = path.toLocal8Bit();
  struct stat status {};
  if (::stat(name.constData(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
  struct statfs fileSystem {};
  const bool onPseudoTerminals = ::statfs(name.constData(), &fileSystem) == 0 && fileSystem.f_type == kPseudoTerminalFileSystem;
  return LineIdentity(status.st_rdev, isPseudoTerminal(status.st_rdev, onPseudoTerminals));
}

QString LineIdentity::text() const {
  return QStringLiteral("%1 %2,%3")
      .arg(m_pseudoTerminal ? QStringLiteral("pseudo-terminal") : QStringLiteral("device"))
      .arg(major(m_device))
      .arg(minor(m_device));
}

QString LineIdentity::refusalBeforeOpening(const QString& path, bool stillHeld) const {
  if (m_pseudoTerminal && !stillHeld)
    return QStringLiteral("%1 was a pseudo-terminal (%2) that was closed: it is not opened again by its name, which another "
                          "program's terminal may have now")
        .arg(path, text());
  // Another device is not opened at all: opening it would already change its settings.
  if (const std::optional<LineIdentity> now = atPath(path); now && now->m_device != m_device) return refusalOf(*now, path);
  return {};
}

QString LineIdentity::refusalOf(const LineIdentity& now, const QString& path) const {
  if (now == *this) return {};
  return QStringLiteral("%1 is now another device (%2, the line was %3): the line is opened again only as the device it was")
      .arg(path, now.text(), text());
}

}  // namespace platform::serial
