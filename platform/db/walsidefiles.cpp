#include "platform/db/walsidefiles.h"

#include "platform/db/dberror.h"
#include "platform/db/processdescriptors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::db {

namespace {

platform::Error indexError(int resultCode, const QString& what, const QString& path, int error) {
  return DbError::fromEngineMessage(resultCode,
                                    QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

void WalSideFiles::reserveIndexBlocks(const QString& databasePath) {
  const QString index = indexPath(databasePath);
  // The usual case, and the cheap one: no index yet, or every block of it is there.
  struct stat found {};
  if (::stat(QFile::encodeName(index).constData(), &found) == 0 && S_ISREG(found.st_mode) &&
      int64_t(found.st_blocks) * 512 >= int64_t(found.st_size))
    return;
  // While a connection of this process has the index open, the engine holds its locks there through
  // its own descriptor, and closing any other descriptor of the file would drop them all (another
  // program could then checkpoint past a snapshot still being read). So its descriptor is used, and
  // left open; a descriptor of our own is opened only when the process holds none.
  const int held = ProcessDescriptors::writableOn(index);
  // Held for reading only: the file is in use as it is, and is left so.
  if (held < 0 && ProcessDescriptors::readableOn(index) >= 0) return;
  const int fd = held >= 0 ? held : ::open(QFile::encodeName(index).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return;  // the engine creates it and writes each page it adds
    // Left to the engine, which opens it read-only or reports the failure itself.
    if (errno == EACCES || errno == EROFS || errno == EPERM) return;
    throw indexError(SQLITE_CANTOPEN, QStringLiteral("cannot open the write-ahead log index"), index, errno);
  }
  struct stat status {};
  int error = ::fstat(fd, &status) == 0 ? 0 : errno;
  if (error == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // Mode 0 within the file's size only allocates blocks that are missing and changes no byte, so
    // another process may use the file meanwhile. No emulation by writing (posix_fallocate may write
    // zeros over bytes that another process has just set).
    int rc;
    do {
      rc = ::fallocate(fd, 0, 0, status.st_size);
    } while (rc != 0 && errno == EINTR);
    error = rc == 0 ? 0 : errno;
    if (error == EOPNOTSUPP) error = 0;  // such a file system allocates when a page is written
  }
  if (fd != held) ::close(fd);
  if (error == ENOSPC || error == EDQUOT)
    throw DbError::fromEngineMessage(
        SQLITE_FULL, QStringLiteral("no room on the file system for the write-ahead log index %1").arg(index));
  if (error != 0) throw indexError(SQLITE_IOERR, QStringLiteral("cannot allocate the write-ahead log index"), index, error);
}

}  // namespace platform::db
