/*
 * Writes a file whole. prepareWith makes a side file beside the link-resolved target, then sets
 * its access, writes it, syncs it, checks its size and closes it, offering each step to the test
 * fault seam first. putInPlace then renames the side file over the target and syncs the folder.
 * m_side holds the side file's name from its creation until the rename or discard, so the
 * destructor removes any side file left behind. The fault hook is one process-wide function
 * guarded by faultLock. The static write runs prepare and putInPlace in one call.
 */
#include "platform/core/wholefile.h"

#include "platform/core/fileaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <climits>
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
// The hook is returned as a copy, so it runs without the lock held and may itself call
// setWriteFault.
WholeFile::WriteFault currentFault() {
  const std::lock_guard<std::mutex> hold(faultLock);
  return fault();
}

// As many links as the system itself follows before it calls the chain a loop.
constexpr int kMostLinks = 40;

// The file the last link of a chain names, so that every link stays a link: a relative link is
// taken from the folder the link stands in. Answers an empty text with `error` set to ELOOP when the
// chain does not end.
QString resolved(const QString& path, int& error) {
  QString current = path;
  // Up to 40 links are followed. A 41st link, or a cycle, leaves the loop and ends with ELOOP.
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    const QByteArray native = QFile::encodeName(current);
    struct stat link {};
    // A path that is missing or is no link ends the chain, so a missing target is answered as
    // itself and can be created.
    if (::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return current;
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(native.constData(), target.data(), static_cast<size_t>(target.size()));
    // A length that fills the whole buffer may have been cut short, so it is treated like an
    // unreadable link.
    if (n <= 0 || n >= target.size()) return current;  // unreadable: the rename will say why
    target.truncate(static_cast<qsizetype>(n));
    const QString named = QFile::decodeName(target);
    // The link's folder as the system walks it (folders that are links themselves included).
    const QFileInfo info(current);
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    // Relative names are cleaned as text. The link /a/b/l pointing to ../f gives /a/f when /a/b is
    // no link.
    current = QDir::cleanPath(QDir(folder.isEmpty() ? info.absolutePath() : folder).absoluteFilePath(named));
  }
  // error is only set here, so callers must start it at 0, as endOfLinks and the member's
  // initialiser do.
  error = ELOOP;
  return {};
}

// Writes all of `content`; false with errno set at the first refusal.
bool writeAll(int fd, const QByteArray& content) {
  const char* data = content.constData();
  qint64 left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0) {
      // An interrupted write is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress and no reason: the file system is taken as full
      errno = ENOSPC;
      return false;
    }
    // Partial writes move on through the content until nothing is left.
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

// An exceeded quota (EDQUOT) counts as a full disk too.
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
    case ELOOP: return QStringLiteral("its links go round in a loop");
    // Other codes use the system's own text.
    default: return QString::fromLocal8Bit(std::strerror(code));
  }
}

void WholeFile::setWriteFault(WriteFault injected) {
  const std::lock_guard<std::mutex> hold(faultLock);
  fault() = std::move(injected);
}

const char* WholeFile::stepName(Step step) {
  switch (step) {
    case Step::Create: return "create";
    case Step::Access: return "access";
    case Step::Write: return "write";
    case Step::Sync: return "sync";
    case Step::Size: return "size";
    case Step::Close: return "close";
    case Step::Rename: return "rename";
  }
  return "?";
}

QString WholeFile::endOfLinks(const QString& path, int& error) {
  error = 0;
  return resolved(path, error);
}

// Links are resolved once, here. m_path and m_resolveError (0) are initialised before m_target by
// declaration order, which this initialiser relies on.
WholeFile::WholeFile(QString path, Options options)
    : m_path(std::move(path)), m_target(resolved(m_path, m_resolveError)), m_options(options) {}

WholeFile::~WholeFile() { discard(); }

// Only unlinks the file; callers close the descriptor first.
void WholeFile::discard() {
  if (m_side.isEmpty()) return;
  ::unlink(m_side.constData());
  m_side.clear();
}

// A non-empty why replaces the reason for the code. The description names the path as the caller
// gave it.
std::optional<WholeFile::Failure> WholeFile::failed(int code, const QString& why) const {
  const QString text = why.isEmpty() ? reason(code) : why;
  return Failure{code, text, QStringLiteral("%1 cannot be written: %2").arg(m_path, text)};
}

// The hook receives m_path, not the resolved target.
std::optional<WholeFile::Failure> WholeFile::injected(Step step, qint64 size) const {
  const WriteFault fault = currentFault();
  if (!fault) return std::nullopt;
  const int code = fault(step, m_path, size);
  if (code == 0) return std::nullopt;
  return failed(code);
}

std::optional<WholeFile::Failure> WholeFile::write(const QString& path, const QByteArray& content, const Options& options) {
  WholeFile file(path, options);
  // A failed prepare has already removed its side file.
  if (auto failure = file.prepare(content)) return failure;
  return file.putInPlace();
}

std::optional<WholeFile::Failure> WholeFile::prepare(const QByteArray& content) {
  return prepareWith(content.size(), [&](int fd) { return writeAll(fd, content); });
}

std::optional<WholeFile::Failure> WholeFile::prepare(QIODevice& source) {
  // Seeking to 0 makes the content start at the device's beginning, whatever was read from it
  // before.
  if (!source.isReadable() || !source.seek(0)) return failed(EIO, QStringLiteral("its content cannot be read"));
  return prepareWith(source.size(), [&](int fd) {
    // The source is read in parts of 1 MiB.
    constexpr qint64 kPart = 1 << 20;
    while (!source.atEnd()) {
      const QByteArray part = source.read(kPart);
      // An empty read before atEnd counts as an input/output error.
      if (part.isEmpty()) {
        errno = EIO;
        return false;
      }
      if (!writeAll(fd, part)) return false;
    }
    return true;
  });
}

std::optional<WholeFile::Failure> WholeFile::prepareWith(qint64 size, const std::function<bool(int fd)>& writeContent) {
  // Calling prepare a second time drops the side file of the first call.
  discard();
  if (m_resolveError != 0) return failed(m_resolveError);
  const QFileInfo info(m_target);
  const QByteArray native = QFile::encodeName(m_target);
  struct stat before {};
  const bool existed = ::stat(native.constData(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) return failed(EISDIR);
  // Only an existing target is checked here. A folder that cannot be written shows up as
  // mkostemp's errno.
  if (existed && ::access(native.constData(), W_OK) != 0) {
    if (errno == EROFS) return failed(EROFS);
    return failed(EACCES, QStringLiteral("the file is read-only"));
  }

  if (auto failure = injected(Step::Create, size)) return failure;
  // The side file is a hidden name in the target's own folder, so the rename stays within one file
  // system. mkostemp replaces the six X.
  QByteArray side = QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(side.data(), O_CLOEXEC);
  if (fd < 0) return failed(errno);
  // From here on, discard removes this file on every failure.
  m_side = side;
  const auto refused = [&](int code) {
    ::close(fd);
    discard();
    return failed(code);
  };
  const auto refusedBy = [&](std::optional<Failure> failure) {
    ::close(fd);
    discard();
    return failure;
  };
  // The access is set before a byte is in the file: it may hold patient data.
  if (auto failure = injected(Step::Access, size)) return refusedBy(std::move(failure));
  if (m_options.mode) {
    if (::fchmod(fd, *m_options.mode) != 0) return refused(errno);
  } else {
    // An existing target's permission bits are copied without setuid and setgid. A failure of this
    // fchmod is not reported.
    if (existed) ::fchmod(fd, before.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID));
    FileAccess::narrow(fd, m_target, existed ? FileAccess::Found::ThereBefore : FileAccess::Found::JustMade);
  }
  if (auto failure = injected(Step::Write, size)) return refusedBy(std::move(failure));
  if (!writeContent(fd)) return refused(errno);
  if (auto failure = injected(Step::Sync, size)) return refusedBy(std::move(failure));
  if (::fsync(fd) != 0) return refused(errno);
  struct stat written {};
  if (::fstat(fd, &written) != 0) return refused(errno);
  // A hook answer at Size and a short file are both reported as ENOSPC. Content of 1000 bytes
  // found as 900 bytes fails this way.
  if (injected(Step::Size, size) || written.st_size != size) return refused(ENOSPC);
  const std::optional<Failure> closing = injected(Step::Close, size);
  // The hook is asked before the close, so the descriptor is closed even when the hook fails. A
  // real close error keeps errno as its code.
  if (::close(fd) != 0 || closing) {
    const int code = errno;
    discard();
    return closing ? closing : failed(code);
  }
  return std::nullopt;
}

std::optional<WholeFile::Failure> WholeFile::putInPlace() {
  // putInPlace without a successful prepare answers EINVAL.
  if (m_side.isEmpty()) return failed(EINVAL, QStringLiteral("nothing was prepared"));
  if (auto failure = injected(Step::Rename, 0)) {
    discard();
    return failure;
  }
  // rename replaces m_target, the end of the chain, so the links themselves stay links.
  if (::rename(m_side.constData(), QFile::encodeName(m_target).constData()) != 0) {
    const int code = errno;
    discard();
    return failed(code);
  }
  // The side name no longer exists after the rename, and clearing it keeps discard from unlinking
  // a later file of that name.
  m_side.clear();
  // A failure to sync the folder is not reported.
  syncFolder(QFile::encodeName(QFileInfo(m_target).absolutePath()));
  return std::nullopt;
}

}  // namespace platform
