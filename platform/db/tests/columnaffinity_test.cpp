/*
 * Tests ColumnAffinity: that declared column types map to affinity kinds by the engine's substring
 * rules, that whatever stored() predicts for a value written into a column matches what SQLite
 * really stores and reads back, and that stored() gives no prediction where only the engine's own
 * conversion can decide. The helpers build Statement::BoundValue values and describe them for
 * failure traces.
 */
#include "platform/db/columnaffinity.h"

#include "platform/db/connection.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <string>

namespace platform::db {
namespace {

using Bound = Statement::BoundValue;

// Each builder sets the kind and only the member that kind reads; the other members keep their
// defaults.
Bound integer(int64_t value) {
  Bound bound;
  bound.kind = Bound::Integer;
  bound.integer = value;
  return bound;
}
Bound real(double value) {
  Bound bound;
  bound.kind = Bound::Real;
  bound.real = value;
  return bound;
}
Bound bytes(Bound::Kind kind, const QByteArray& value) {
  Bound bound;
  bound.kind = kind;
  bound.bytes = value;
  return bound;
}

std::string describe(const Bound& value) {
  switch (value.kind) {
    case Bound::Null: return "Null";
    case Bound::Integer: return "integer " + std::to_string(value.integer);
    // std::signbit is also true for -0.0, so the trace tells -0.0 apart from 0.0.
    case Bound::Real: return "real " + std::to_string(value.real) + (std::signbit(value.real) ? " (negative)" : "");
    case Bound::Text: return "text '" + value.bytes.toStdString() + "'";
    case Bound::Blob: return "blob of " + std::to_string(value.bytes.size());
  }
  // Reached only when kind holds a value outside the enumerators.
  return "?";
}

// The rules are checked in order, so "FLOATING POINT" contains "INT" and is Integer. An empty type
// is Blob, and a type matching none of the substrings, such as BOOLEAN or DATE, is Numeric.
TEST(ColumnAffinity, DeclaredTypesFollowTheEngineRules) {
  const struct {
    const char* declared;
    ColumnAffinity::Kind kind;
  } cases[] = {
      {"INTEGER", ColumnAffinity::Integer},  {"bigint", ColumnAffinity::Integer},
      {"FLOATING POINT", ColumnAffinity::Integer},  // "INT" is looked for first
      {"VARCHAR(20)", ColumnAffinity::Text}, {"NCHAR(5)", ColumnAffinity::Text},
      {"TEXT", ColumnAffinity::Text},        {"CLOB", ColumnAffinity::Text},
      {"BLOB", ColumnAffinity::Blob},        {"", ColumnAffinity::Blob},
      {"REAL", ColumnAffinity::Real},        {"DOUBLE PRECISION", ColumnAffinity::Real},
      {"FLOAT", ColumnAffinity::Real},       {"NUMERIC", ColumnAffinity::Numeric},
      {"DECIMAL(10,5)", ColumnAffinity::Numeric}, {"BOOLEAN", ColumnAffinity::Numeric},
      {"DATE", ColumnAffinity::Numeric},
  };
  for (const auto& test : cases)
    EXPECT_EQ(ColumnAffinity::ofDeclaredType(QString::fromLatin1(test.declared)), test.kind) << test.declared;
}

// Whatever the class tells must be what the engine itself stores and reads back.
TEST(ColumnAffinity, WhatItTellsIsWhatTheEngineStores) {
  testing::TestDatabase db;
  auto c = db.main();
  const char* const types[] = {"INTEGER", "TEXT", "REAL", "NUMERIC", ""};
  // c4 has no declared type, matching the empty entry in types, so it gets Blob affinity.
  c->executeScript("CREATE TABLE Kinds (c0 INTEGER, c1 TEXT, c2 REAL, c3 NUMERIC, c4);");
  // The values cover edge cases: 2^62 still fits an int64, 5.0 is an integral real, -0.0 and NaN
  // are both included, ±2^63 fall outside the int64 range, and the texts either parse as numbers
  // ("12", " 3") or do not.
  const Bound values[] = {
      Bound(),
      integer(7),
      integer(-1),
      integer(int64_t{1} << 62),
      real(2.5),
      real(5.0),
      real(-0.0),
      real(1e300),
      real(9223372036854775808.0),  // 2^63: no integer
      real(-9223372036854775808.0),
      real(std::nan("")),
      bytes(Bound::Text, "ACC1"),
      bytes(Bound::Text, ""),
      bytes(Bound::Text, "12"),
      bytes(Bound::Text, " 3"),
      bytes(Bound::Text, "x12"),
      bytes(Bound::Blob, QByteArray("\0\1\2", 3)),
  };
  // Counts the writes stored() predicted; 5 columns × 17 values gives 85 writes in all.
  int told = 0;
  sqlite3* handle = c->handle();
  for (int column = 0; column < 5; ++column) {
    const ColumnAffinity::Kind kind = ColumnAffinity::ofDeclaredType(QString::fromLatin1(types[column]));
    for (const Bound& value : values) {
      SCOPED_TRACE(std::string("column '") + types[column] + "', " + describe(value));
      // Emptying the table before each write lets the SELECT read only the row just inserted.
      c->executeScript("DELETE FROM Kinds;");
      Statement insert(handle, QString("INSERT INTO Kinds (c%1) VALUES (?1)").arg(column));
      insert.bind(1, value);
      insert.step();
      Statement read(handle, QString("SELECT c%1 FROM Kinds").arg(column));
      ASSERT_TRUE(read.step());
      // notNull is false because none of the Kinds columns is declared NOT NULL.
      const std::optional<Bound> stored = ColumnAffinity::stored(kind, false, value);
      // No value means the outcome is left to the engine. The row is still written and read, but
      // it is not compared.
      if (!stored) continue;
      ++told;
      sqlite3_stmt* s = read.handle();
      switch (stored->kind) {
        case Bound::Null: EXPECT_EQ(sqlite3_column_type(s, 0), SQLITE_NULL); break;
        case Bound::Integer:
          ASSERT_EQ(sqlite3_column_type(s, 0), SQLITE_INTEGER);
          EXPECT_EQ(sqlite3_column_int64(s, 0), stored->integer);
          break;
        case Bound::Real:
          ASSERT_EQ(sqlite3_column_type(s, 0), SQLITE_FLOAT);
          // Comparing bit patterns keeps -0.0 distinct from 0.0, which == would treat as equal.
          EXPECT_EQ(std::bit_cast<uint64_t>(sqlite3_column_double(s, 0)), std::bit_cast<uint64_t>(stored->real));
          break;
        case Bound::Text:
        case Bound::Blob:
          ASSERT_EQ(sqlite3_column_type(s, 0), stored->kind == Bound::Text ? SQLITE_TEXT : SQLITE_BLOB);
          // Building the array from the byte count keeps empty values and embedded NUL bytes exact
          // for both text and blob.
          EXPECT_EQ(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0)),
                    stored->bytes);
          break;
      }
    }
  }
  // 85 writes; left to the engine: NaN in each column (5), the six other reals into TEXT, and "12"
  // and " 3" into the three numeric columns (6).
  EXPECT_EQ(told, 85 - 17);
}

// Each case needs the engine's own parsing or printing, or a NOT NULL conflict clause, to know the
// result, so stored() must decline it.
TEST(ColumnAffinity, LeavesToTheEngineWhatOnlyItCanTell) {
  const struct {
    ColumnAffinity::Kind kind;
    bool notNull;
    Bound value;
  } cases[] = {
      {ColumnAffinity::Integer, false, bytes(Bound::Text, "12")},   // becomes 12
      {ColumnAffinity::Numeric, false, bytes(Bound::Text, " 3")},   // becomes 3
      {ColumnAffinity::Real, false, bytes(Bound::Text, "-1e3")},    // becomes -1000.0
      {ColumnAffinity::Text, false, real(2.5)},                     // printed by the engine
      {ColumnAffinity::Integer, false, real(std::nan(""))},         // stored as Null
      {ColumnAffinity::Integer, true, Bound()},                     // a conflict clause may replace it
  };
  for (const auto& test : cases)
    EXPECT_FALSE(ColumnAffinity::stored(test.kind, test.notNull, test.value).has_value()) << describe(test.value);
}

}  // namespace
}  // namespace platform::db
