#include "platform/serial/lineidentity.h"

#include "platform/serial/serialerror.h"

#include <QDir>
#include <QFileInfo>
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
  return {status.st_rdev, isPseudoTerminal(status.st_rdev, onPseudoTerminals), UsbAdapter::of(status.st_rdev)};
}

std::optional<LineIdentity> LineIdentity::atPath(const QString& path) {
  const QByteArray name = path.toLocal8Bit();
  struct stat status {};
  if (::stat(name.constData(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
  struct statfs fileSystem {};
  const bool onPseudoTerminals = ::statfs(name.constData(), &fileSystem) == 0 && fileSystem.f_type == kPseudoTerminalFileSystem;
  return LineIdentity(status.st_rdev, isPseudoTerminal(status.st_rdev, onPseudoTerminals), UsbAdapter::of(status.st_rdev));
}

QString LineIdentity::text() const {
  return QStringLiteral("%1 %2,%3%4")
      .arg(m_pseudoTerminal ? QStringLiteral("pseudo-terminal") : QStringLiteral("device"))
      .arg(major(m_device))
      .arg(minor(m_device))
      .arg(m_adapter ? QStringLiteral(" (%1)").arg(m_adapter->text()) : QString());
}

bool LineIdentity::namesTheAdapter(const QString& path) {
  // The folder the name is in, as given: the name itself is a link to the kernel's node.
  const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
  return folder.endsWith(QLatin1String("/serial/by-id")) || folder.endsWith(QLatin1String("/serial/by-path"));
}

QString LineIdentity::refusalBeforeOpening(const QString& path, bool stillHeld) const {
  if (namesTheAdapter(path)) return {};
  if (m_pseudoTerminal && !stillHeld)
    return QStringLiteral("%1 was a pseudo-terminal (%2) that was closed: it is not opened again by its name, which another "
                          "program's terminal may have now")
        .arg(path, text());
  // Another device is not opened at all: opening it would already change its settings.
  if (const std::optional<LineIdentity> now = atPath(path)) return refusalOf(*now, path);
  return {};
}

QString LineIdentity::refusalOf(const LineIdentity& now, const QString& path) const {
  if (namesTheAdapter(path)) return {};
  // Where the kernel tells the serial numbers of both, the adapter is the line whatever node it has now:
  // one plugged back while its old node was still held gets another, which a link of the lab's own
  // follows; another serial number is another adapter.
  if (m_adapter && now.m_adapter && *now.m_adapter == *m_adapter) return {};
  if (now.m_device != m_device && !(m_adapter && now.m_adapter))
    return QStringLiteral("%1 is now another device (%2, the line was %3): the line is opened again only as the device it was")
        .arg(path, now.text(), text());
  // The kernel told which adapter the line was: another one given its node is not the line.
  if (m_adapter && now.m_adapter != m_adapter)
    return QStringLiteral("%1 is now another adapter (%2, the line was %3): the line is opened again only as the adapter it "
                          "was")
        .arg(path, now.text(), text());
  return {};
}

}  // namespace platform::serial
