// A deleted row stays current until the next move, as callers of the runtime rely on.
#include "platform/db/recordset.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/db/dberror.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace platform::db {
namespace {

using platform::testing::caughtErrorNumber;
using testing::TestDatabase;

// Keys in Samples are 1 to 3, so these negative values never clash with a real key that standing()
// returns.
constexpr int kBeforeFirst = -1;
constexpr int kAfterLast = -2;
constexpr int kNoRowLeft = -3;  // before the first and after the last row at once

// Every test runs once per cursor type that the instantiation at the end supplies, and each starts
// with Samples holding exactly keys 1, 2 and 3.
class RecordsetDeleteTest : public ::testing::TestWithParam<CursorType> {
 protected:
  void SetUp() override { fillThreeSamples(); }
  // Clears Samples first, so the three rows ACC1 to ACC3 are the only ones, whatever an earlier
  // run deleted.
  void fillThreeSamples() {
    c->Execute("DELETE FROM Samples");
    for (int i = 1; i <= 3; ++i)
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (?, ?)", {i, QString("ACC%1").arg(i)});
  }
  // Where a recordset stands: the key of its row, or one of the two ends.
  static int standing(const Recordset& rs) {
    // Both ends are checked before either alone; otherwise a recordset with no row left would read
    // as kAfterLast.
    if (rs.IsBOF() && rs.IsEOF()) return kNoRowLeft;
    if (rs.IsEOF()) return kAfterLast;
    if (rs.IsBOF()) return kBeforeFirst;
    return rs.value("Sam_ID").toInt();
  }
  // db is declared before c, so it is built before c's initializer calls db.main().
  TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
};

TEST_P(RecordsetDeleteTest, MovesFromADeletedRowGoToItsNeighbourOrAnEnd) {
  struct Case {
    const char* name;
    const char* filter;
    int deleted;
    int afterNext;
    int afterPrevious;
  };
  // For example, "middle" deletes key 2, so MoveNext lands on 3 and MovePrevious on 1. "only"
  // filters to one row, so either move leaves both ends set.
  const Case cases[] = {
      {"first", "", 1, 2, kBeforeFirst},
      {"middle", "", 2, 3, 1},
      {"last", "", 3, kAfterLast, 2},
      {"only", "WHERE Sam_ID = 2", 2, kNoRowLeft, kNoRowLeft},
  };
  for (const Case& test : cases) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(std::string(test.name) + (forward ? " then MoveNext" : " then MovePrevious"));
      // Each pass deletes a row, so the three rows are restored before the next recordset opens.
      fillThreeSamples();
      Recordset rs(c);
      rs.Open(QString("SELECT * FROM Samples %1 ORDER BY Sam_ID").arg(test.filter), GetParam(), LockType::Optimistic);
      // Taken before the delete, so that the count can be shown to drop by exactly one.
      const int before = rs.RecordCount();
      ASSERT_TRUE(rs.Find(QString("Sam_ID = %1").arg(test.deleted)));
      rs.Delete();

      EXPECT_EQ(c->scalar("SELECT count(*) FROM Samples WHERE Sam_ID = ?", {test.deleted}).toInt(), 0);
      EXPECT_EQ(rs.RecordCount(), before - 1);
      // Right after Delete the recordset is at neither end, yet has no current row; touching a
      // field gives DeletedRow, while a second Delete gives NoCurrentRecord.
      EXPECT_FALSE(rs.IsBOF());
      EXPECT_FALSE(rs.IsEOF());
      EXPECT_FALSE(rs.hasCurrentRow());
      EXPECT_EQ(caughtErrorNumber([&] { rs.value("Sam_AccessionNum"); }), DbError::DeletedRow);
      EXPECT_EQ(caughtErrorNumber([&] { rs.setValue("Sam_AccessionNum", "X"); }), DbError::DeletedRow);
      EXPECT_EQ(caughtErrorNumber([&] { rs.Delete(); }), DbError::NoCurrentRecord);

      // An error number of 0 means the move threw nothing.
      EXPECT_EQ(caughtErrorNumber([&] { forward ? rs.MoveNext() : rs.MovePrevious(); }), 0);
      // Compares the key or end reached with the expected result for this direction.
      EXPECT_EQ(standing(rs), forward ? test.afterNext : test.afterPrevious);
    }
  }
}

// The filter takes rows 2 and 3; each pass deletes the current row and then moves, so two passes
// reach the end. Row 1 lies outside the filter and must survive.
TEST_P(RecordsetDeleteTest, DeletingRowByRowUntilEndOfFileEmptiesTheMember) {
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples WHERE Sam_ID >= 2 ORDER BY Sam_ID", GetParam(), LockType::Pessimistic);
  int deleted = 0;
  while (!rs.IsEOF()) {
    rs.Delete();
    rs.MoveNext();
    ++deleted;
  }
  EXPECT_EQ(deleted, 2);
  // IsEOF already ended the loop; IsBOF also being true shows no row is left.
  EXPECT_TRUE(rs.IsBOF());  // no row left: both ends at once
  EXPECT_EQ(rs.RecordCount(), 0);
  EXPECT_EQ(c->scalar("SELECT group_concat(Sam_ID) FROM Samples").toString(), "1");
  // With no row left, even a move past the end fails.
  EXPECT_EQ(caughtErrorNumber([&] { rs.MoveNext(); }), DbError::NoCurrentRecord);
}

// A keyset recordset that deleted every row of it inside a transaction finds them again once the
// transaction is rolled back; once it is committed they are gone.
TEST(RecordsetDeleteRollback, EveryRowDeletedThenRolledBackIsFoundAgain) {
  // The move is held as a std::function, so one loop can try three ways of finding the rows again.
  struct Case {
    const char* name;
    std::function<void(Recordset&)> move;
    int found;  // the key the move stands on when the rows are back
  };
  const Case cases[] = {
      {"MoveFirst", [](Recordset& rs) { rs.MoveFirst(); }, 1},
      {"MoveLast", [](Recordset& rs) { rs.MoveLast(); }, 3},
      {"FindFirst", [](Recordset& rs) { EXPECT_TRUE(rs.FindFirst("Sam_ID = 2")); }, 2},
  };
  for (const Case& test : cases) {
    for (const bool rolledBack : {true, false}) {
      SCOPED_TRACE(std::string(test.name) + (rolledBack ? " after a rollback" : " after a commit"));
      // A new database for each pass, since a committed pass deletes the rows for good.
      TestDatabase db;
      const std::shared_ptr<Connection> c = db.main();
      c->Execute("DELETE FROM Samples");
      for (int i = 1; i <= 3; ++i)
        c->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (?, ?)", {i, QString("ACC%1").arg(i)});
      Recordset rs(c);
      rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
      c->BeginTrans();
      // Every row is deleted inside the transaction, so it is rollback or commit alone that
      // decides whether the moves below find rows.
      for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) rs.Delete();
      ASSERT_EQ(rs.RecordCount(), 0);
      ASSERT_EQ(caughtErrorNumber([&] { rs.MoveFirst(); }), DbError::NoCurrentRecord);
      if (rolledBack)
        c->RollbackTrans();
      else
        c->CommitTrans();

      const int error = caughtErrorNumber([&] { test.move(rs); });
      if (rolledBack) {
        EXPECT_EQ(error, 0);
        // Stops this pass when the move failed, since the reads below need a current row.
        if (error != 0) continue;
        EXPECT_EQ(rs.value("Sam_ID").toInt(), test.found);
        EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), QString("ACC%1").arg(test.found));
        QList<int> keys;
        // Walks the whole recordset to show that all three keys came back in key order.
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) keys << rs.value("Sam_ID").toInt();
        EXPECT_EQ(keys, QList<int>({1, 2, 3}));
        EXPECT_EQ(rs.RecordCount(), 3);
      } else {
        // After a commit the deletions stand, so the move finds no record.
        EXPECT_EQ(error, DbError::NoCurrentRecord);
        EXPECT_EQ(rs.RecordCount(), 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cursors, RecordsetDeleteTest,
                         ::testing::Values(CursorType::ForwardOnly, CursorType::Keyset, CursorType::Static),
                         [](const auto& info) {
                           switch (info.param) {
                             case CursorType::ForwardOnly: return "ForwardOnly";
                             case CursorType::Keyset: return "Keyset";
                             case CursorType::Dynamic: return "Dynamic";
                             case CursorType::Static: return "Static";
                           }
                           // Reached only for a value that no case matches.
                           return "Unknown";
                         });

}  // namespace
}  // namespace platform::db
