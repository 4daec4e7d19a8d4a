#pragma once
// The errors the database layer raises. The engine's own failures keep the engine's message as their
// description, so callers can append "(ADOError)-<description>" to their trail; the recordset's own
// refusals use the numbers and texts that the data layer's callers know for the same situations.
#include "platform/core/error.h"

#include <QString>
#include <cstdint>

struct sqlite3;

namespace platform::db {

class DbError {
 public:
  // A statement the engine refused or a step that failed (syntax, missing column, locked, I/O).
  static constexpr int32_t Engine = platform::objectError(0x80040E14u);
  // A write that broke a constraint of the schema (NOT NULL, UNIQUE, CHECK).
  static constexpr int32_t IntegrityViolation = platform::objectError(0x80040E2Fu);
  // The row to be rewritten is no longer in the database.
  static constexpr int32_t RowNotFound = platform::objectError(0x80040E38u);
  // A field of the current row was read or written after that row was deleted (before the next move).
  static constexpr int32_t DeletedRow = platform::objectError(0x80040E23u);
  // A column that names no table column (an expression, an aggregate) cannot take a value.
  static constexpr int32_t FieldNotUpdatable = platform::objectError(0x80040E21u);
  // CommitTrans or RollbackTrans without BeginTrans.
  static constexpr int32_t NoTransaction = platform::objectError(0x8004D00Eu);
  // A write inside a transaction that the engine has rolled back on its own (disk full, I/O error).
  static constexpr int32_t TransactionAborted = platform::objectError(0x8004D019u);
  // Recordset refusals, numbered as the data access layer numbers them.
  static constexpr int32_t BadArguments = 3001;
  static constexpr int32_t NoCurrentRecord = 3021;
  static constexpr int32_t NotAllowedInContext = 3219;
  static constexpr int32_t UpdateNotSupported = 3251;
  static constexpr int32_t ItemNotFound = 3265;
  static constexpr int32_t ObjectClosed = 3704;

  // Innermost sources: the engine itself, and the recordset layer above it.
  static QString engineSource() { return QStringLiteral("SQLite"); }
  static QString recordsetSource() { return QStringLiteral("Recordset"); }

  // An error of the engine with its current message (sqlite3_errmsg), numbered by its result code.
  // A failure of the file itself (cannot open, not a database, damaged, I/O, full, read-only, locked)
  // names the file after the message ("file is not a database: /data/main.db"): the database's own
  // file, or `file` where the engine has none yet (an open that failed). fromEngine names `file` when
  // given, else the engine's name for the database. A log index the full disk left without room is
  // told as the full disk, naming the index file.
  static platform::Error fromEngine(sqlite3* db, int resultCode, const QString& file = {});
  static platform::Error fromEngineMessage(int resultCode, const QString& message, const QString& file = {});
  // One of the recordset refusals above with its usual text; `detail` is added after it when given.
  static platform::Error refusal(int32_t number, const QString& detail = {});
  static QString description(int32_t number);
};

}  // namespace platform::db
