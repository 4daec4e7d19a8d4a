/*
 * Reads, table by table, the highest AUTOINCREMENT key a database has handed out, and raises a
 * restored file's sequences to an earlier file's values. autoIncrementTables keeps tables with a
 * single INTEGER primary key, then asks the engine whether it is AUTOINCREMENT. handedOut takes
 * the larger of each such table's sqlite_sequence entry and its max(rowid). raise compares the two
 * maps and writes the earlier values where they are higher, inside one transaction.
 */
#include "platform/db/keysequences.h"

#include "platform/db/databasehandle.h"
#include "platform/db/sqlquote.h"

#include <sqlite3.h>

#include <vector>

namespace platform::db {

namespace {

// How long a connection waits on another's lock before the engine reports it busy.
constexpr int kBusyTimeoutMs = 5000;

// A NULL column gives a null QString.
QString columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// The tables whose key is AUTOINCREMENT, as the engine tells it of their one INTEGER PRIMARY KEY column.
QStringList autoIncrementTables(const DatabaseHandle& db) {
  QStringList tables;
  std::vector<std::pair<QString, QString>> keyed;  // table, key column
  // The subqueries give each user table its primary-key column names, their count and the
  // upper-cased type. Only a count of 1 with type INTEGER is kept, so composite and non-integer
  // keys drop out. The engine's own sqlite_ tables are skipped, with _ escaped so it is no LIKE
  // wildcard.
  db.forEachRow(QStringLiteral("SELECT m.name, (SELECT group_concat(p.name) FROM pragma_table_info(m.name) p WHERE p.pk > 0), "
                               "(SELECT count(*) FROM pragma_table_info(m.name) p WHERE p.pk > 0), "
                               "(SELECT upper(p.type) FROM pragma_table_info(m.name) p WHERE p.pk > 0) "
                               "FROM sqlite_schema m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                               "ORDER BY m.name"),
                {}, [&](sqlite3_stmt* row) {
                  if (sqlite3_column_int(row, 2) == 1 && columnText(row, 3) == QLatin1String("INTEGER"))
                    keyed.emplace_back(columnText(row, 0), columnText(row, 1));
                  return true;
                });
  for (const auto& [table, key] : keyed) {
    int autoIncrement = 0;
    // The last out-parameter is non-zero only for an AUTOINCREMENT column; a failed call leaves
    // the table out.
    if (sqlite3_table_column_metadata(db.get(), "main", table.toUtf8().constData(), key.toUtf8().constData(), nullptr,
                                      nullptr, nullptr, nullptr, &autoIncrement) == SQLITE_OK &&
        autoIncrement != 0)
      tables << table;
  }
  return tables;
}

}  // namespace

std::map<QString, int64_t> KeySequences::handedOut(const DatabaseHandle& db) {
  std::map<QString, int64_t> highest;
  // sqlite_sequence exists only once an AUTOINCREMENT table has been made; without it the sequence
  // term is NULL and the key is the highest rowid.
  const bool sequenced =
      !db.text("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'sqlite_sequence'").isEmpty();
  for (const QString& table : autoIncrementTables(db)) {
    const QString sequence = sequenced ? QStringLiteral("(SELECT seq FROM sqlite_sequence WHERE name = ?1)") : QStringLiteral("NULL");
    int64_t key = 0;
    // coalesce turns a missing sequence row or an empty table into 0. So a sequence of 18 with
    // highest rowid 12 gives 18, and a table that never held a row gives 0.
    db.forEachRow(QStringLiteral("SELECT max(coalesce(%1, 0), coalesce((SELECT max(rowid) FROM %2), 0))")
                      .arg(sequence, SqlQuote::name(table)),
                  sequenced ? QVariantList{table} : QVariantList{}, [&](sqlite3_stmt* row) {
                    key = sqlite3_column_int64(row, 0);
                    return false;
                  });
    highest[table] = key;
  }
  return highest;
}

QStringList KeySequences::raise(const QString& restored, const QString& earlier) {
  std::map<QString, int64_t> before;
  {
    // Read as it lies, nothing made beside it.
    const DatabaseHandle handedOutBefore(DatabaseHandle::readingUri(earlier), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, kBusyTimeoutMs);
    before = handedOut(handedOutBefore);
  }
  const DatabaseHandle db(restored, SQLITE_OPEN_READWRITE, kBusyTimeoutMs);
  QStringList raised;
  // IMMEDIATE takes the write lock before the keys are read, so nothing can change them between
  // reading and raising.
  db.exec("BEGIN IMMEDIATE");
  try {
    for (const auto& [table, key] : handedOut(db)) {
      const auto found = before.find(table);
      // Tables the earlier file lacks, or where the restored file already handed out as much or
      // more, are left alone.
      if (found == before.end() || found->second <= key) continue;
      int changed = 0;
      db.forEachRow(QStringLiteral("UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1"), {table, qlonglong(found->second)},
                    [](sqlite3_stmt*) { return true; });
      // A table with no sequence row yet changes nothing under UPDATE, so a row is inserted
      // instead.
      changed = sqlite3_changes(db.get());
      if (changed == 0)
        db.forEachRow(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"), {table, qlonglong(found->second)},
                      [](sqlite3_stmt*) { return true; });
      raised << QStringLiteral("%1: %2 -> %3").arg(table).arg(key).arg(found->second);
    }
    db.exec("COMMIT");
  } catch (...) {
    db.tryExec("ROLLBACK");
    throw;
  }
  return raised;
}

}  // namespace platform::db
