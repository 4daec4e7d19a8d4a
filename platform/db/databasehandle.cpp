/*
 * Opens one engine connection for a `DatabaseHandle`, sets it up, and runs statements through it
 * until the destructor closes it. The constructor opens the file with the given flags and
 * file-system layer, then turns on extended result codes, sets the busy timeout and turns off the
 * memory map. It applies the group rule only to writable handles. A failure at any of these steps
 * closes the connection before raising the engine's error naming the file. `exec`, `text` and
 * `forEachRow` all report failures through `check`, which adds `m_path` to the error.
 */
#include "platform/db/databasehandle.h"

#include "platform/db/databasegrouprule.h"
#include "platform/db/dberror.h"
#include "platform/db/walsidefiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QUrl>

#include <cstring>
#include <sqlite3.h>

namespace platform::db {

QString DatabaseHandle::immutableUri(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
}

QString DatabaseHandle::readingUri(const QString& path) {
  // A log of size zero, or no log at all (`QFileInfo` gives 0 then), gives the immutable URI;
  // otherwise the read goes through the log.
  if (QFileInfo(path + QStringLiteral("-wal")).size() == 0) return immutableUri(path);
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
}

QString DatabaseHandle::systemReason(sqlite3* db) {
  const int systemError = sqlite3_system_errno(db);
  return systemError != 0 ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(systemError))) : QString();
}

DatabaseHandle::DatabaseHandle(const QString& path, int flags, int busyTimeoutMs, const char* vfs) : m_path(path) {
  WalSideFiles::allocateIndexBeforeMapping();
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, vfs);
  if (rc != SQLITE_OK) {
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) + systemReason(m_db) : QStringLiteral("out of memory");
    // A throwing constructor never runs the destructor, so the connection is closed here. The
    // engine gives a connection even when the open fails, unless it is out of memory.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    throw DbError::fromEngineMessage(rc, message + QStringLiteral(": ") + path);
  }
  sqlite3_extended_result_codes(m_db, 1);
  sqlite3_busy_timeout(m_db, busyTimeoutMs);
  const int mapRc = tryExec("PRAGMA mmap_size=0");
  if (mapRc != SQLITE_OK) {
    const platform::Error error = DbError::fromEngineMessage(mapRc, QString::fromUtf8(sqlite3_errmsg(m_db)), path);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    throw error;
  }
  // A file opened read-only is not this program's to change, not even its side files.
  if ((flags & SQLITE_OPEN_READONLY) == 0) DatabaseGroupRule::apply(m_db, path);
}

DatabaseHandle::~DatabaseHandle() {
  if (m_db) sqlite3_close_v2(m_db);
}

void DatabaseHandle::exec(const char* sql) const { check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)); }

int DatabaseHandle::tryExec(const char* sql) const { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

// `SQLITE_DONE` and `SQLITE_ROW` pass, so a step's result can be checked directly.
void DatabaseHandle::check(int rc) const {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw DbError::fromEngine(m_db, rc, m_path);
}

QString DatabaseHandle::text(const char* sql, const QString& parameter) const {
  QString result;
  forEachRow(QString::fromUtf8(sql), parameter.isEmpty() ? QVariantList{} : QVariantList{parameter}, [&](sqlite3_stmt* statement) {
    if (sqlite3_column_text(statement, 0))
      result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // False stops after the first row. No row, or a NULL first column, leaves the result empty.
    return false;
  });
  return result;
}

void DatabaseHandle::forEachRow(const QString& sql, const QVariantList& parameters,
                                const std::function<bool(sqlite3_stmt*)>& row) const {
  sqlite3_stmt* statement = nullptr;
  check(sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr));
  const auto finalize = [&] { sqlite3_finalize(statement); };
  int index = 0;
  for (const QVariant& value : parameters) {
    // The engine numbers parameters from 1.
    ++index;
    if (value.isNull()) {
      sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::Double) {
      sqlite3_bind_double(statement, index, value.toDouble());
    } else if (value.typeId() == QMetaType::QString) {
      const QByteArray text = value.toString().toUtf8();
      // `SQLITE_TRANSIENT` makes the engine copy the bytes, since `text` ends with this branch.
      sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
      // Booleans, integers and any other type go through `toLongLong`.
      sqlite3_bind_int64(statement, index, value.toLongLong());
    }
  }
  int rc = SQLITE_ROW;
  try {
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
      if (!row(statement)) {
        // A stop asked for by `row` counts as success for `check` below.
        rc = SQLITE_DONE;
        break;
      }
  } catch (...) {
    // An exception from `row` must not leave the statement unfinalized.
    finalize();
    throw;
  }
  finalize();
  check(rc);
}

}  // namespace platform::db
