// Two connections on one file, as two data objects (or two programs) hold them: what one writes, the
// other's recordsets must neither overwrite unseen nor show in place of a row that is gone.
#include "platform/db/recordset.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"
#include "platform/db/tests/statementcounter.h"
#include "platform/db/tests/testdatabase.h"
#include "platform/db/versiontrustwindow.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <thread>

namespace platform::db {
namespace {

using platform::testing::caughtErrorNumber;
using testing::StatementCounter;
using testing::TestDatabase;

const QString kResultJoin =
    "SELECT Samples.*, Results.*, Kits.* FROM Results, Kits, Samples WHERE Results.Res_KitsID = Kits.Kits_ID AND "
    "Results.Res_SamplesID = Samples.Sam_ID";

// Another program's connection: its commits are not counted in this process, only the engine tells.
class ForeignWriter {
 public:
  explicit ForeignWriter(const QString& path) { sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr); }
  ~ForeignWriter() { sqlite3_close_v2(m_db); }
  void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db); }

 private:
  sqlite3* m_db = nullptr;
};

class TwoWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c->Execute("INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (1, 11)");
    for (int i = 1; i <= 3; ++i) {
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (?, ?)", {i, QString("ACC%1").arg(i)});
      c->Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_KitsID, Res_Status) VALUES (?, ?, 1, 5)",
                 {i * 10, i});
    }
  }
  TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
  std::shared_ptr<Connection> other = db.connect();
};

TEST_F(TwoWritersTest, ASaveOverAnotherWritersChangeFailsAndLeavesItsValue) {
  struct Case {
    const char* name;
    const char* sql;
    const char* otherWrite;  // between our read and our save
    const char* check;       // what the other writer left must still be there
  };
  const Case cases[] = {
      {"one table", "SELECT * FROM Samples WHERE Sam_ID = 1", "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1",
       "SELECT Sam_Status FROM Samples WHERE Sam_ID = 1"},
      {"second table of a join", "SELECT Results.*, Samples.* FROM Results, Samples WHERE Res_SamplesID = Sam_ID AND "
                                 "Res_ID = 10",
       "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1", "SELECT Sam_Status FROM Samples WHERE Sam_ID = 1"},
      {"first row of many", "SELECT Samples.*, Results.* FROM Results, Samples WHERE Res_SamplesID = Sam_ID",
       "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1", "SELECT Sam_Status FROM Samples WHERE Sam_ID = 1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    c->Execute("UPDATE Samples SET Sam_Status = 0, Sam_AccessionNum = 'ACC1' WHERE Sam_ID = 1");
    c->Execute("UPDATE Results SET Res_Status = 5");
    Recordset rs(c);
    rs.Open(test.sql, CursorType::Keyset, LockType::Optimistic);
    other->Execute(test.otherWrite);
    rs.setValue("Sam_Status", 5);
    rs.setValue("Sam_AccessionNum", "MINE");
    if (rs.fieldIndex("Res_Status") >= 0) rs.setValue("Res_Status", 6);
    const platform::Error error = platform::testing::expectedError([&] { rs.Update(); });
    EXPECT_EQ(error.number(), DbError::RowNotFound);
    EXPECT_TRUE(error.description().contains("changed since it was last read"));
    EXPECT_EQ(other->scalar(test.check).toInt(), 20);
    EXPECT_EQ(other->scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = 1").toString(), "ACC1");
    EXPECT_EQ(other->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 10").toInt(), 5);  // one unit: nothing
    rs.CancelUpdate();
    // Read again, the row takes the change.
    rs.Requery();
    EXPECT_EQ(rs.value("Sam_Status").toInt(), 20);
    rs.setValue("Sam_Status", 5);
    rs.Update();
    EXPECT_EQ(other->scalar(test.check).toInt(), 5);
  }
}

TEST_F(TwoWritersTest, ASaveInsideATransactionStillFindsAChangeMadeSinceItsRowWasRead) {
  // Holding the write lock keeps other writers out from then on, not before it was taken, and not
  // this connection's other recordsets.
  enum class Writer { AnotherConnection, AnotherRecordsetHere };
  struct Case {
    const char* name;
    Writer writer;
    bool beginBeforeRead;
  };
  const Case cases[] = {
      {"another connection, before the transaction", Writer::AnotherConnection, false},
      {"another recordset here, before the transaction", Writer::AnotherRecordsetHere, false},
      {"another recordset here, inside the transaction", Writer::AnotherRecordsetHere, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    c->Execute("UPDATE Samples SET Sam_Status = 0 WHERE Sam_ID = 1");
    if (test.beginBeforeRead) c->BeginTrans();
    Recordset rs(c);
    rs.Open("SELECT Results.*, Samples.* FROM Results, Samples WHERE Res_SamplesID = Sam_ID AND Res_ID = 10",
            CursorType::Keyset, LockType::Pessimistic);
    if (test.writer == Writer::AnotherConnection) {
      other->Execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1");
    } else {
      Recordset writer(c);
      writer.Open("SELECT * FROM Samples WHERE Sam_ID = 1", CursorType::Keyset, LockType::Optimistic);
      writer.setValue("Sam_Status", 20);
      writer.Update();
    }
    if (!test.beginBeforeRead) c->BeginTrans();
    rs.setValue("Sam_Status", 5);
    EXPECT_EQ(caughtErrorNumber([&] { rs.Update(); }), DbError::RowNotFound);
    rs.CancelUpdate();
    c->CommitTrans();
    EXPECT_EQ(other->scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = 1").toInt(), 20);
  }
}

// The save below must be refused, and the change it would overwrite kept, whatever let it through
// unseen: each case changes Sam_Status of sample 1 behind the back of a recordset that read it.
class SaveUnderTheWriteLockTest : public TwoWritersTest {
 protected:
  void SetUp() override {
    TwoWritersTest::SetUp();
    c->Execute("UPDATE Samples SET Sam_Status = 0 WHERE Sam_ID = 1");
  }
  void readSample() { rs.Open("SELECT * FROM Samples WHERE Sam_ID = 1", CursorType::Keyset, LockType::Optimistic); }
  void saveIsRefused(const char* column, int value) {
    rs.setValue(column, value);
    EXPECT_EQ(caughtErrorNumber([&] { rs.Update(); }), DbError::RowNotFound);
    rs.CancelUpdate();
  }
  int sampleStatus() { return other->scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = 1").toInt(); }
  // Transaction control run by hand, not through BeginTrans and its kin: through Execute, on the
  // engine's handle, or opened as a recordset's text.
  enum class Through { Execute, Handle, Open };
  void runByHand(Through through, const char* sql) {
    if (through == Through::Execute) {
      c->Execute(sql);
    } else if (through == Through::Handle) {
      EXPECT_EQ(sqlite3_exec(c->handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      Recordset control(c);
      caughtErrorNumber([&] { control.Open(sql, CursorType::Static, LockType::ReadOnly); });
    }
  }
  Recordset rs{c};
};

TEST_F(SaveUnderTheWriteLockTest, ATriggerOfTheSavesFirstStatementChangedTheRowOfItsSecond) {
  c->executeScript(
      "CREATE TRIGGER StatusToSample AFTER UPDATE OF Res_Status ON Results BEGIN "
      "UPDATE Samples SET Sam_Status = 100 + NEW.Res_Status WHERE Sam_ID = NEW.Res_SamplesID; END");
  rs.Open("SELECT Results.*, Samples.* FROM Results, Samples WHERE Res_SamplesID = Sam_ID AND Res_ID = 10",
          CursorType::Keyset, LockType::Optimistic);
  c->BeginTrans();
  rs.setValue("Res_Status", 6);
  saveIsRefused("Sam_Status", 7);
  c->CommitTrans();
  // The refused save is undone whole, the trigger's write with it.
  EXPECT_EQ(sampleStatus(), 0);
  EXPECT_EQ(other->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 10").toInt(), 5);
}

TEST_F(SaveUnderTheWriteLockTest, ASavepointRolledBackByHandUndidWhatTheRowShows) {
  for (const Through through : {Through::Execute, Through::Handle, Through::Open}) {
    for (int round = 1; round <= 2; ++round) {  // the second time with the statements kept from the first
      SCOPED_TRACE(::testing::Message() << "through " << static_cast<int>(through) << ", round " << round);
      c->BeginTrans();
      runByHand(through, "SAVEPOINT mine");
      c->Execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1");
      readSample();  // shows 20
      runByHand(through, "ROLLBACK TO mine");
      runByHand(through, "RELEASE mine");
      saveIsRefused("Sam_Status", 25);
      c->CommitTrans();
      EXPECT_EQ(sampleStatus(), 0);
      rs.Close();
    }
  }
}

TEST_F(SaveUnderTheWriteLockTest, ASavepointRolledBackByAStatementPreparedBeforeTheRowWasRead) {
  for (const bool runOnceBefore : {false, true}) {
    SCOPED_TRACE(runOnceBefore ? "run once before" : "first run");
    sqlite3* handle = c->handle();
    c->BeginTrans();
    ASSERT_EQ(sqlite3_exec(handle, "SAVEPOINT mine", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* undo = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "ROLLBACK TO mine", -1, &undo, nullptr), SQLITE_OK);
    if (runOnceBefore) {
      EXPECT_EQ(sqlite3_step(undo), SQLITE_DONE);
      sqlite3_reset(undo);
    }
    c->Execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1");
    readSample();  // shows 20
    EXPECT_EQ(sqlite3_step(undo), SQLITE_DONE);
    sqlite3_finalize(undo);
    ASSERT_EQ(sqlite3_exec(handle, "RELEASE mine", nullptr, nullptr, nullptr), SQLITE_OK);
    saveIsRefused("Sam_Status", 25);
    c->CommitTrans();
    EXPECT_EQ(sampleStatus(), 0);
    rs.Close();
  }
}

TEST_F(SaveUnderTheWriteLockTest, AnotherProgramWroteWhileATransactionWasEndedOrBegunByHand) {
  struct Case {
    const char* name;
    Through through;
    bool ownTransactionFirst;  // the row is read inside BeginTrans's transaction, committed by hand
    const char* begin;
    const char* writeAfterBegin;  // before the save
  };
  const Case cases[] = {
      {"COMMIT and BEGIN through Execute", Through::Execute, true, "BEGIN", nullptr},
      {"... and a write of no row takes the lock again", Through::Execute, true, "BEGIN",
       "UPDATE Results SET Res_Status = 5 WHERE Res_ID = -1"},
      {"COMMIT and BEGIN on the engine's handle", Through::Handle, true, "BEGIN", nullptr},
      {"COMMIT and BEGIN IMMEDIATE on the engine's handle", Through::Handle, true, "BEGIN IMMEDIATE", nullptr},
      {"COMMIT and BEGIN IMMEDIATE opened as recordsets", Through::Open, true, "BEGIN IMMEDIATE", nullptr},
      {"BEGIN IMMEDIATE through Execute, no transaction before", Through::Execute, false, "BEGIN IMMEDIATE",
       nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    c->Execute("UPDATE Samples SET Sam_Status = 0 WHERE Sam_ID = 1");
    const auto run = [&](const char* sql) { runByHand(test.through, sql); };
    if (test.ownTransactionFirst) c->BeginTrans();
    readSample();
    if (test.ownTransactionFirst) run("COMMIT");
    ForeignWriter(db.path()).exec("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1");
    run(test.begin);
    if (test.writeAfterBegin) run(test.writeAfterBegin);
    saveIsRefused("Sam_Status", 5);
    if (test.ownTransactionFirst)
      c->CommitTrans();
    else
      c->Execute("COMMIT");
    EXPECT_EQ(c->transactionLevel(), 0);
    EXPECT_EQ(sampleStatus(), 20);
    rs.Close();
  }
}

TEST_F(TwoWritersTest, ARowReplacedUnderTheSameRowidIsNoLongerTheKeysetsRow) {
  struct Case {
    const char* name;
    const char* open;
    const char* replace;  // deletes the last row and inserts another, which may take its rowid
    const char* table;
    const char* column;
  };
  c->executeScript(
      "CREATE TABLE Codes (Code TEXT PRIMARY KEY COLLATE NOCASE, Label TEXT);"
      "INSERT INTO Codes VALUES ('A', 'same'), ('B', 'same');");
  const Case cases[] = {
      {"a table keyed by text", "SELECT * FROM Codes ORDER BY Code",
       "DELETE FROM Codes WHERE Code = 'B'; INSERT INTO Codes VALUES ('C', 'same');", "Codes", "Label"},
      {"an AutoNumber table", "SELECT * FROM Samples ORDER BY Sam_ID",
       "DELETE FROM Samples WHERE Sam_ID = 3; INSERT INTO Samples (Sam_AccessionNum) VALUES ('ACC3');",
       "Samples", "Sam_AccessionNum"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Recordset rs(c);
    rs.Open(test.open, CursorType::Keyset, LockType::Optimistic);
    const int rows = rs.RecordCount();
    rs.MoveLast();
    const QVariant lastKey = rs.value(0);
    other->executeScript(test.replace);

    // Our save of the row we hold must not land on the new one.
    rs.setValue(test.column, "OVERWRITTEN");
    EXPECT_EQ(caughtErrorNumber([&] { rs.Update(); }), DbError::RowNotFound);
    rs.CancelUpdate();
    EXPECT_EQ(other->scalar(QString("SELECT count(*) FROM %1 WHERE %2 = 'OVERWRITTEN'")
                                .arg(test.table, test.column))
                  .toInt(),
              0);
    // Walking again, the row is gone; the new row is no member of the keyset.
    rs.MoveFirst();
    int seen = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      EXPECT_NE(rs.value(0), lastKey);
      ++seen;
    }
    EXPECT_EQ(seen, rows - 1);
  }
}

TEST_F(TwoWritersTest, OwnWritesThroughAnyStatementDoNotHideAnotherWritersCommit) {
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  EXPECT_EQ(c->scalar("INSERT INTO Notes (Note_Text) VALUES ('own') RETURNING rowid").toInt(), 1);
  other->Execute("UPDATE Samples SET Sam_Status = 7 WHERE Sam_ID = 2");
  rs.MoveNext();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 7);
  c->Execute("INSERT INTO Notes (Note_Text) VALUES ('own again')");
  other->Execute("UPDATE Samples SET Sam_Status = 8 WHERE Sam_ID = 1");
  rs.MovePrevious();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 8);
}

// The key of a new row is reserved under the write lock; another program that held the lock and
// commits while the reservation waits for it has its change shown, though the reservation is noted as
// this connection's own write.
TEST_F(TwoWritersTest, AnotherProgramsCommitWhileANewRowsKeyWaitsForTheLockShows) {
  ForeignWriter foreign(db.path());
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  rs.MoveNext();
  rs.MovePrevious();
  foreign.exec("BEGIN IMMEDIATE; UPDATE Samples SET Sam_Status = 7 WHERE Sam_ID = 2");
  // The wait for the lock commits the other program's change, once.
  struct Waited {
    ForeignWriter* writer;
    int calls = 0;
  } waited{&foreign};
  sqlite3_busy_handler(
      c->handle(),
      [](void* context, int) {
        auto* state = static_cast<Waited*>(context);
        if (state->calls++ == 0) state->writer->exec("COMMIT");
        return 1;
      },
      &waited);
  Recordset adder(c);
  adder.Open("SELECT * FROM Samples WHERE Sam_ID = 0", CursorType::Keyset, LockType::Optimistic);
  adder.AddNew();
  adder.setValue("Sam_AccessionNum", "ADDED");  // reserves the new row's key
  EXPECT_EQ(waited.calls, 1);
  rs.MoveNext();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 7);
  adder.Update();
  sqlite3_busy_timeout(c->handle(), Connection::kDefaultBusyTimeoutMs);
  EXPECT_EQ(c->scalar("SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum = 'ADDED'").toInt(), 4);
}

TEST_F(TwoWritersTest, AnotherProgramsCommitShowsOnceTheKeptVersionIsDue) {
  ForeignWriter foreign(db.path());
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  rs.MoveNext();
  rs.MovePrevious();

  // Outside a transaction of ours the kept answer is trusted only for a short while.
  foreign.exec("UPDATE Samples SET Sam_Status = 7 WHERE Sam_ID = 2");
  std::this_thread::sleep_for(std::chrono::microseconds(2 * VersionTrustWindow::longestMicroseconds()));
  rs.MoveNext();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 7);

  // A transaction of ours begins at the newest state: asked at once, whatever the kept answer's age.
  foreign.exec("UPDATE Samples SET Sam_Status = 8 WHERE Sam_ID = 1");
  c->BeginTrans();
  rs.MovePrevious();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 8);
  // While we hold the write lock our own writes still show.
  c->Execute("UPDATE Samples SET Sam_Status = 9 WHERE Sam_ID = 2");
  rs.MoveNext();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 9);
  c->CommitTrans();

  // A transaction that wrote nothing ends without a commit being counted; the next one asks again.
  c->BeginTrans();
  rs.MovePrevious();
  c->CommitTrans();
  foreign.exec("UPDATE Samples SET Sam_Status = 10 WHERE Sam_ID = 2");
  c->BeginTrans();
  rs.MoveNext();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 10);
  c->CommitTrans();
}

// Taking the write lock reads the newest state of the file: the data version asked before is taken
// again without a statement only when nothing at all was committed since, here or elsewhere.
TEST_F(TwoWritersTest, TheWriteLockAsksForTheDataVersionAgainOnlyWhenSomethingWasCommittedSince) {
  enum class Commit { None, AnotherProgram, AnotherConnectionHere, OwnThenAnotherProgram };
  struct Case {
    const char* name;
    Commit commit;
    int statusSeen;  // of sample 2 inside the transaction
    bool asks;
  };
  const Case cases[] = {
      {"nothing committed since", Commit::None, 5, false},
      {"another program committed", Commit::AnotherProgram, 21, true},
      {"another connection of this process committed", Commit::AnotherConnectionHere, 22, true},
      {"this connection committed, then another program", Commit::OwnThenAnotherProgram, 23, true},
  };
  ForeignWriter foreign(db.path());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    c->Execute("UPDATE Samples SET Sam_Status = 5");
    Recordset rs(c);
    rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
    c->freshChangeStamp();  // asked now, outside any transaction
    if (test.commit == Commit::AnotherProgram) foreign.exec("UPDATE Samples SET Sam_Status = 21 WHERE Sam_ID = 2");
    if (test.commit == Commit::AnotherConnectionHere) other->Execute("UPDATE Samples SET Sam_Status = 22 WHERE Sam_ID = 2");
    if (test.commit == Commit::OwnThenAnotherProgram) {
      c->Execute("INSERT INTO Notes (Note_Text) VALUES ('own')");
      foreign.exec("UPDATE Samples SET Sam_Status = 23 WHERE Sam_ID = 2");
    }
    c->BeginTrans();
    {
      const StatementCounter counter(*c);
      rs.MoveNext();
      EXPECT_EQ(counter.texts.contains("PRAGMA data_version"), test.asks) << counter.texts.join(" | ").toStdString();
    }
    EXPECT_EQ(rs.value("Sam_Status").toInt(), test.statusSeen);
    c->CommitTrans();
  }
}

// The trust window set for a test, so that whether a kept data version is trusted follows from the
// test's steps alone, however fast or slow the machine runs: wide, it is trusted for the whole test;
// closed, it has always passed.
class TrustWindow {
 public:
  explicit TrustWindow(int64_t microseconds) : m_before(VersionTrustWindow::microseconds()) {
    VersionTrustWindow::setMicroseconds(microseconds);
  }
  ~TrustWindow() { VersionTrustWindow::setMicroseconds(m_before); }
  TrustWindow(const TrustWindow&) = delete;
  TrustWindow& operator=(const TrustWindow&) = delete;

 private:
  int64_t m_before;
};
constexpr int64_t kAnHour = 3'600'000'000LL;

// Our own commit keeps the data version asked under its write lock: a move right after it asks
// nothing new, yet what others commit after it is still seen: another connection of this process at
// once, another program once the short trust window has passed, and both at our next write lock.
TEST_F(TwoWritersTest, AnAnswerAskedUnderOurLockOutlivesOurCommitButNotCommitsOfOthersAfterIt) {
  ForeignWriter foreign(db.path());
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  const auto commitOwnWrite = [&](int status) {
    c->BeginTrans();
    rs.MoveFirst();  // the data version is asked under the write lock
    c->Execute("UPDATE Samples SET Sam_Status = ? WHERE Sam_ID = 1", {status});
    c->CommitTrans();
  };
  const auto rowTwo = [&] {
    rs.MoveFirst();
    rs.MoveNext();
    return rs.value("Sam_Status").toInt();
  };

  {
    const TrustWindow wide(kAnHour);
    commitOwnWrite(31);
    const StatementCounter counter(*c);
    rs.MoveNext();
    EXPECT_FALSE(counter.texts.contains("PRAGMA data_version")) << counter.texts.join(" | ").toStdString();
  }

  commitOwnWrite(32);
  other->Execute("UPDATE Samples SET Sam_Status = 42 WHERE Sam_ID = 3");
  rs.MoveLast();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 42);

  commitOwnWrite(33);
  foreign.exec("UPDATE Samples SET Sam_Status = 43 WHERE Sam_ID = 2");
  {
    const TrustWindow passed(0);
    EXPECT_EQ(rowTwo(), 43);
  }

  commitOwnWrite(34);
  foreign.exec("UPDATE Samples SET Sam_Status = 44 WHERE Sam_ID = 2");
  c->BeginTrans();
  EXPECT_EQ(rowTwo(), 44);
  c->CommitTrans();
  EXPECT_EQ(c->scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = 1").toInt(), 34);
}

// What the trust window alone would hide: a commit of another connection of this process (every one is
// counted), another connection's commit after a commit of ours that wrote nothing (ours was not
// counted, so the count alone would take theirs for ours), and another program's commit before our
// schema-only commit (a data version asked outside our write lock is not kept past our commit; a
// schema change moves no count of our own changes, so only the data version can tell).
TEST_F(TwoWritersTest, ACommitMadeWhileTheVersionWasKeptIsSeenWithoutWaitingForTheWindow) {
  const TrustWindow wide(kAnHour);
  ForeignWriter foreign(db.path());
  struct Case {
    const char* name;
    std::function<void(Recordset&, int status)> between;  // after row 2 was read, before it is read again
  };
  const Case cases[] = {
      {"another connection of this process",
       [&](Recordset&, int status) { other->Execute("UPDATE Samples SET Sam_Status = ? WHERE Sam_ID = 2", {status}); }},
      {"another connection after our commit that wrote nothing",
       [&](Recordset& rs, int status) {
         c->BeginTrans();
         rs.MoveFirst();  // asked under the write lock
         c->CommitTrans();
         other->Execute("UPDATE Samples SET Sam_Status = ? WHERE Sam_ID = 2", {status});
       }},
      {"another program before our schema-only commit",
       [&](Recordset&, int status) {
         foreign.exec(QStringLiteral("UPDATE Samples SET Sam_Status = %1 WHERE Sam_ID = 2").arg(status).toUtf8().constData());
         c->BeginTrans();
         c->Execute(QStringLiteral("CREATE INDEX Samples_Status%1 ON Samples (Sam_Status)").arg(status));
         c->CommitTrans();
       }},
  };
  int status = 60;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Recordset rs(c);
    rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
    rs.MoveNext();
    ASSERT_NE(rs.value("Sam_Status").toInt(), ++status);
    test.between(rs, status);
    rs.MoveFirst();
    rs.MoveNext();
    EXPECT_EQ(rs.value("Sam_Status").toInt(), status);
  }
}

// Another program renames columns so that the count stays: the same text opened again shows each
// column under its new name, not by the place an earlier open found it in.
TEST_F(TwoWritersTest, ColumnsRenamedByAnotherProgramAreReadByTheirNewNames) {
  c->executeScript("CREATE TABLE Pair (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, P_B TEXT, P_C TEXT); "
                   "INSERT INTO Pair (P_B, P_C) VALUES ('b', 'c')");
  const QString sql = "SELECT * FROM Pair";
  {
    Recordset rs(c);
    rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
    EXPECT_EQ(rs.value("P_B").toString(), "b");
  }
  ForeignWriter foreign(db.path());
  foreign.exec("ALTER TABLE Pair RENAME COLUMN P_B TO P_D");
  foreign.exec("ALTER TABLE Pair RENAME COLUMN P_C TO P_B");
  Recordset rs(c);
  rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
  EXPECT_EQ(rs.value("P_B").toString(), "c");
  EXPECT_EQ(rs.value("P_D").toString(), "b");
  rs.setValue("P_B", "c2");
  rs.Update();
  EXPECT_EQ(c->scalar("SELECT P_B FROM Pair").toString(), "c2");
}

TEST_F(TwoWritersTest, ANewRowTakesItsKeyOnTheFirstValueAfterTheLockWasBusy) {
  auto impatient = Connection::open(db.path(), Connection::OpenMode::ExistingFile, 10);
  Recordset rs(impatient);
  rs.Open("SELECT PatientSamples.*, Samples.* FROM PatientSamples, Samples WHERE PS_SamplesID = Sam_ID",
          CursorType::Keyset, LockType::Optimistic);
  rs.AddNew();
  other->BeginTrans();  // holds the write lock longer than the busy timeout
  const platform::Error busy = platform::testing::expectedError([&] { rs.setValue("Sam_AccessionNum", "NEW"); });
  EXPECT_TRUE(busy.description().contains("locked")) << busy.description().toStdString();
  EXPECT_TRUE(VariantConvert::isNull(rs.value("Sam_AccessionNum")));  // the failed call kept nothing
  other->CommitTrans();

  rs.setValue("Sam_AccessionNum", "NEW");
  const QVariant key = rs.value("Sam_ID");
  ASSERT_FALSE(VariantConvert::isNull(key));
  rs.setValue("PS_SamplesID", key);
  rs.Update();
  EXPECT_EQ(c->scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = ?", {key}).toString(), "NEW");
  EXPECT_EQ(c->scalar("SELECT count(*) FROM PatientSamples WHERE PS_SamplesID = ?", {key}).toInt(), 1);
}

TEST_F(TwoWritersTest, DeletingARowAnotherConnectionDeletedFailsAsRowNotFound) {
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  rs.MoveNext();
  other->Execute("DELETE FROM Samples WHERE Sam_ID = 2");
  EXPECT_EQ(caughtErrorNumber([&] { rs.Delete(); }), DbError::RowNotFound);
  rs.MoveFirst();
  EXPECT_EQ(rs.RecordCount(), 2);
}

TEST_F(TwoWritersTest, ClosingWithPendingChangesIsRefusedAndKeepsThem) {
  Recordset rs(c);
  rs.Open("SELECT * FROM Samples ORDER BY Sam_ID", CursorType::Keyset, LockType::Optimistic);
  rs.setValue("Sam_AccessionNum", "PENDING");
  EXPECT_EQ(caughtErrorNumber([&] { rs.Close(); }), DbError::NotAllowedInContext);
  EXPECT_TRUE(rs.isOpen());
  rs.Update();
  EXPECT_EQ(c->scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = 1").toString(), "PENDING");
  rs.AddNew();
  EXPECT_EQ(caughtErrorNumber([&] { rs.Close(); }), DbError::NotAllowedInContext);
  rs.CancelUpdate();
  rs.Close();
  EXPECT_FALSE(rs.isOpen());
}

}  // namespace
}  // namespace platform::db
