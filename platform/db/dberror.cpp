#include "platform/db/dberror.h"

#include "platform/db/enginefailure.h"
#include "platform/db/walsidefiles.h"
#include "platform/db/writelockwait.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/statvfs.h>

namespace platform::db {

namespace {

bool aboutTheFile(int primaryCode) {
  switch (primaryCode) {
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_NOTADB: return true;
    default: return false;
  }
}

// Whether `file` (or, when it is not there, its folder) lies on a file system mounted read-only: the
// engine then says only that it cannot open or write the file.
bool onReadOnlyFileSystem(const QString& file) {
  const QFileInfo info(file);
  const QString path = info.exists() ? info.absoluteFilePath() : info.absolutePath();
  struct statvfs status {};
  return ::statvfs(QFile::encodeName(path).constData(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}

bool cannotWrite(int primaryCode) {
  return primaryCode == SQLITE_CANTOPEN || primaryCode == SQLITE_READONLY || primaryCode == SQLITE_IOERR ||
         primaryCode == SQLITE_PERM;
}

// The file an error names: the one given, or the engine's name for the connection's database.
QString databaseFile(sqlite3* db, const QString& given) {
  if (!given.isEmpty() || !db) return given;
  const char* file = sqlite3_db_filename(db, "main");
  return file ? QString::fromUtf8(file) : QString();
}

// The system's error number behind the engine's failure; else 0. Only for a file that could not be
// opened: the engine reads the system's error at the end of the step, and after an I/O error the undoing
// of the step may have failed a call of its own since (a look for a journal that is not there).
int systemErrorOf(sqlite3* db, int resultCode) {
  if (!db || (resultCode & 0xFF) != SQLITE_CANTOPEN) return 0;
  return sqlite3_system_errno(db);
}

}  // namespace

// What the system said, when it said something ("Input/output error", "Too many open files"), follows the
// engine's message in brackets, and a lock waited for in vain says why the wait was given up (see
// WriteLockWait); the failure is noted for this thread (EngineFailure).
platform::Error DbError::fromEngine(sqlite3* db, int resultCode, const QString& file) {
  // The engine could not give the log's index its room (a part mapped or made): its own message says
  // only "disk I/O error", the system's error says the disk is full.
  if (db && (sqlite3_extended_errcode(db) == SQLITE_IOERR_SHMMAP || sqlite3_extended_errcode(db) == SQLITE_IOERR_SHMSIZE) &&
      (sqlite3_system_errno(db) == ENOSPC || sqlite3_system_errno(db) == EDQUOT)) {
    EngineFailure::note({SQLITE_FULL, sqlite3_system_errno(db), databaseFile(db, file), QString(), false});
    return fromEngineMessage(SQLITE_FULL,
                             QStringLiteral("the disk is full: no room on the file system for the write-ahead log index %1")
                                 .arg(WalSideFiles::indexPath(databaseFile(db, file))));
  }
  const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(resultCode));
  const int extended = db ? sqlite3_extended_errcode(db) : resultCode;
  const int primary = resultCode & 0xFF;
  const int systemError = systemErrorOf(db, resultCode);
  const QString lockWait = primary == SQLITE_BUSY && db ? WriteLockWait::whyGivenUp(db) : QString();
  EngineFailure::note({(extended & 0xFF) == primary ? extended : resultCode, systemError, databaseFile(db, file), lockWait,
                       !lockWait.isEmpty() && WriteLockWait::givenUpOnOwnHolder(db),
                       lockWait.isEmpty() ? 0 : WriteLockWait::holderGivenUpOn(db)});
  const QString why = !lockWait.isEmpty() ? lockWait
                      : systemError == 0  ? QString()
                                          : QString::fromLocal8Bit(std::strerror(systemError));
  // Before the file's name, which ends the description of a failure of the file.
  return fromEngineMessage(resultCode, why.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, why),
                           databaseFile(db, file));
}


platform::Error DbError::fromEngineMessage(int resultCode, const QString& message, const QString& file) {
  const int primary = resultCode & 0xFF;
  const int32_t number = primary == SQLITE_CONSTRAINT ? IntegrityViolation : Engine;
  if (!file.isEmpty() && cannotWrite(primary) && onReadOnlyFileSystem(file))
    return platform::Error(number, engineSource(),
                           QStringLiteral("the file system is read-only: %1 cannot be written (%2)").arg(file, message));
  if (!file.isEmpty() && aboutTheFile(primary) && !message.contains(file))
    return platform::Error(number, engineSource(), message + QStringLiteral(": ") + file);
  return platform::Error(number, engineSource(), message);
}

platform::Error DbError::refusal(int32_t number, const QString& detail) {
  QString text = description(number);
  if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + QStringLiteral(")");
  return platform::Error(number, recordsetSource(), text);
}

QString DbError::description(int32_t number) {
  switch (number) {
    case BadArguments:
      return QStringLiteral(
          "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
    case NoCurrentRecord:
      return QStringLiteral(
          "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
          "current record.");
    case NotAllowedInContext: return QStringLiteral("Operation is not allowed in this context.");
    case UpdateNotSupported:
      return QStringLiteral(
          "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
          "selected locktype.");
    case ItemNotFound:
      return QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    case ObjectClosed: return QStringLiteral("Operation is not allowed when the object is closed.");
    case RowNotFound:
      return QStringLiteral(
          "The specified row could not be located for updating: some values may have been changed since it was "
          "last read.");
    case DeletedRow: return QStringLiteral("Row handle referred to a deleted row or a row marked for deletion.");
    case FieldNotUpdatable: return QStringLiteral("Field cannot be updated.");
    case NoTransaction: return QStringLiteral("No transaction is active.");
    case TransactionAborted:
      return QStringLiteral(
          "The transaction has already been aborted: the database rolled it back after an error. Roll it back "
          "before writing again.");
    default: return QStringLiteral("Database error.");
  }
}

}  // namespace platform::db
