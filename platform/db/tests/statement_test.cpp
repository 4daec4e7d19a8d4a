/*
 * Checks how Statement turns QVariant values into the engine's storage classes and reads them
 * back. boundValue is first tested on its own for the kind it picks and the integer, real or bytes
 * it fills. The same values are then bound on a live in-memory connection, where the engine's
 * typeof must agree. Typed reads of one row are checked against value(). A check noted on a
 * statement is shown to last until a schema change makes the engine prepare it again.
 */
#include "platform/db/statement.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"
#include "platform/db/tests/testdatabase.h"

#include <QDate>
#include <sqlite3.h>
#include <QPoint>
#include <gtest/gtest.h>

#include <limits>

namespace platform::db {
namespace {

using Bound = Statement::BoundValue;

// Each row names the kind boundValue must choose and the one field, integer, real or bytes, that
// the kind fills. The other fields must stay zero or empty, since all three are compared for every
// case. True comes out as -1, not 1. The date counts days, so 1900-01-01, two days on, gives 2.0.
TEST(Statement, VariantsReachTheEngineAsTheOldRuntimeStoredThem) {
  const struct {
    const char* name;
    QVariant value;
    Bound::Kind kind;
    int64_t integer;
    double real;
    QByteArray bytes;
  } cases[] = {
      {"Null", VariantConvert::null(), Bound::Null, 0, 0, {}},
      {"Empty", QVariant(), Bound::Null, 0, 0, {}},
      {"True", true, Bound::Integer, -1, 0, {}},
      {"False", false, Bound::Integer, 0, 0, {}},
      {"int", -7, Bound::Integer, -7, 0, {}},
      {"short", QVariant::fromValue<short>(-3), Bound::Integer, -3, 0, {}},
      {"uchar", QVariant::fromValue<uchar>(200), Bound::Integer, 200, 0, {}},
      {"uint", QVariant::fromValue<uint>(4000000000u), Bound::Integer, 4000000000, 0, {}},
      {"qlonglong", QVariant::fromValue<qlonglong>(int64_t{1} << 40), Bound::Integer, int64_t{1} << 40, 0, {}},
      {"ulong", QVariant::fromValue<ulong>(9), Bound::Integer, 9, 0, {}},
      {"double", 2.5, Bound::Real, 0, 2.5, {}},
      {"float", QVariant::fromValue<float>(0.5f), Bound::Real, 0, 0.5, {}},
      {"date", QDate(1900, 1, 1), Bound::Real, 0, 2.0, {}},  // day count from 1899-12-30
      {"text", QString("O'Brien"), Bound::Text, 0, 0, "O'Brien"},
      {"bytes", QByteArray("\0\1", 2), Bound::Blob, 0, 0, QByteArray("\0\1", 2)},
  };
  for (const auto& test : cases) {
    const Bound bound = Statement::boundValue(test.value);
    // The case name streamed into each expectation tells which row failed, as the loop has no
    // trace of its own.
    EXPECT_EQ(bound.kind, test.kind) << test.name;
    EXPECT_EQ(bound.integer, test.integer) << test.name;
    EXPECT_EQ(bound.real, test.real) << test.name;
    EXPECT_EQ(bound.bytes, test.bytes) << test.name;
  }
}

// Binds each value to a one-parameter echo query on an in-memory database. The storage class and
// stored number the engine reports are then compared with what boundValue predicts for the same
// variant. The typed variants built from a metatype with no data run alongside the null ones.
TEST(Statement, ABoundVariantReachesTheEngineAsItsBoundValueSays) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  const QVariant values[] = {
      7, -2147483647 - 1, QVariant::fromValue<qlonglong>(int64_t{1} << 40), 2.5, -0.0, QVariant::fromValue<uint>(9),
      true, QString("ACC1"), VariantConvert::null(), QVariant(),
      QVariant(QMetaType::fromType<int>(), nullptr), QVariant(QMetaType::fromType<double>(), nullptr)};
  {
    // ?1 appears twice but is one parameter, so a single bind feeds both typeof and the echoed
    // column.
    Statement echo(db, QStringLiteral("SELECT typeof(?1), ?1"));
    for (const QVariant& value : values) {
      SCOPED_TRACE(value.metaType().name() ? value.metaType().name() : "no type");
      SCOPED_TRACE(value.toString().toStdString());
      const Bound expected = Statement::boundValue(value);
      echo.bind(1, value);
      ASSERT_TRUE(echo.step());
      // Indexed by the kind, so this order has to follow the values of Bound::Kind.
      const char* kinds[] = {"null", "integer", "real", "text", "blob"};
      EXPECT_EQ(echo.value(0).toString(), kinds[expected.kind]);
      if (expected.kind == Bound::Integer) {
        // Read through the raw handle rather than value(), so no conversion inside Statement can
        // hide a difference.
        EXPECT_EQ(sqlite3_column_int64(echo.handle(), 1), expected.integer);
      }
      if (expected.kind == Bound::Real) {
        EXPECT_EQ(sqlite3_column_double(echo.handle(), 1), expected.real);
      }
      // Reset before the next bind, so each value is stepped on a fresh run of the statement.
      echo.reset();
    }
  }
  // The inner braces end the Statement before the connection it was prepared on is closed.
  sqlite3_close(db);
}

// A value one past the largest signed 64-bit integer cannot become an engine integer, so
// boundValue must raise Overflow for it. A type with no mapping, such as QPoint, raises
// TypeMismatch.
TEST(Statement, VariantsThatCannotBeStoredAreRefused) {
  using platform::testing::caughtErrorNumber;
  const qulonglong tooBig = static_cast<qulonglong>(std::numeric_limits<qint64>::max()) + 1;
  EXPECT_EQ(caughtErrorNumber([&] { Statement::boundValue(QVariant::fromValue<qulonglong>(tooBig)); }),
            platform::RuntimeError::Overflow);
  EXPECT_EQ(caughtErrorNumber([&] { Statement::boundValue(QVariant::fromValue<ulong>(tooBig)); }),
            platform::RuntimeError::Overflow);
  EXPECT_EQ(caughtErrorNumber([&] { Statement::boundValue(QPoint(1, 2)); }), platform::RuntimeError::TypeMismatch);
}

// One row covers integer, real, null, text, blob, empty text and large integers. numberValue must
// succeed for the numeric and null columns, and textValue only for the two text ones, while the
// blob passes neither. Whenever a read succeeds it must agree with value().
TEST(Statement, TypedReadsGiveWhatTheVariantsGiveOrSayToAskForThem) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  {
    Statement row(db, QStringLiteral("SELECT 7, -2.5, NULL, 'Zoë', x'0102', 3000000000, '', -9007199254740993"));
    ASSERT_TRUE(row.step());
    for (int column = 0; column < row.columnCount(); ++column) {
      SCOPED_TRACE(column);
      const QVariant value = row.value(column);
      bool null = false;
      // Starts at -1, so a read that claims success without writing the number is caught.
      double number = -1;
      QString text;
      const bool isNumber = row.numberValue(column, null, number);
      EXPECT_EQ(isNumber, column <= 2 || column == 5 || column == 7);
      if (isNumber) {
        EXPECT_EQ(null, VariantConvert::isNull(value));
        // A null column counts as a number, with the null flag set and the number 0.
        EXPECT_EQ(number, null ? 0.0 : VariantConvert::toDouble(value));
      }
      const bool isText = row.textValue(column, text);
      EXPECT_EQ(isText, column == 3 || column == 6);
      if (isText) {
        EXPECT_EQ(text, value.toString());
      }
    }
  }
  sqlite3_close(db);
}

// Runs twice, altering Kits once through a second connection and once through the statement's own.
// Either way the next step meets the new schema, the column count grows by one and the noted check
// is dropped.
TEST(Statement, ACheckNotedOnAStatementHoldsUntilTheEnginePreparesItAgain) {
  for (bool elsewhere : {true, false}) {
    SCOPED_TRACE(elsewhere ? "schema changed by another connection" : "schema changed by its own connection");
    const testing::TestDatabase db;
    const auto c = db.main();
    Statement kits(c->handle(), QStringLiteral("SELECT * FROM Kits"));
    EXPECT_EQ(kits.checkedAgainst(), std::nullopt);
    // A step and reset before noting, and another after it, show that rerunning the unchanged
    // program keeps the note.
    kits.step();
    kits.reset();
    // Counted before the schema change, for the comparison after it.
    const int columns = kits.columnCount();
    kits.noteCheckedAgainst(41);
    kits.step();
    kits.reset();
    EXPECT_EQ(kits.checkedAgainst(), std::optional<int64_t>(41)) << "the same program ran again";
    (elsewhere ? db.connect() : c)->executeScript("ALTER TABLE Kits ADD COLUMN Kits_Extra INTEGER");
    kits.step();  // meets the changed schema
    EXPECT_EQ(kits.columnCount(), columns + 1);
    EXPECT_EQ(kits.checkedAgainst(), std::nullopt);
  }
}

}  // namespace
}  // namespace platform::db
