#include "platform/core/wholefile.h"

#include "platform/core/fileaccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::mutex faultLock;
WholeFile::WriteFault& fault() {
  static WholeFile::WriteFault instance;
  return instance;
}
WholeFile::WriteFault currentFault() {
  const std::lock_guard<std::mutex> hold(faultLock);
  return fault();
}

// The file a link names, so that the link stays a link.
QString resolved(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString target = info.symLinkTarget();
  return target.isEmpty() ? path : target;
}

// Writes all of `content`; false with errno set at the first refusal.
bool writeAll(int fd, const QString& path, const QByteArray& content) {
  if (const WholeFile::WriteFault injected = currentFault()) {
    if (const int code = injected(path, content.size())) {
      errno = code;
      return false;
    }
  }
  const char* data = content.constData();
  qint64 left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress and no reason: the file system is taken as full
      errno = ENOSPC;
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

// Syncs the folder so that the rename itself survives a power cut; a folder that cannot be opened
// for that (some file systems) leaves the file written all the same.
void syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WholeFile::Failure::diskFull() const { return code == ENOSPC || code == EDQUOT; }

QString WholeFile::reason(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the disk is full");
    case EROFS: return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM: return QStringLiteral("access denied");
    case ENOENT: return QStringLiteral("its folder does not exist");
    case EISDIR: return QStringLiteral("it is a folder");
    case EIO: return QStringLiteral("the disk could not be written (input/output error)");
    default: return QString::fromLocal8Bit(std::strerror(code));
  }
}

void WholeFile::setWriteFault(WriteFault injected) {
  const std::lock_guard<std::mutex> hold(faultLock);
  fault() = std::move(injected);
}

WholeFile::WholeFile(QString path, Options options)
    : m_path(std::move(path)), m_target(resolved(m_path)), m_options(options) {}

WholeFile::~WholeFile() { discard(); }

void WholeFile::discard() {
  if (m_side.isEmpty()) return;
  ::unlink(m_side.constData());
  m_side.clear();
}

std::optional<WholeFile::Failure> WholeFile::failed(int code, const QString& why) const {
  const QString text = why.isEmpty() ? reason(code) : why;
  return Failure{code, text, QStringLiteral("%1 cannot be written: %2").arg(m_path, text)};
}

std::optional<WholeFile::Failure> WholeFile::write(const QString& path, const QByteArray& content, const Options& options) {
  WholeFile file(path, options);
  if (auto failure = file.prepare(content)) return failure;
  return file.putInPlace();
}

std::optional<WholeFile::Failure> WholeFile::prepare(const QByteArray& content) {
  discard();
  const QFileInfo info(m_target);
  const QByteArray native = QFile::encodeName(m_target);
  struct stat before {};
  const bool existed = ::stat(native.constData(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) return failed(EISDIR);
  if (existed && ::access(native.constData(), W_OK) != 0) return failed(EACCES, QStringLiteral("the file is read-only"));

  QByteArray side = QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(side.data(), O_CLOEXEC);
  if (fd < 0) return failed(errno);
  m_side = side;
  const auto refused = [&](int code) {
    ::close(fd);
    discard();
    return failed(code);
  };
  // The access is set before a byte is in the file: it may hold patient data.
  if (m_options.mode) {
    if (::fchmod(fd, *m_options.mode) != 0) return refused(errno);
  } else {
    if (existed) ::fchmod(fd, before.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID));
    FileAccess::narrow(fd, m_target, existed ? FileAccess::Found::ThereBefore : FileAccess::Found::JustMade);
  }
  if (!writeAll(fd, m_path, content)) return refused(errno);
  if (::fsync(fd) != 0) return refused(errno);
  struct stat written {};
  if (::fstat(fd, &written) != 0) return refused(errno);
  if (written.st_size != content.size()) return refused(ENOSPC);
  if (::close(fd) != 0) {
    const int code = errno;
    discard();
    return failed(code);
  }
  return std::nullopt;
}

std::optional<WholeFile::Failure> WholeFile::putInPlace() {
  if (m_side.isEmpty()) return failed(EINVAL, QStringLiteral("nothing was prepared"));
  if (::rename(m_side.constData(), QFile::encodeName(m_target).constData()) != 0) {
    const int code = errno;
    discard();
    return failed(code);
  }
  m_side.clear();
  syncFolder(QFile::encodeName(QFileInfo(m_target).absolutePath()));
  return std::nullopt;
}

}  // namespace platform
