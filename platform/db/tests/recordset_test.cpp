#include "platform/db/recordset.h"

#include "platform/core/clock.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"
#include "platform/db/sqlquote.h"
#include "platform/db/tests/statementcounter.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace platform::db {
namespace {

using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;
using testing::TestDatabase;
using testing::StatementCounter;

const QString kPatientJoin =
    "SELECT PatientSamples.*, Samples.* FROM PatientSamples, Samples WHERE PatientSamples.PS_SamplesID = Samples.Sam_ID";
const QString kResultJoin =
    "SELECT Samples.*, Results.*, Kits.* FROM Results, Kits, Samples WHERE Results.Res_KitsID = Kits.Kits_ID AND "
    "Results.Res_SamplesID = Samples.Sam_ID";

// Three samples with one result each, all on kit 1.
void addThreeResults(Connection& c) {
  c.Execute("INSERT INTO Kits (Kits_ID, Kits_LotNum, Kits_Active) VALUES (1, 11, -1)");
  for (int i = 1; i <= 3; ++i) {
    c.Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (?, ?)", {i, QString("ACC%1").arg(i)});
    c.Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_KitsID, Res_Status) VALUES (?, ?, 1, 5)", {i * 10, i});
  }
}

class RecordsetTest : public ::testing::Test {
 protected:
  TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
};

TEST_F(RecordsetTest, EmptyRecordsetRefusesMovesAndFieldAccess) {
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples WHERE Sam_ID = 0", CursorType::Keyset, LockType::Optimistic);
  EXPECT_TRUE(rs.IsBOF());
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(rs.RecordCount(), 0);
  EXPECT_EQ(rs.fieldNames(), QStringList({"Sam_ID", "Sam_Type", "Sam_Status", "Sam_AccessionNum", "Sam_TimeCreated"}));
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"MoveFirst", [&] { rs.MoveFirst(); }},     {"MoveLast", [&] { rs.MoveLast(); }},
      {"MoveNext", [&] { rs.MoveNext(); }},       {"MovePrevious", [&] { rs.MovePrevious(); }},
      {"value", [&] { rs.value(0); }},            {"setValue", [&] { rs.setValue(1, 2); }},
      {"Delete", [&] { rs.Delete(); }},           {"Update", [&] { rs.Update(); }},
      {"Move(0)", [&] { rs.Move(0); }},
  };
  for (const auto& [name, action] : refused) EXPECT_EQ(caughtErrorNumber(action), DbError::NoCurrentRecord) << name;
  EXPECT_FALSE(rs.Find("Sam_ID = 1"));
  EXPECT_TRUE(rs.IsEOF());
}

TEST_F(RecordsetTest, MovesStopAtBothEnds) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID");
  EXPECT_FALSE(rs.IsBOF());
  EXPECT_EQ(rs.value("SAM_ID").toInt(), 1);  // opened on its first row; names are case-blind
  rs.MoveLast();
  EXPECT_EQ(rs.value(0).toInt(), 3);
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(caughtErrorNumber([&] { rs.MoveNext(); }), DbError::NoCurrentRecord);
  rs.MovePrevious();
  EXPECT_EQ(rs.value(0).toInt(), 3);
  rs.MoveFirst();
  rs.MovePrevious();
  EXPECT_TRUE(rs.IsBOF());
  EXPECT_FALSE(rs.IsEOF());
  EXPECT_EQ(caughtErrorNumber([&] { rs.MovePrevious(); }), DbError::NoCurrentRecord);
  EXPECT_EQ(caughtErrorNumber([&] { rs.value("NoSuchColumn"); }), DbError::ItemNotFound);
}

TEST_F(RecordsetTest, FindSearchesForwardFromTheCurrentRow) {
  addThreeResults(*c);
  c->Execute("UPDATE Samples SET Sam_AccessionNum = 'It''s 100%' WHERE Sam_ID = 3");
  Recordset rs(c);
  rs.Open(kResultJoin + " ORDER BY Sam_ID");
  struct Case {
    QString criterion;
    int expectedSample;  // 0: not found
  };
  const Case cases[] = {
      {"Res_ID = 20", 2},
      {"Sam_AccessionNum = 'acc2'", 2},  // text compares without case
      {"Sam_AccessionNum = " + SqlQuote::text("It's 100%"), 3},
      {"Sam_AccessionNum = 'It''s 1%'", 0},  // a percent sign is no wildcard outside LIKE
      {"Sam_AccessionNum LIKE 'It*'", 3},
      {"Res_ID > 10", 2},
      {"[Kits_LotNum] = 11", 1},
      {"Kits_Active = True", 1},
      {"Res_ID = 99", 0},
  };
  for (const auto& test : cases) {
    rs.MoveFirst();
    const bool found = rs.Find(test.criterion);
    EXPECT_EQ(found, test.expectedSample != 0) << test.criterion.toStdString();
    if (found)
      EXPECT_EQ(rs.value("Sam_ID").toInt(), test.expectedSample) << test.criterion.toStdString();
    else
      EXPECT_TRUE(rs.IsEOF()) << test.criterion.toStdString();
  }
  rs.MoveLast();
  EXPECT_FALSE(rs.Find("Res_ID = 10"));  // it never looks back
  rs.MoveFirst();
  EXPECT_EQ(caughtErrorNumber([&] { rs.Find("Res_ID = = 1"); }), DbError::BadArguments);
  EXPECT_EQ(caughtErrorNumber([&] { rs.Find("Nothing = 1"); }), DbError::ItemNotFound);
  EXPECT_EQ(caughtErrorNumber([&] { rs.Find("Sam_AccessionNum = 'a' OR 1 = 1"); }), DbError::BadArguments);
}

// Counts what a recordset tells the objects showing its row.
struct CountingListener : IRecordsetListener {
  int rowChanges = 0;
  void recordsetRowChanged(Recordset&) override { ++rowChanges; }
  void recordsetFieldsChanged(Recordset&, const std::vector<int>&) override {}
  void recordsetWillLeaveRow(Recordset&) override {}
};

// Listeners that come and go while a row arrives: one gone before its turn is not told, one come
// meanwhile is told from the next row on, one alone may leave during its call.
TEST_F(RecordsetTest, ListenersComingAndGoingWhileARowArrivesAreToldFromTheNextRow) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  struct Acting : CountingListener {
    std::function<void()> act;
    void recordsetRowChanged(Recordset& recordset) override {
      CountingListener::recordsetRowChanged(recordset);
      if (act) act();
    }
  };
  Acting first;
  CountingListener second;
  CountingListener third;
  first.act = [&] {
    rs.removeListener(&second);
    rs.addListener(&third);
  };
  rs.addListener(&first);
  rs.addListener(&second);
  rs.MoveNext();
  EXPECT_EQ(first.rowChanges, 1);
  EXPECT_EQ(second.rowChanges, 0);
  EXPECT_EQ(third.rowChanges, 0);
  rs.removeListener(&third);
  first.act = [&] { rs.removeListener(&first); };  // alone now
  rs.MoveNext();
  rs.MoveFirst();
  EXPECT_EQ(first.rowChanges, 2);
  EXPECT_EQ(second.rowChanges, 0);
  EXPECT_EQ(third.rowChanges, 0);
  rs.addListener(&third);
  rs.addListener(&third);  // once only
  rs.MoveNext();
  EXPECT_EQ(third.rowChanges, 1);
  rs.removeListener(&third);
}

TEST_F(RecordsetTest, FindFirstSearchesFromTheFirstRowAndShowsOnlyTheRowItEndsOn) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  CountingListener listener;
  rs.addListener(&listener);
  auto other = db.connect();
  struct Case {
    const char* step;
    std::function<void()> before;
    QString criterion;
    int expectedSample;  // 0: not found, the recordset at its end
  };
  const Case cases[] = {
      {"from the last row", [&] { rs.MoveLast(); }, "Sam_AccessionNum = 'ACC1'", 1},
      {"the same text again from the end", [&] { rs.MoveLast(); rs.MoveNext(); }, "Sam_AccessionNum = 'ACC1'", 1},
      // The text was read before: the rows are still searched as they are now.
      {"after another connection changed the row", [&] {
         other->Execute("UPDATE Samples SET Sam_AccessionNum = 'ACC9' WHERE Sam_ID = 1");
         other->Execute("UPDATE Samples SET Sam_AccessionNum = 'ACC1' WHERE Sam_ID = 3");
       }, "Sam_AccessionNum = 'ACC1'", 3},
      {"a row deleted elsewhere", [&] { other->Execute("DELETE FROM Samples WHERE Sam_ID = 3"); },
       "Sam_AccessionNum = 'ACC1'", 0},
      {"a number", [] {}, "Sam_ID >= 2", 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.step);
    test.before();
    listener.rowChanges = 0;
    const bool found = rs.FindFirst(test.criterion);
    EXPECT_EQ(found, test.expectedSample != 0);
    EXPECT_EQ(listener.rowChanges, 1);
    if (found)
      EXPECT_EQ(rs.value("Sam_ID").toInt(), test.expectedSample);
    else
      EXPECT_TRUE(rs.IsEOF());
  }
  // A criterion that is none leaves the recordset where MoveFirst would, and says so.
  rs.MoveLast();
  EXPECT_EQ(caughtErrorNumber([&] { rs.FindFirst("Sam_ID = = 1"); }), DbError::BadArguments);
  EXPECT_EQ(rs.value("Sam_ID").toInt(), 1);
  EXPECT_EQ(caughtErrorNumber([&] { rs.FindFirst("Nothing = 1"); }), DbError::ItemNotFound);

  Recordset empty(c);
  empty.Open("SELECT * FROM Samples WHERE Sam_ID = 0", CursorType::Keyset, LockType::Optimistic);
  EXPECT_EQ(caughtErrorNumber([&] { empty.FindFirst("Sam_ID = 1"); }), DbError::NoCurrentRecord);
  rs.removeListener(&listener);
}

TEST_F(RecordsetTest, KeysetRereadsARowAnotherConnectionChanged) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  auto other = db.connect();
  other->Execute("UPDATE Samples SET Sam_AccessionNum = 'CHANGED' WHERE Sam_ID = 2");
  other->Execute("DELETE FROM Samples WHERE Sam_ID = 3");
  other->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (4, 'NEW')");

  EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), "ACC1");
  rs.MoveNext();
  EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), "CHANGED");
  rs.MoveNext();  // the deleted row is passed over; the new one is no member
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(rs.RecordCount(), 2);

  Recordset snapshot(c);
  snapshot.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Static);
  other->Execute("UPDATE Samples SET Sam_AccessionNum = 'LATER' WHERE Sam_ID = 2");
  snapshot.MoveNext();
  EXPECT_EQ(snapshot.value("Sam_AccessionNum").toString(), "CHANGED");  // a static cursor keeps what it read

  rs.Requery();
  EXPECT_EQ(rs.RecordCount(), 3);
}

TEST_F(RecordsetTest, OwnAndOtherWritesBothReachTheKeyset) {
  addThreeResults(*c);
  Recordset walker(c);
  walker.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  Recordset writer(c);
  writer.Open("SELECT * FROM Samples WHERE Sam_ID = 2", CursorType::Keyset, LockType::Optimistic);
  auto other = db.connect();

  // a write of this connection and one of another, in both orders, between two moves
  other->Execute("UPDATE Samples SET Sam_Status = 7 WHERE Sam_ID = 3");
  writer.setValue("Sam_AccessionNum", "OWN");
  writer.Update();
  walker.MoveNext();
  EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "OWN");
  walker.MoveNext();
  EXPECT_EQ(walker.value("Sam_Status").toInt(), 7);

  writer.setValue("Sam_Status", 8);
  writer.Update();
  other->Execute("UPDATE Samples SET Sam_AccessionNum = 'OTHER' WHERE Sam_ID = 1");
  walker.MoveFirst();
  EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "OTHER");
  walker.MoveNext();
  EXPECT_EQ(walker.value("Sam_Status").toInt(), 8);

  c->Execute("UPDATE Samples SET Sam_Status = 9");  // a statement of this connection: any row may have changed
  walker.MoveLast();
  EXPECT_EQ(walker.value("Sam_Status").toInt(), 9);

  c->executeScript("CREATE TABLE Later (x INTEGER);");  // schema facts read again: rows still match writes
  walker.MoveFirst();
  walker.MoveLast();
  Recordset later(c);
  later.Open("SELECT * FROM Samples WHERE Sam_ID = 3", CursorType::Keyset, LockType::Optimistic);
  later.setValue("Sam_AccessionNum", "AFTER SCRIPT");
  later.Update();
  walker.MoveFirst();
  walker.MoveLast();
  EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "AFTER SCRIPT");
}

// Saves of the connection's recordsets are accounted row by row: a row that none of them wrote since
// it was read is not read again, whichever recordset saved; one they wrote is.
TEST_F(RecordsetTest, AnotherRecordsetsSaveMakesOnlyTheRowsItWroteBeReadAgain) {
  addThreeResults(*c);
  // A sample with the key of the result saved below: a row of another table, not written.
  c->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (10, 'ACC10')");
  c->BeginTrans();  // the data version is kept while the write lock is held: only row reads run
  Recordset walker(c);
  walker.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  Recordset results(c);
  results.Open("SELECT * FROM Results WHERE Res_ID = 10", CursorType::Keyset, LockType::Optimistic);
  results.setValue("Res_Status", 6);
  results.Update();
  Recordset samples(c);
  samples.Open("SELECT * FROM Samples WHERE Sam_ID = 2", CursorType::Keyset, LockType::Optimistic);
  samples.setValue("Sam_AccessionNum", "WRITTEN");
  samples.Update();
  {
    const StatementCounter counter(*c);
    walker.MoveFirst();  // a sample no save wrote
    EXPECT_EQ(counter.started, 0);
    EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "ACC1");
    walker.MoveNext();  // the sample the other recordset wrote
    EXPECT_EQ(counter.started, 1);
    EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "WRITTEN");
    walker.MoveNext();
    walker.MoveNext();  // sample 10: the result 10 written is another table's row
    EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "ACC10");
    EXPECT_EQ(counter.started, 1) << counter.texts.join('\n').toStdString();
  }
  // A statement of the connection may have changed any row: every row is read again.
  c->Execute("UPDATE Samples SET Sam_AccessionNum = 'ALL' WHERE Sam_ID = 10");
  const StatementCounter counter(*c);
  walker.MoveFirst();
  EXPECT_EQ(counter.started, 1);
  walker.MoveLast();
  EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "ALL");
  c->RollbackTrans();
}

// The account of saves is kept small by letting its oldest writes go: a recordset that read its rows
// after those writes still has only the rows written since read again; one that read before them has
// every row read again, and so still sees a write the account let go.
TEST_F(RecordsetTest, ManySavesLetOnlyTheOldestWritesGoFromTheAccount) {
  c->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
             "INSERT INTO Samples (Sam_ID, Sam_AccessionNum) SELECT i, 'ACC' || i FROM n");
  c->BeginTrans();  // the data version is kept while the write lock is held: only row reads run
  Recordset early(c);
  early.Open("SELECT * FROM Samples WHERE Sam_ID <= 2 OR Sam_ID = 6000 ORDER BY Sam_ID", CursorType::Keyset,
             LockType::Optimistic);
  Recordset writer(c);
  writer.Open("SELECT * FROM Samples WHERE Sam_ID <= 5998 ORDER BY Sam_ID", CursorType::Keyset,
              LockType::Optimistic);
  const auto writeUpTo = [&](int last) {
    for (; !writer.IsEOF() && writer.value("Sam_ID").toInt() <= last; writer.MoveNext()) {
      writer.setValue("Sam_AccessionNum", QStringLiteral("W%1").arg(writer.value("Sam_ID").toInt()));
      writer.Update();
    }
  };
  writeUpTo(3000);
  Recordset late(c);
  late.Open("SELECT * FROM Samples WHERE Sam_ID >= 5998 ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  writeUpTo(5998);  // 5,998 rows saved in all; the last of them is the late recordset's first
  {
    const StatementCounter counter(*c);
    late.MoveFirst();
    EXPECT_EQ(late.value("Sam_AccessionNum").toString(), "W5998");
    EXPECT_EQ(counter.started, 1);
    late.MoveNext();
    late.MoveNext();
    EXPECT_EQ(late.value("Sam_AccessionNum").toString(), "ACC6000");
    EXPECT_EQ(counter.started, 1) << "rows no save wrote since they were read are not read again: "
                                  << counter.texts.join('\n').toStdString();
  }
  early.MoveFirst();
  EXPECT_EQ(early.value("Sam_AccessionNum").toString(), "W1");
  early.MoveNext();
  EXPECT_EQ(early.value("Sam_AccessionNum").toString(), "W2");
  {
    const StatementCounter counter(*c);
    early.MoveNext();  // no save wrote it, but it was read before the writes let go
    EXPECT_EQ(counter.started, 1);
    EXPECT_EQ(early.value("Sam_AccessionNum").toString(), "ACC6000");
  }
  c->RollbackTrans();
}

// A row saved again and again is one row of the account: it lets nothing go for it, and a recordset
// opened before those saves has none of its rows read again.
TEST_F(RecordsetTest, ARowSavedManyTimesIsOneRowOfTheAccount) {
  addThreeResults(*c);
  c->BeginTrans();  // the data version is kept while the write lock is held: only row reads run
  Recordset walker(c);
  walker.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  Recordset result(c);
  result.Open("SELECT * FROM Results WHERE Res_ID = 10", CursorType::Keyset, LockType::Optimistic);
  for (int i = 0; i < 5000; ++i) {
    result.setValue("Res_Status", i);
    result.Update();
  }
  const StatementCounter counter(*c);
  walker.MoveFirst();
  walker.MoveLast();
  EXPECT_EQ(counter.started, 0) << counter.texts.join('\n').toStdString();
  c->RollbackTrans();
}

// What a save's triggers wrote counts as written table by table: every row of a table they wrote is read
// again (a REPLACE there may have pushed out a row the engine does not name), a row of any other table
// is not, nor the saved row itself when no trigger wrote its tables. The same for a row added.
TEST_F(RecordsetTest, ASavesTriggerWritesMakeOnlyTheTablesTheyWroteBeReadAgain) {
  struct Case {
    const char* what;
    const char* trigger;  // what the trigger does for the saved result of sample 1
    int firstQueueId;     // the first queue row seen after the save
    const char* firstNote;
  };
  const Case cases[] = {
      {"updates a row", "UPDATE Queue SET Q_Note = 'updated' WHERE Q_SampleID = NEW.Res_SamplesID", 1, "updated"},
      {"deletes a row", "DELETE FROM Queue WHERE Q_SampleID = NEW.Res_SamplesID", 2, "two"},
      {"adds a row that pushes one out",
       "INSERT OR REPLACE INTO Queue (Q_ID, Q_SampleID, Q_Note) VALUES (3, NEW.Res_SamplesID, 'replaced')", 2, "two"},
  };
  for (const bool added : {false, true}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(test.what);
      SCOPED_TRACE(added ? "a result added" : "a result saved");
      TestDatabase fresh;
      std::shared_ptr<Connection> conn = fresh.main();
      addThreeResults(*conn);
      conn->executeScript(QStringLiteral("CREATE TABLE Queue (Q_ID INTEGER PRIMARY KEY, Q_SampleID INTEGER UNIQUE, "
                                         "Q_Note TEXT);"
                                         "INSERT INTO Queue VALUES (1, 1, 'one'), (2, 2, 'two');"
                                         "CREATE TRIGGER Queued AFTER %1 ON Results BEGIN %2; END;")
                              .arg(added ? "INSERT" : "UPDATE OF Res_Status", test.trigger));
      conn->BeginTrans();  // the data version is kept while the write lock is held: only row reads run
      Recordset queue(conn);
      queue.Open("SELECT * FROM Queue ORDER BY Q_ID", CursorType::Keyset, LockType::Optimistic);
      Recordset kits(conn);
      kits.Open("SELECT * FROM Kits", CursorType::Keyset, LockType::Optimistic);
      Recordset samples(conn);
      samples.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
      Recordset results(conn);
      results.Open("SELECT * FROM Results WHERE Res_ID = 10", CursorType::Keyset, LockType::Optimistic);
      if (added) {
        results.AddNew();
        results.setValue("Res_SamplesID", 1);
        results.setValue("Res_KitsID", 1);
      }
      results.setValue("Res_Status", 6);
      {
        const StatementCounter counter(*conn);
        results.Update();
        // An added row is read back for what the database gave it.
        if (!added) {
          EXPECT_FALSE(counter.texts.join('\n').contains("SELECT")) << "the saved row is not read back: "
                                                                    << counter.texts.join('\n').toStdString();
        }
      }
      {
        const StatementCounter counter(*conn);
        kits.MoveFirst();
        samples.MoveFirst();
        samples.MoveLast();
        EXPECT_EQ(counter.started, 0) << "rows of tables no trigger wrote are not read again";
        EXPECT_EQ(results.value("Res_Status").toInt(), 6);
        EXPECT_EQ(samples.value("Sam_AccessionNum").toString(), "ACC3");
      }
      queue.MoveFirst();
      EXPECT_EQ(queue.value("Q_ID").toInt(), test.firstQueueId);
      EXPECT_EQ(queue.value("Q_Note").toString(), test.firstNote);
      conn->RollbackTrans();
    }
  }
}

// A row added through a recordset of the connection (its key taken from the table's sequence first) is
// accounted like a save: rows read before are not read again, but a row held under the key the new row
// was given (one deleted meanwhile) is, and shows the new row.
TEST_F(RecordsetTest, ARowAddedThroughTheConnectionMakesOnlyItsKeyBeReadAgain) {
  addThreeResults(*c);
  c->BeginTrans();  // the data version is kept while the write lock is held: only row reads run
  Recordset walker(c);
  walker.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  walker.MoveLast();
  Recordset adder(c);
  adder.Open("SELECT * FROM Samples WHERE Sam_ID = 0", CursorType::Keyset, LockType::Optimistic);
  adder.AddNew();
  adder.setValue("Sam_AccessionNum", "NEW");
  adder.Update();
  EXPECT_EQ(adder.value("Sam_ID").toInt(), 4);
  {
    const StatementCounter counter(*c);
    walker.MoveFirst();
    walker.MoveLast();
    EXPECT_EQ(counter.started, 0) << counter.texts.join('\n').toStdString();
    EXPECT_EQ(walker.value("Sam_ID").toInt(), 3);
  }
  c->Execute("DELETE FROM Samples WHERE Sam_ID = 3");  // a statement: every row is read again
  walker.MoveFirst();
  walker.MoveLast();
  EXPECT_EQ(walker.value("Sam_ID").toInt(), 2);
  adder.AddNew();
  adder.setValue("Sam_ID", 3);
  adder.setValue("Sam_AccessionNum", "AGAIN");
  adder.Update();
  {
    const StatementCounter counter(*c);
    walker.MoveFirst();
    EXPECT_EQ(counter.started, 0) << counter.texts.join('\n').toStdString();
    walker.MoveLast();
    EXPECT_EQ(walker.value("Sam_ID").toInt(), 3);
    EXPECT_EQ(walker.value("Sam_AccessionNum").toString(), "AGAIN");
    EXPECT_EQ(counter.started, 1) << counter.texts.join('\n').toStdString();
  }
  c->RollbackTrans();
}

TEST_F(RecordsetTest, JoinUpdateWritesOnlyTheChangedColumnsTableByTable) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open(kResultJoin + " AND Sam_ID = 2", CursorType::Keyset, LockType::Pessimistic);
  ASSERT_EQ(rs.RecordCount(), 1);
  auto other = db.connect();
  other->Execute("UPDATE Results SET Res_Status = 30 WHERE Res_ID = 20");
  other->Execute("UPDATE Samples SET Sam_AccessionNum = 'FROM OTHER' WHERE Sam_ID = 2");
  other->Execute("UPDATE Kits SET Kits_LotNum = 99");

  rs.setValue("Res_CalcAnswer", 4.25);
  rs.setValue("Sam_Status", 20);
  rs.Update();

  EXPECT_EQ(c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 20").toInt(), 30);
  EXPECT_EQ(c->scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = 20").toDouble(), 4.25);
  EXPECT_EQ(c->scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = 2").toString(), "FROM OTHER");
  EXPECT_EQ(c->scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = 2").toInt(), 20);
  EXPECT_EQ(c->scalar("SELECT Kits_LotNum FROM Kits").toInt(), 99);
  // after the save the row shows the database's values
  EXPECT_EQ(rs.value("Res_Status").toInt(), 30);
  EXPECT_EQ(rs.value("Kits_LotNum").toInt(), 99);
}

TEST_F(RecordsetTest, MovingOffAChangedRowSavesIt) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open("SELECT * FROM Results ORDER BY Res_ID", CursorType::Keyset, LockType::Optimistic);
  rs.setValue("Res_LISSendTag", true);
  EXPECT_EQ(rs.editMode(), EditMode::InProgress);
  rs.MoveNext();
  EXPECT_EQ(c->scalar("SELECT Res_LISSendTag FROM Results WHERE Res_ID = 10").toInt(), -1);  // True is -1
  rs.setValue("Res_Status", 7);
  rs.CancelUpdate();
  EXPECT_EQ(rs.value("Res_Status").toInt(), 5);
  EXPECT_EQ(c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 20").toInt(), 5);
}

TEST_F(RecordsetTest, RollbackUndoesTheWritesOfTwoRecordsetsOfOneConnection) {
  addThreeResults(*c);
  Recordset results(c);
  results.Open("SELECT * FROM Results ORDER BY Res_ID", CursorType::Keyset, LockType::Optimistic);
  Recordset samples(c);
  samples.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  auto other = db.connect();
  other->Execute("UPDATE Kits SET Kits_LotNum = 12");  // before the transaction: it stays

  EXPECT_EQ(c->BeginTrans(), 1);
  results.setValue("Res_Status", 25);
  results.Update();
  samples.AddNew();
  samples.setValue("Sam_AccessionNum", "IN TRANSACTION");
  samples.Update();
  EXPECT_EQ(c->BeginTrans(), 2);
  samples.MoveFirst();
  samples.Delete();
  c->RollbackTrans();  // the inner level only
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Samples").toInt(), 4);
  c->RollbackTrans();

  EXPECT_EQ(c->transactionLevel(), 0);
  EXPECT_EQ(c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 10").toInt(), 5);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Samples").toInt(), 3);
  EXPECT_EQ(other->scalar("SELECT Kits_LotNum FROM Kits").toInt(), 12);
  // the recordsets read again what the rollback restored, and pass over the row it took away
  results.MoveLast();
  results.MoveFirst();
  EXPECT_EQ(results.value("Res_Status").toInt(), 5);
  QList<int> keys;
  for (samples.MoveFirst(); !samples.IsEOF(); samples.MoveNext()) keys << samples.value("Sam_ID").toInt();
  EXPECT_EQ(keys, QList<int>({1, 2, 3}));
  EXPECT_EQ(samples.RecordCount(), 3);
  EXPECT_EQ(caughtErrorNumber([&] { c->CommitTrans(); }), DbError::NoTransaction);
  // The new row's key was taken inside the transaction, with no commit of its own: it went with it.
  EXPECT_EQ(other->scalar("INSERT INTO Samples (Sam_AccessionNum) VALUES ('AFTER') RETURNING Sam_ID").toInt(), 4);
}

TEST_F(RecordsetTest, NewSampleJoinRowGetsItsKeysBeforeTheSaveAndIsLinked) {
  platform::Clock::setFixed(45000.5);
  Recordset rs(c);
  rs.Open(kPatientJoin + " AND Sam_ID = 0", CursorType::Keyset, LockType::Optimistic);
  rs.AddNew();
  EXPECT_FALSE(rs.IsEOF());
  EXPECT_TRUE(VariantConvert::isNull(rs.value("Sam_ID")));
  rs.setValue("PS_LName", "O'Brien");
  const int patientKey = rs.value("PS_ID").toInt();
  EXPECT_GT(patientKey, 0);
  // what the data object does for a new row of a sample link member: type, then the key into the link
  rs.setValue("Sam_Type", 1);
  const int sampleKey = rs.value("Sam_ID").toInt();
  EXPECT_GT(sampleKey, 0);
  rs.setValue(1, sampleKey);
  rs.Update();

  EXPECT_EQ(rs.value("Sam_ID").toInt(), sampleKey);
  EXPECT_EQ(rs.value("PS_ID").toInt(), patientKey);
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 0);  // defaults of the database
  EXPECT_EQ(rs.value("Sam_TimeCreated").toDouble(), 45000.5);
  EXPECT_EQ(c->scalar("SELECT PS_SamplesID FROM PatientSamples WHERE PS_LName = 'O''Brien'").toInt(), sampleKey);
  EXPECT_EQ(c->scalar("SELECT Sam_Type FROM Samples WHERE Sam_ID = ?", {sampleKey}).toInt(), 1);
  EXPECT_EQ(rs.RecordCount(), 1);

  // a cancelled new row uses up its key: no later row gets it
  rs.AddNew();
  rs.setValue("Sam_Type", 1);
  const int cancelledKey = rs.value("Sam_ID").toInt();
  rs.CancelUpdate();
  EXPECT_EQ(rs.value("Sam_ID").toInt(), sampleKey);  // back on the row current before AddNew
  auto other = db.connect();
  other->Execute("INSERT INTO Samples (Sam_AccessionNum) VALUES ('OTHER')");
  EXPECT_GT(other->scalar("SELECT max(Sam_ID) FROM Samples").toInt(), cancelledKey);
  platform::Clock::reset();
}

TEST_F(RecordsetTest, DeleteInAJoinRemovesTheRowOfItsOwnTableOnly) {
  addThreeResults(*c);
  c->Execute("INSERT INTO PatientSamples (PS_SamplesID, PS_LName) VALUES (1, 'A'), (2, 'B')");
  struct Case {
    const char* name;
    QString sql;
    const char* ownTable;
    const char* remaining;  // rows of each table afterwards
  };
  const Case cases[] = {
      {"a result beside its sample and kit", kResultJoin + " AND Res_ID = 10", "Results",
       "Results 2, Samples 3, Kits 1, PatientSamples 2"},
      {"a patient link row beside its sample", kPatientJoin + " AND PS_LName = 'B'", "PatientSamples",
       "Results 2, Samples 3, Kits 1, PatientSamples 1"},
      {"the own table written second", "SELECT Kits.*, Results.* FROM Kits INNER JOIN Results ON Kits.Kits_ID = "
                                        "Results.Res_KitsID WHERE Res_ID = 20",
       "Results", "Results 1, Samples 3, Kits 1, PatientSamples 1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Recordset rs(c);
    rs.Open(test.sql, CursorType::Keyset, LockType::Optimistic);
    EXPECT_EQ(rs.ownTable(), test.ownTable);
    rs.Delete();
    EXPECT_EQ(caughtErrorNumber([&] { rs.value(0); }), DbError::DeletedRow);
    QStringList counts;
    for (const char* table : {"Results", "Samples", "Kits", "PatientSamples"})
      counts << QString("%1 %2").arg(table).arg(c->scalar(QString("SELECT count(*) FROM %1").arg(table)).toInt());
    EXPECT_EQ(counts.join(", "), test.remaining);
  }
}

TEST_F(RecordsetTest, ReadOnlyAndComputedColumnsRefuseWrites) {
  addThreeResults(*c);
  Recordset readOnly(c);
  readOnly.Open(kResultJoin, CursorType::Static, LockType::ReadOnly);
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"AddNew", [&] { readOnly.AddNew(); }},
      {"setValue", [&] { readOnly.setValue("Res_Status", 1); }},
      {"Delete", [&] { readOnly.Delete(); }},
  };
  for (const auto& [name, action] : refused) EXPECT_EQ(caughtErrorNumber(action), DbError::UpdateNotSupported) << name;
  Recordset readOnlyKeyset(c);  // its rows carry their keys, yet it writes nothing either
  readOnlyKeyset.Open(kResultJoin, CursorType::Keyset, LockType::ReadOnly);
  EXPECT_EQ(caughtErrorNumber([&] { readOnlyKeyset.setValue("Res_Status", 1); }), DbError::UpdateNotSupported);
  Recordset walked(c);  // past its last row and before its first, a writable one has no row to change
  walked.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  walked.MoveLast();
  walked.MoveNext();
  EXPECT_EQ(caughtErrorNumber([&] { walked.setValue("Sam_AccessionNum", "X"); }), DbError::NoCurrentRecord);
  walked.MoveFirst();
  for (int column : {-1, walked.fieldCount()})
    EXPECT_EQ(caughtErrorNumber([&] { walked.setValue(column, "X"); }), DbError::ItemNotFound) << column;
  walked.MovePrevious();
  EXPECT_EQ(caughtErrorNumber([&] { walked.setValue("Sam_AccessionNum", "X"); }), DbError::NoCurrentRecord);
  readOnlyKeyset.Close();
  EXPECT_EQ(caughtErrorNumber([&] { readOnlyKeyset.setValue("Res_Status", 1); }), DbError::ObjectClosed);

  Recordset computed(c);
  computed.Open("SELECT Res_ID, Res_Status * 2 AS Twice FROM Results", CursorType::Keyset, LockType::Optimistic);
  EXPECT_EQ(caughtErrorNumber([&] { computed.setValue("Twice", 1); }), DbError::FieldNotUpdatable);

  Recordset grouped(c);
  grouped.Open("SELECT DISTINCT Res_KitsID FROM Results", CursorType::Keyset, LockType::Optimistic);
  EXPECT_EQ(grouped.RecordCount(), 1);
  EXPECT_EQ(caughtErrorNumber([&] { grouped.AddNew(); }), DbError::UpdateNotSupported);
  EXPECT_EQ(caughtErrorNumber([&] { grouped.setValue("Res_KitsID", 2); }), DbError::UpdateNotSupported);

  Recordset aggregate(c);
  aggregate.Open("SELECT AVG(Res_Status) AS AvgStatus, Count(*) AS [Count of Results] FROM Results WHERE Res_ID < 0");
  EXPECT_EQ(aggregate.RecordCount(), 1);  // aggregates without grouping give one row, also over no rows
  EXPECT_EQ(aggregate.value("Count of Results").toInt(), 0);
}

TEST_F(RecordsetTest, ARefusedQueryRaisesTheDatabaseTextAndKeepsThePreviousRows) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  rs.MoveNext();
  const platform::Error error =
      expectedError([&] { rs.Open("SELECT * FROM Samples WHERE Bogus_Column = 1", CursorType::Keyset, LockType::Optimistic); },
                    "the database accepted an unknown column");
  EXPECT_EQ(error.number(), DbError::Engine);
  EXPECT_EQ(error.description(), "no such column: Bogus_Column");
  EXPECT_EQ(error.source(), DbError::engineSource());
  EXPECT_TRUE(rs.isOpen());
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_EQ(rs.value("Sam_ID").toInt(), 2);
  EXPECT_EQ(rs.source(), "SELECT * FROM Samples ORDER BY Sam_ID");
  EXPECT_EQ(caughtErrorNumber([&] { rs.Open("SELECT * FROM Samples; DELETE FROM Samples"); }), DbError::Engine);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Samples").toInt(), 3);
}

TEST_F(RecordsetTest, TextsReadAgainAndAgainKeepTheirValues) {
  c->Execute("INSERT INTO Notes VALUES ('short'), ('other')");
  Recordset rs(c);
  rs.Open("SELECT rowid AS NoteRow, Note_Text FROM Notes ORDER BY rowid -- the first note, then the second",
          CursorType::Keyset, LockType::Optimistic);
  auto other = db.connect();
  for (int round = 0; round < 12; ++round) {  // 12 x 200 KB read again: the old bytes are let go
    const QString text = QString(200 * 1024, QChar('a' + round));
    other->Execute("UPDATE Notes SET Note_Text = ? WHERE rowid = 1", {text});
    rs.MoveNext();
    EXPECT_EQ(rs.value(1).toString(), "other");
    rs.MoveFirst();
    EXPECT_EQ(rs.value(1).toString(), text);
  }
}

TEST_F(RecordsetTest, QuotedTextIsDataNeverSql) {
  const QString hostile[] = {"O'Brien", "100% sure", "x' OR '1'='1", "'; DROP TABLE Notes; --", "a_b", "#1/1/2024#",
                             "True"};
  for (const QString& text : hostile) c->Execute("INSERT INTO Notes (Note_Text) VALUES (" + SqlQuote::text(text) + ")");
  c->Execute("INSERT INTO Notes (Note_Text) VALUES ('100 percent'), ('aXb'), ('-1')");
  for (const QString& text : hostile) {
    Recordset rs(c);
    rs.Open("SELECT * FROM Notes WHERE Note_Text = " + SqlQuote::text(text));
    ASSERT_EQ(rs.RecordCount(), 1) << text.toStdString();
    EXPECT_EQ(rs.value(0).toString(), text);
  }
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Notes").toInt(), 10);
}

TEST_F(RecordsetTest, NestedJoinsAndOuterJoinsOpenAndWrite) {
  addThreeResults(*c);
  c->Execute("INSERT INTO PatientSamples (PS_SamplesID, PS_LName) VALUES (1, 'A')");
  Recordset rs(c);
  rs.Open("SELECT Kits.Kits_LotNum, Results.*, Samples.*, PatientSamples.* FROM (Samples INNER JOIN (Kits INNER JOIN "
          "Results ON Kits.Kits_ID = Results.Res_KitsID) ON Samples.Sam_ID = Results.Res_SamplesID) LEFT JOIN "
          "PatientSamples ON Samples.Sam_ID = PatientSamples.PS_SamplesID WHERE Res_LISSendTag = False ORDER BY Res_ID",
          CursorType::Keyset, LockType::Pessimistic);
  ASSERT_EQ(rs.RecordCount(), 3);
  EXPECT_EQ(rs.fieldName(0), "Kits_LotNum");
  EXPECT_EQ(rs.value("PS_LName").toString(), "A");
  auto other = db.connect();
  other->Execute("DELETE FROM PatientSamples");
  rs.MoveNext();
  rs.MoveFirst();  // the outer side's row went: the row stays with Null there
  EXPECT_TRUE(VariantConvert::isNull(rs.value("PS_LName")));
  rs.setValue("Res_LISSendTag", true);
  rs.Update();
  EXPECT_EQ(c->scalar("SELECT Res_LISSendTag FROM Results WHERE Res_ID = 10").toInt(), -1);
  EXPECT_EQ(caughtErrorNumber([&] {
              rs.setValue("PS_LName", "B");
              rs.Update();
            }),
            DbError::RowNotFound);
  rs.CancelUpdate();
}

TEST_F(RecordsetTest, ParametersBindByPosition) {
  addThreeResults(*c);
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples WHERE Sam_ID >= :First AND Sam_ID <= :Last OR Sam_ID = :First ORDER BY Sam_ID",
          CursorType::Static, LockType::ReadOnly, {2, 2});
  EXPECT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(caughtErrorNumber([&] { rs.Open("SELECT * FROM Samples WHERE Sam_ID = ?", CursorType::Static, LockType::ReadOnly, {}); }),
            DbError::BadArguments);
}

// A recordset that only adds rows, as a member writing the analyser's status messages does for months.
class AddingRecordsetTest : public ::testing::Test {
 protected:
  // Opened on no row, as such a member is.
  void open(Recordset& rs) {
    rs.Open("SELECT * FROM Samples WHERE Sam_AccessionNum = '0'", CursorType::Keyset, LockType::Pessimistic);
  }
  void add(Recordset& rs, const QString& accession) {
    rs.AddNew();
    rs.setValue("Sam_AccessionNum", accession);
    rs.Update();
  }
  TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
};

// Each row it saved stays a row of it: the one saved last is current and shows what the database gave
// it; a move back comes to every one of them, each as the database holds it then (another connection
// changed one and deleted one, and its rows broke up the run of keys); a row added after that walk
// joins the end again.
TEST_F(AddingRecordsetTest, ShowsEveryRowItAddedWhenItMovesBack) {
  const auto other = db.connect();
  const auto shown = [](Recordset& rs) {
    return QString("%1:%2").arg(rs.value("Sam_AccessionNum").toString()).arg(rs.value("Sam_Status").toInt());
  };
  const auto walkForward = [&](Recordset& rs) {
    QStringList rows;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) rows << shown(rs);
    return rows;
  };
  const struct {
    const char* name;
    std::function<QStringList(Recordset&)> move;
  } cases[] = {
      {"from the first", walkForward},
      {"from the last",
       [&](Recordset& rs) {
         QStringList rows;
         for (rs.MoveLast(); !rs.IsBOF(); rs.MovePrevious()) rows << shown(rs);
         return rows;
       }},
      {"back from the row saved last",
       [&](Recordset& rs) {
         QStringList rows;
         for (; !rs.IsBOF(); rs.MovePrevious()) rows << shown(rs);
         return rows;
       }},
      {"searched from the first", [&](Recordset& rs) {
         EXPECT_TRUE(rs.FindFirst("Sam_AccessionNum = 'M2'"));
         return QStringList{shown(rs)};
       }},
  };
  const QStringList expected[] = {
      {"M1:0", "M2:7", "M3:0", "M4:0", "M6:0"},
      {"M6:0", "M4:0", "M3:0", "M2:7", "M1:0"},
      {"M6:0", "M4:0", "M3:0", "M2:7", "M1:0"},
      {"M2:7"},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    c->Execute("DELETE FROM Samples");
    Recordset rs(c);
    open(rs);
    QList<int> keys;
    for (int i = 1; i <= 6; ++i) {
      if (i == 4) other->Execute("INSERT INTO Samples (Sam_AccessionNum) VALUES ('elsewhere')");
      add(rs, QString("M%1").arg(i));
      EXPECT_EQ(shown(rs), QString("M%1:0").arg(i));  // current, with its default
      keys << rs.value("Sam_ID").toInt();
    }
    EXPECT_EQ(keys.last(), keys.first() + 6);  // the other connection's row took a key between them
    EXPECT_EQ(rs.RecordCount(), 6);
    other->Execute("UPDATE Samples SET Sam_Status = 7 WHERE Sam_AccessionNum = 'M2'");
    other->Execute("DELETE FROM Samples WHERE Sam_AccessionNum = 'M5'");
    EXPECT_EQ(cases[k].move(rs), expected[k]);
    add(rs, "M7");
    EXPECT_EQ(shown(rs), "M7:0");
    EXPECT_EQ(walkForward(rs), QStringList({"M1:0", "M2:7", "M3:0", "M4:0", "M6:0", "M7:0"}));
    EXPECT_EQ(rs.RecordCount(), 6);
  }
}

// The bytes the process holds on its heap.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // the large blocks are mapped apart
#endif
}

// Months of status messages: the recordset holds no more after the 100,000th row it added than after
// the 10,000th (keeping each row's values took about 240 bytes a row here).
TEST_F(AddingRecordsetTest, HoldsNoMoreAfterAHundredThousandRowsThanAfterTenThousand) {
  // A small page cache, full long before the first measure; the rows are saved a thousand to a
  // transaction, and none waits for the disk.
  c->executeScript("PRAGMA cache_size = -256; PRAGMA synchronous = OFF");
  Recordset rs(c);
  open(rs);
  const QString message(100, QLatin1Char('s'));
  size_t heldAtTenThousand = 0;
  int shownOtherwise = 0;
  for (int i = 1; i <= 100000; ++i) {
    if (i % 1000 == 1) c->BeginTrans();
    add(rs, message + QString::number(i));
    // read back, as a bound record reads the row it stands on
    if (rs.value("Sam_AccessionNum").toString() != message + QString::number(i)) ++shownOtherwise;
    if (i % 1000 == 0) c->CommitTrans();
    if (i == 10000) heldAtTenThousand = heapInUse();
  }
  const size_t held = heapInUse();
  EXPECT_LT(held, heldAtTenThousand + 256 * 1024) << heldAtTenThousand << " bytes, then " << held;
  EXPECT_EQ(shownOtherwise, 0);
  EXPECT_EQ(rs.RecordCount(), 100000);
  rs.MoveFirst();
  EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), message + "1");
}

}  // namespace
}  // namespace platform::db
