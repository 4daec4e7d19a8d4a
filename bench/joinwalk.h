#pragma once
// The walk of a filtered join of results and samples reading three columns, through the recordset
// layer and through plain sqlite3, and a screen's first open of it (a new connection, the walk, the
// connection closed) on either side. Shared by the in-process benchmarks and the fresh-process one.
#include <sqlite3.h>

#include <QString>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace joinwalk {

inline const char* const kWalkSql =
    "SELECT Samples.*, Results.* FROM Results, Samples WHERE Results.Res_SamplesID = Samples.Sam_ID "
    "AND Res_Status >= 20";
// What a plain program walking the join selects: the three columns it reads.
inline const char* const kWalkPlainSql =
    "SELECT Res_ID, Res_CalcAnswer, Sam_AccessionNum FROM Results, Samples WHERE Results.Res_SamplesID = "
    "Samples.Sam_ID AND Res_Status >= 20";

// What was read goes somewhere, so that no read is left out.
inline volatile double g_sink = 0;

// The walk: open the join and read three columns of every row. Answers the rows walked.
// Optimistic, as a screen that saves opens it; ReadOnly, as one that only shows it.
inline int walkWithRecordset(const std::shared_ptr<platform::db::Connection>& c,
                             platform::db::LockType lock = platform::db::LockType::Optimistic) {
  platform::db::Recordset rs(c);
  rs.Open(kWalkSql, platform::db::CursorType::Keyset, lock);
  const int id = rs.fieldIndex("Res_ID");
  const int dose = rs.fieldIndex("Res_CalcAnswer");
  const int accession = rs.fieldIndex("Sam_AccessionNum");
  // Numbers and texts read as such, as the bound fields of a screen read them; value() for anything else.
  const auto number = [&](int column) {
    bool null = false;
    double read = 0;
    return rs.numberValue(column, null, read) ? read : rs.value(column).toDouble();
  };
  double sum = 0;
  int rows = 0;
  QString text;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    sum += number(id) + number(dose);
    if (!rs.textValue(accession, text)) text = rs.value(accession).toString();
    rows += text.size() > 0;
  }
  g_sink = sum;
  return rows;
}

inline int walkPlain(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kWalkPlainSql, -1, &stmt, nullptr);
  double sum = 0;
  int rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    sum += static_cast<double>(sqlite3_column_int64(stmt, 0)) + sqlite3_column_double(stmt, 1);
    rows += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))).size() > 0;
  }
  sqlite3_finalize(stmt);
  g_sink = sum;
  return rows;
}

inline int firstOpenWithRecordset(const QString& path,
                                  platform::db::LockType lock = platform::db::LockType::Optimistic) {
  return walkWithRecordset(platform::db::Connection::open(path), lock);
}

inline int firstOpenPlain(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, platform::db::Connection::kDefaultBusyTimeoutMs);
  // What a careful program sets on every connection to a file written by several processes: the
  // write-ahead log (readers beside the writer) and full syncs at commit, as the data layer does.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  const int rows = walkPlain(db);
  sqlite3_close_v2(db);
  return rows;
}

}  // namespace joinwalk
