/*
 * Tests RowStore, which holds rows copied from the current row of a Statement and reads them back
 * by row and column. It covers values of every kind, thousands of rows with texts rewritten many
 * times, a store built after an earlier one was destroyed, and stores with room for only some
 * columns. In those stores, rows given values for columns without room are counted as wide rows
 * until kMostWideRows is passed, and then every row gets room.
 */
#include "platform/db/rowstore.h"

#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace platform::db {
namespace {

class RowStoreTest : public ::testing::Test {
 protected:
  testing::TestDatabase db;
  // Each test gets a fresh TestDatabase and reads through its main connection.
  std::shared_ptr<Connection> c = db.main();
};

TEST_F(RowStoreTest, KeepsEveryKindOfValueAsRead) {
  // The values cover a null, an int, a 64-bit integer beyond 32 bits (1 << 40 = 1099511627776), a
  // real, an empty text, a non-ASCII text with quotes, and a blob holding a zero byte.
  const QVariantList values = {VariantConvert::null(), 42, static_cast<qlonglong>(1) << 40, -2.5, QString(),
                               QString("Grüße, 'quoted'"), QByteArray("\0\1\2", 3)};
  QStringList placeholders;
  // The numbered placeholders ?1 to ?7 let bindAll fill each column by position.
  for (int i = 1; i <= values.size(); ++i) placeholders << QString("?%1").arg(i);
  Statement row(c->handle(), "SELECT " + placeholders.join(", "));
  row.bindAll(values);
  ASSERT_TRUE(row.step());
  RowStore store(static_cast<int>(values.size()));
  store.appendRow(row.handle());
  // Row 1 is all null; it checks that a null row right after a full one leaks nothing.
  store.appendNullRow();
  for (int column = 0; column < values.size(); ++column) {
    const QVariant read = store.value(0, column);
    if (column == 0) {
      EXPECT_TRUE(VariantConvert::isNull(read));
    } else {
      // The type id is checked as well as equality, so that 42 must come back as an int and not as
      // a wider or real type that still compares equal.
      EXPECT_EQ(read.typeId(), values[column].typeId()) << column;
      EXPECT_EQ(read, values[column]) << column;
    }
    EXPECT_TRUE(VariantConvert::isNull(store.value(1, column))) << column;
  }
  EXPECT_EQ(store.integer(0, 1), 42);
  // Column 3 holds -2.5, and integer() answers 0 for it rather than a truncated -2.
  EXPECT_EQ(store.integer(0, 3), 0);  // no integer there
}

TEST_F(RowStoreTest, RowsAcrossManyBlocksAndRewrittenTextsKeepTheirValues) {
  // 3 columns: a number, a text and a real; more rows than one block holds.
  Statement rows(c->handle(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                 "SELECT i, 'row ' || i, i / 4.0 FROM n");
  // There are 5000 rows of three columns; the third is i / 4.0, so row 0 holds 0.25.
  RowStore store(3);
  while (rows.step()) store.appendRow(rows.handle());
  ASSERT_EQ(store.rowCount(), 5000);

  // Texts written again and again leave their old bytes behind until the store compacts itself.
  Statement text(c->handle(), "SELECT ?1");
  // There are 40 rounds, each putting a 64 KiB text in row round*100 and a short text in the next
  // row. The old bytes replaced pile up across rounds.
  for (int round = 0; round < 40; ++round) {
    const QString big = QString(64 * 1024, QChar('a' + round % 26));
    text.bind(1, big);
    ASSERT_TRUE(text.step());
    // setColumns copies only column 1 from the statement's current row. reset then lets the
    // statement be bound again.
    store.setColumns(round * 100, {1}, text.handle());
    text.reset();
    Statement::BoundValue replaced;
    replaced.kind = Statement::BoundValue::Text;
    replaced.bytes = QByteArray("set ") + QByteArray::number(round);
    store.set(round * 100 + 1, 1, replaced);
    // The new text is read at once, so it must survive any compaction the store ran during this
    // round.
    EXPECT_EQ(store.value(round * 100, 1).toString(), big);
  }
  for (int row = 0; row < 5000; ++row) {
    EXPECT_EQ(store.value(row, 0).toInt(), row + 1);
    EXPECT_EQ(store.value(row, 2).toDouble(), (row + 1) / 4.0);
    const int round = row / 100;
    QString expected = QString("row %1").arg(row + 1);
    // Rows 0, 100, …, 3900 hold the big text of their round. For example, row 2600 is round 26,
    // whose letter is 'a' + 0.
    if (row % 100 == 0 && round < 40) expected = QString(64 * 1024, QChar('a' + round % 26));
    if (row % 100 == 1 && round < 40) expected = QString("set %1").arg(round);
    ASSERT_EQ(store.value(row, 1).toString(), expected) << row;
  }
  store.setNull(0, 1);
  EXPECT_TRUE(VariantConvert::isNull(store.value(0, 1)));
}

TEST_F(RowStoreTest, AStoreOnTheBlocksOfAnEarlierOneShowsOnlyItsOwnRows) {
  Statement rows(c->handle(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "SELECT i, 'first ' || i FROM n");
  {
    RowStore earlier(2);
    while (rows.step()) earlier.appendRow(rows.handle());
  }  // its blocks are kept for the next store
  RowStore later(2);
  // Null rows only; if a block of earlier were handed on, a leftover 'first …' text or number
  // would show below.
  for (int i = 0; i < 3000; ++i) later.appendNullRow();
  Statement::BoundValue number;
  number.kind = Statement::BoundValue::Integer;
  number.integer = 7;
  later.set(2999, 0, number);
  for (int row = 0; row < 3000; ++row) {
    ASSERT_TRUE(VariantConvert::isNull(later.value(row, 1))) << row;
    ASSERT_EQ(VariantConvert::isNull(later.value(row, 0)), row != 2999) << row;
  }
  EXPECT_EQ(later.value(2999, 0).toInt(), 7);
  // A moved-to store keeps the row count and the set value.
  RowStore moved(std::move(later));
  EXPECT_EQ(moved.rowCount(), 3000);
  EXPECT_EQ(moved.value(2999, 0).toInt(), 7);
}

TEST_F(RowStoreTest, AStoreWithRoomForSomeColumnsKeepsThoseAndMakesRoomForAnotherWhenOneIsSet) {
  // Four columns, room for the first and third; more rows than one block of either layout holds.
  Statement rows(c->handle(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                 "SELECT i, 'b' || i, 'c' || i, i * 2 FROM n");
  // With room for columns 0 and 2 only, columns 1 and 3 start absent and read as null.
  RowStore store(4, {0, 2});
  while (rows.step()) store.appendRow(rows.handle());
  ASSERT_EQ(store.rowCount(), 6000);
  EXPECT_FALSE(store.isAbsent(5999, 0));
  EXPECT_TRUE(store.isAbsent(5999, 1));
  EXPECT_TRUE(VariantConvert::isNull(store.value(5999, 3)));

  // A row read again fills only the columns with room.
  Statement again(c->handle(), "SELECT 'again b', 'again c'");
  ASSERT_TRUE(again.step());
  // Column 1 has no room, so its value from this row is not kept and the column stays absent.
  store.setColumns(10, {1, 2}, again.handle());
  EXPECT_TRUE(store.isAbsent(10, 1));
  EXPECT_EQ(store.value(10, 2).toString(), "again c");

  // Giving a column without room a value keeps every value read so far.
  Statement::BoundValue number;
  number.kind = Statement::BoundValue::Integer;
  number.integer = -7;
  // Column 3 of row 4321 gets a value despite having no room.
  store.set(4321, 3, number);
  Statement absent(c->handle(), "SELECT 'filled b', 999");
  ASSERT_TRUE(absent.step());
  // setAbsentColumns fills only columns still absent. Column 1 takes "filled b", while column 3
  // keeps -7 rather than 999.
  store.setAbsentColumns(4321, {1, 3}, absent.handle());
  EXPECT_EQ(store.value(4321, 1).toString(), "filled b");
  EXPECT_EQ(store.value(4321, 3).toInt(), -7);  // was not absent
  store.appendNullRow();
  EXPECT_TRUE(VariantConvert::isNull(store.value(6000, 0)));
  for (int row = 0; row < 6000; ++row) {
    ASSERT_EQ(store.value(row, 0).toInt(), row + 1) << row;
    ASSERT_EQ(store.value(row, 2).toString(), row == 10 ? QString("again c") : QString("c%1").arg(row + 1)) << row;
    // Only row 4321 has values in columns 1 and 3; every other row stays absent there.
    ASSERT_EQ(store.isAbsent(row, 1), row != 4321) << row;
    ASSERT_EQ(store.isAbsent(row, 3), row != 4321) << row;
  }
}

TEST_F(RowStoreTest, RowsGivenValuesWithoutRoomKeepThemAloneUntilTooManyThenEveryRowHasRoom) {
  // Three columns, room for the first; more rows than a block holds.
  Statement rows(c->handle(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) SELECT i, 'b' || i, i * 3 FROM n");
  // Room is kept for column 0 only, across 9000 rows.
  RowStore store(3, {0});
  while (rows.step()) store.appendRow(rows.handle());
  const auto layout = store.layout();
  Statement whole(c->handle(), "SELECT ?1, ?2");
  // Values are given to most + 1 rows, one past kMostWideRows.
  const int most = static_cast<int>(RowStore::kMostWideRows);
  // Rows far apart, given values in turn by each of the ways a value comes in.
  const auto rowOf = [](int k) { return (k * 7919) % 9000; };
  for (int k = 0; k <= most; ++k) {
    SCOPED_TRACE(k);
    const int row = rowOf(k);
    whole.bind(1, QString("wide %1").arg(k));
    whole.bind(2, k);
    ASSERT_TRUE(whole.step());
    store.setAbsentColumns(row, {1, 2}, whole.handle());
    whole.reset();
    // For even k, the row is read again and its values replace those given just before.
    if (k % 2 == 0) {
      // Read again: the row's values without room here are replaced too.
      whole.bind(1, QString("again %1").arg(k));
      whole.bind(2, -k);
      ASSERT_TRUE(whole.step());
      store.setColumns(row, {1, 2}, whole.handle());
      whole.reset();
    }
    // For every third k, column 2 is set back to null.
    if (k % 3 == 0) store.setNull(row, 2);
    if (k < most) {
      // While under the limit, each row adds one wide row, and the layout pointer stays the same.
      EXPECT_EQ(store.wideRowCount(), static_cast<size_t>(k + 1));
      EXPECT_EQ(store.layout(), layout) << "the other rows are not copied";
      EXPECT_FALSE(store.hasRoom(1));
    }
  }
  // Once the limit is passed, the wide rows are gone, and the layout is reported as nullptr.
  EXPECT_EQ(store.wideRowCount(), 0u) << "past the most such rows every row has room";
  EXPECT_EQ(store.layout(), nullptr);
  std::map<int, int> given;
  for (int k = 0; k <= most; ++k) given[rowOf(k)] = k;
  for (int row = 0; row < 9000; ++row) {
    ASSERT_EQ(store.value(row, 0).toInt(), row + 1) << row;
    const auto found = given.find(row);
    if (found == given.end()) {
      ASSERT_TRUE(store.isAbsent(row, 1)) << row;
      ASSERT_TRUE(store.isAbsent(row, 2)) << row;
      continue;
    }
    const int k = found->second;
    SCOPED_TRACE(k);
    // For example, k = 4 reads "again 4" and -4, while k = 3 reads "wide 3" with column 2 null.
    EXPECT_EQ(store.value(row, 1).toString(), QString(k % 2 == 0 ? "again %1" : "wide %1").arg(k));
    QString text;
    bool null = false;
    double number = 0;
    // text() and view().number() must agree with value() for a wide row.
    EXPECT_TRUE(store.text(row, 1, text));
    EXPECT_EQ(text, store.value(row, 1).toString());
    if (k % 3 == 0) {
      EXPECT_TRUE(VariantConvert::isNull(store.value(row, 2)));
    } else {
      EXPECT_EQ(store.value(row, 2).toInt(), k % 2 == 0 ? -k : k);
      EXPECT_TRUE(store.view(row).number(2, null, number));
      EXPECT_EQ(number, k % 2 == 0 ? -k : k);
    }
  }
}

TEST_F(RowStoreTest, ARowWithValuesWithoutRoomGivesThemByEveryKindOfRead) {
  Statement rows(c->handle(), "SELECT 1, 'one', 1.5 UNION ALL SELECT 2, 'two', 2.5");
  // Two rows with room for column 0 only; setting columns 1 and 2 of row 1 makes it the single
  // wide row.
  RowStore store(3, {0});
  while (rows.step()) store.appendRow(rows.handle());
  Statement::BoundValue text;
  text.kind = Statement::BoundValue::Text;
  text.bytes = "set";
  Statement::BoundValue number;
  number.kind = Statement::BoundValue::Integer;
  number.integer = 77;
  store.set(1, 1, text);
  store.set(1, 2, number);
  EXPECT_EQ(store.wideRowCount(), 1u);
  EXPECT_TRUE(store.isAbsent(0, 1));
  EXPECT_FALSE(store.isAbsent(1, 1));
  EXPECT_EQ(store.value(1, 1).toString(), "set");
  EXPECT_EQ(store.integer(1, 2), 77);
  EXPECT_EQ(store.bound(1, 1).bytes, QByteArray("set"));
  EXPECT_EQ(store.bound(1, 2).integer, 77);
  bool null = true;
  double read = 0;
  // number() answers true and clears null when the value is present.
  EXPECT_TRUE(store.number(1, 2, null, read));
  EXPECT_FALSE(null);
  EXPECT_EQ(read, 77);
  // Row 0's column 2 is absent, so number() answers false.
  EXPECT_FALSE(store.number(0, 2, null, read)) << "absent";
  // Moved whole, the row keeps them.
  RowStore moved(std::move(store));
  EXPECT_EQ(moved.value(1, 1).toString(), "set");
  EXPECT_TRUE(VariantConvert::isNull(moved.value(0, 2)));
}

}  // namespace
}  // namespace platform::db
