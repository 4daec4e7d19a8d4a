#include "platform/db/filecopy.h"

#include "platform/core/fileaccess.h"
#include "platform/db/dberror.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::db {

namespace {

// Progress is told once per chunk; the kernel copies a chunk in one call.
constexpr int64_t kChunk = int64_t(64) << 20;
constexpr size_t kBuffer = size_t(1) << 20;

// The kernel's answers that mean "not between these files": the plain copy takes over.
bool refused(int error) {
  return error == EXDEV || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF ||
         error == EPERM || error == ETXTBSY;
}

// Writes all of `amount` bytes at `offset`; false with errno set when the file system refuses.
bool writeAll(int fd, const char* data, size_t amount, int64_t offset) {
  while (amount > 0) {
    const ssize_t written = ::pwrite(fd, data, amount, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    amount -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

}  // namespace

platform::Error FileCopy::fileError(const QString& what, const QString& path) {
  return DbError::fromEngineMessage(SQLITE_IOERR,
                                    QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

void FileCopy::copy(int sourceFd, const QString& source, const QString& destination, int64_t bytes,
                    const Progress& progress, Method method) {
  struct stat status {};
  if (::fstat(sourceFd, &status) != 0) throw fileError(QStringLiteral("cannot read"), source);
  if (status.st_size < bytes)
    throw DbError::fromEngineMessage(SQLITE_IOERR_SHORT_READ, QStringLiteral("%1 holds %2 bytes, fewer than the %3 to copy")
                                                                  .arg(source)
                                                                  .arg(status.st_size)
                                                                  .arg(bytes));
  const QByteArray target = QFile::encodeName(destination);
  ::unlink(target.constData());
  int to = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) throw fileError(QStringLiteral("cannot write"), destination);
  try {
    // Readable by whoever may read the source, and by no one else, before a byte is in it.
    platform::FileAccess::copyAccess(source, destination);
    bool kernel = method == Method::Kernel;
    std::vector<char> buffer;
    int64_t done = 0;
    while (done < bytes) {
      const int64_t chunkEnd = std::min(bytes, done + kChunk);
      while (done < chunkEnd) {
        const size_t wanted = static_cast<size_t>(chunkEnd - done);
        ssize_t moved;
        if (kernel) {
          loff_t in = done;
          loff_t out = done;
          moved = ::copy_file_range(sourceFd, &in, to, &out, wanted, 0);
          // Refused, or nothing where the file has bytes (some file systems answer so): copy by hand.
          if ((moved < 0 && refused(errno)) || moved == 0) {
            kernel = false;
            continue;
          }
        } else {
          if (buffer.empty()) buffer.resize(kBuffer);
          moved = ::pread(sourceFd, buffer.data(), std::min(wanted, buffer.size()), done);
          if (moved > 0 && !writeAll(to, buffer.data(), static_cast<size_t>(moved), done))
            throw fileError(QStringLiteral("cannot write"), destination);
        }
        if (moved < 0) {
          if (errno == EINTR) continue;
          throw fileError(QStringLiteral("cannot copy"), QStringLiteral("%1 to %2").arg(source, destination));
        }
        if (moved == 0)
          throw DbError::fromEngineMessage(SQLITE_IOERR_SHORT_READ,
                                           QStringLiteral("%1 ended at byte %2 of %3 while it was copied")
                                               .arg(source)
                                               .arg(done)
                                               .arg(bytes));
        done += moved;
      }
      if (progress) progress(done, bytes);
    }
    if (::fsync(to) != 0) throw fileError(QStringLiteral("cannot sync"), destination);
    const int closed = ::close(std::exchange(to, -1));
    if (closed != 0) throw fileError(QStringLiteral("cannot write"), destination);
  } catch (...) {
    if (to >= 0) ::close(to);
    ::unlink(target.constData());
    throw;
  }
}

void FileCopy::copy(const QString& source, const QString& destination, const Progress& progress, Method method) {
  const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
  if (from < 0) throw fileError(QStringLiteral("cannot read"), source);
  const auto closeSource = qScopeGuard([from] { ::close(from); });
  struct stat status {};
  if (::fstat(from, &status) != 0) throw fileError(QStringLiteral("cannot read"), source);
  copy(from, source, destination, status.st_size, progress, method);
}

}  // namespace platform::db
