#include "platform/db/enginefailure.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>
#include <utility>

namespace platform::db {

namespace {
thread_local std::optional<EngineFailure> t_last;

// What the engine was doing when the disk failed it, by the extended result code: " when writing", ...
QString ioStep(int resultCode) {
  switch (resultCode) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ: return QStringLiteral(" to a read");
    case SQLITE_IOERR_WRITE: return QStringLiteral(" to a write");
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC: return QStringLiteral(" to a flush");
    case SQLITE_IOERR_TRUNCATE: return QStringLiteral(" to a truncation");
    default: return QString();
  }
}
}  // namespace

void EngineFailure::note(EngineFailure failure) { t_last = std::move(failure); }

std::optional<EngineFailure> EngineFailure::takeLast() { return std::exchange(t_last, std::nullopt); }

QString EngineFailure::whatToLookAt() const {
  const EngineFailure& failure = *this;
  const int primary = failure.resultCode & 0xFF;
  const QString folder = failure.file.isEmpty() ? QStringLiteral("the data folder") : QFileInfo(failure.file).absolutePath();
  if (failure.systemError == EMFILE) {
    struct rlimit files {};
    const QString limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                              ? QStringLiteral(" (now %1)").arg(static_cast<qulonglong>(files.rlim_cur))
                              : QString();
    return QStringLiteral("too many open files: this program reached its limit of open files%1; raise it (ulimit -n, "
                          "or LimitNOFILE= of its service)")
        .arg(limit);
  }
  if (failure.systemError == ENFILE)
    return QStringLiteral("too many open files in the system: the system's limit of open files was reached (sysctl "
                          "fs.file-max); close other programs or raise it");
  if (failure.systemError == ENOMEM || primary == SQLITE_NOMEM)
    return QStringLiteral("out of memory: the system gave no more memory; look at this session's memory limit (ulimit "
                          "-v, or MemoryMax= of its service) and at what else takes the memory");
  if (failure.systemError == ENOSPC || failure.systemError == EDQUOT || primary == SQLITE_FULL)
    return QStringLiteral("the disk is full: free room on the file system of %1").arg(folder);
  if (failure.systemError == EROFS)
    return QStringLiteral("the file system of %1 is read-only: mount it read-write").arg(folder);
  if (failure.systemError == EACCES || failure.systemError == EPERM || primary == SQLITE_READONLY ||
      primary == SQLITE_PERM)
    return QStringLiteral("not allowed: this account may not write %1; look at the files' owner and mode").arg(failure.file);
  if (primary == SQLITE_IOERR)
    return QStringLiteral("the disk answered with an I/O error%1: look at the disk (the system log, dmesg, names the "
                          "device) before the next start")
        .arg(ioStep(failure.resultCode));
  if (primary == SQLITE_BUSY && failure.heldByThisProgram)
    return QStringLiteral("the database's write lock was not had: %1; the event log names the work that failed")
        .arg(failure.lockWait);
  if (primary == SQLITE_BUSY)
    return QStringLiteral("the database's write lock was not had: %1; look for the program that has %2 open (a backup, "
                          "a copy, sqlite3)")
        .arg(failure.lockWait.isEmpty() ? QStringLiteral("another connection held it too long") : failure.lockWait,
             failure.file);
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
    return QStringLiteral("the database is damaged: restore it from the last backup");
  if (primary == SQLITE_CANTOPEN)
    return QStringLiteral("the database could not be opened: look at %1 and its folder").arg(failure.file);
  return QStringLiteral("the database refused the write: %1").arg(QString::fromUtf8(sqlite3_errstr(failure.resultCode)));
}

}  // namespace platform::db
