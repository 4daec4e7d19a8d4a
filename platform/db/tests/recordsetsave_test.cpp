// After a save the recordset shows the row as the database holds it, whether it took the values it
// wrote or had to read the row back.
#include "platform/db/recordset.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"
#include "platform/db/tests/testdatabase.h"

#include <QDate>
#include <sqlite3.h>
#include <functional>
#include <gtest/gtest.h>

namespace platform::db {
namespace {

using testing::TestDatabase;

class RecordsetSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c->executeScript(
        "CREATE TABLE Typed (T_ID INTEGER PRIMARY KEY AUTOINCREMENT, T_Int INTEGER, T_Real REAL, "
        "T_Text TEXT COLLATE NOCASE, T_Num NUMERIC, T_Any, T_Required INTEGER NOT NULL DEFAULT 5);"
        "INSERT INTO Typed (T_ID, T_Int, T_Text) VALUES (1, 1, 'one'), (2, 2, 'two');");
  }
  // What a fresh read of the database shows in that column of that row.
  QVariant stored(const QString& column, int id) {
    return c->scalar(QString("SELECT %1 FROM Typed WHERE T_ID = ?").arg(column), {id});
  }
  TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
};

TEST_F(RecordsetSaveTest, TheSavedRowShowsWhatItsColumnsKept) {
  const struct {
    const char* column;
    QVariant value;
  } cases[] = {
      {"T_Int", true},        {"T_Int", 5.0},          {"T_Int", 5.5},           {"T_Int", "12"},
      {"T_Int", "abc"},       {"T_Int", QVariant::fromValue(nullptr)},              {"T_Real", 3},
      {"T_Real", 2.25},       {"T_Real", -0.0},        {"T_Real", QDate(2024, 2, 29)},
      {"T_Text", 7},          {"T_Text", 2.5},         {"T_Text", "O'Brien"},    {"T_Num", "1e2"},
      {"T_Num", 4.0},         {"T_Any", 4.0},          {"T_Any", "12"},          {"T_Any", QByteArray("\0\1", 2)},
      {"T_Required", 6},
  };
  Recordset rs(c);
  rs.Open("SELECT * FROM Typed ORDER BY T_ID", CursorType::Keyset, LockType::Optimistic);
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.column) + " = " + test.value.toString().toStdString());
    rs.MoveFirst();
    rs.setValue(test.column, test.value);
    rs.Update();
    const QVariant shown = rs.value(test.column);
    const QVariant expected = stored(test.column, 1);
    EXPECT_EQ(shown.typeId(), expected.typeId());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(rs.value("T_Text"), stored("T_Text", 1));  // the columns not written are as they were
  }
}

// A save reached from inside another save (a function of the connection that a trigger of the outer
// save's write calls) is refused before it touches anything; the outer save stores what it was given.
TEST_F(RecordsetSaveTest, ASaveInsideAnotherSaveIsRefusedAndTheOuterSaveStoresItsValues) {
  Recordset outer(c);
  outer.Open("SELECT * FROM Typed WHERE T_ID = 1", CursorType::Keyset, LockType::Optimistic);
  struct Inner {
    Recordset rows;
    int32_t refused = 0;
  } inner{Recordset(c)};
  inner.rows.Open("SELECT * FROM Typed WHERE T_ID = 2", CursorType::Keyset, LockType::Optimistic);
  const auto nestedSave = [](sqlite3_context* context, int, sqlite3_value**) {
    auto* in = static_cast<Inner*>(sqlite3_user_data(context));
    try {  // nothing may be thrown through the engine
      in->rows.setValue("T_Int", 22);
      in->rows.Update();
    } catch (const platform::Error& error) {
      in->refused = error.number();
      in->rows.CancelUpdate();
    }
    sqlite3_result_null(context);
  };
  ASSERT_EQ(sqlite3_create_function(c->handle(), "test_nested_save", 0, SQLITE_UTF8, &inner, nestedSave, nullptr, nullptr),
            SQLITE_OK);
  c->executeScript("CREATE TEMP TRIGGER nested AFTER UPDATE OF T_Text ON Typed BEGIN SELECT test_nested_save(); END");
  outer.setValue("T_Text", "outer");
  outer.setValue("T_Int", 11);
  outer.Update();
  EXPECT_EQ(inner.refused, DbError::NotAllowedInContext);
  EXPECT_EQ(stored("T_Text", 1), "outer");
  EXPECT_EQ(stored("T_Int", 1), 11);
  EXPECT_EQ(stored("T_Int", 2), 2);
  EXPECT_EQ(outer.value("T_Int"), 11);
  c->executeScript("DROP TRIGGER nested");
}

TEST_F(RecordsetSaveTest, AColumnShownTwiceShowsItsNewValueTwice) {
  Recordset rs(c);
  rs.Open("SELECT T_ID, T_Int, T_Text, T_Int AS IntAgain FROM Typed WHERE T_ID = 2", CursorType::Keyset,
          LockType::Optimistic);
  rs.setValue("T_Int", 9.0);
  rs.Update();
  EXPECT_EQ(rs.value("T_Int"), QVariant(9));
  EXPECT_EQ(rs.value("IntAgain"), QVariant(9));
  rs.setValue("T_Int", 10);
  rs.setValue("IntAgain", 11);  // the last of the two is written
  rs.Update();
  EXPECT_EQ(stored("T_Int", 2).toInt(), 11);
  EXPECT_EQ(rs.value("T_Int").toInt(), 11);
  EXPECT_EQ(rs.value("IntAgain").toInt(), 11);
  rs.setValue("IntAgain", 12);  // set first, yet the later column in the query: its value is written
  rs.setValue("T_Int", 13);
  rs.Update();
  EXPECT_EQ(stored("T_Int", 2).toInt(), 12);
  EXPECT_EQ(rs.value("T_Int").toInt(), 12);
}

// Also after thousands of saves around it: the connection's account of its own saves lets go of its
// oldest writes past a few thousand rows, and a table a trigger wrote after a recordset read it still
// counts as written then.
TEST_F(RecordsetSaveTest, WhatATriggerWroteIsShownToo) {
  c->executeScript(
      "PRAGMA synchronous = OFF;"  // thousands of commits: none waits for the disk
      "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 5002) "
      "  INSERT INTO Typed (T_ID, T_Int) SELECT i, i FROM n;"
      "CREATE TRIGGER stamp_text AFTER UPDATE OF T_Int ON Typed BEGIN "
      "  UPDATE Typed SET T_Text = 'stamped ' || NEW.T_Int WHERE T_ID = NEW.T_ID; "
      "  UPDATE Notes SET Note_Text = 'touched by ' || NEW.T_ID; END;");
  const struct {
    const char* name;
    int savesBefore;  // rows saved on the connection before the notes are read
    int savesAfter;   // and after the trigger wrote them: more than 4,096 rows with those before
  } cases[] = {{"alone", 0, 0}, {"among thousands of saves", 3000, 1501}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    c->executeScript("DELETE FROM Notes; INSERT INTO Notes (Note_Text) VALUES ('untouched');");
    Recordset walk(c);
    walk.Open("SELECT T_ID, T_Real FROM Typed WHERE T_ID > 2 ORDER BY T_ID", CursorType::Keyset, LockType::Optimistic);
    const auto saveRows = [&](int count) {  // each row saved on the move off it
      for (int i = 0; i < count; ++i) {
        walk.setValue("T_Real", i + 0.5);
        walk.MoveNext();
      }
    };
    saveRows(test.savesBefore);
    Recordset notes(c);
    notes.Open("SELECT rowid AS NoteRow, Note_Text FROM Notes", CursorType::Keyset, LockType::Optimistic);
    EXPECT_EQ(notes.value("Note_Text").toString(), "untouched");
    Recordset rs(c);
    rs.Open("SELECT * FROM Typed WHERE T_ID = 2", CursorType::Keyset, LockType::Optimistic);
    rs.setValue("T_Int", 20);
    rs.Update();
    EXPECT_EQ(rs.value("T_Text").toString(), "stamped 20");
    saveRows(test.savesAfter);
    // the other recordset of this connection reads its row again when it moves onto it
    notes.MoveFirst();
    EXPECT_EQ(notes.value("Note_Text").toString(), "touched by 2");
  }
}

TEST_F(RecordsetSaveTest, ATriggersWriteToTheOtherTableOfAJoinedRowIsShown) {
  c->executeScript(
      "CREATE TABLE Parts (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, P_TypedID INTEGER, P_Status INTEGER);"
      "INSERT INTO Parts VALUES (1, 1, 0), (2, 2, 0);"
      "CREATE TRIGGER follow AFTER UPDATE OF P_Status ON Parts BEGIN "
      "  UPDATE Typed SET T_Int = NEW.P_Status WHERE T_ID = NEW.P_TypedID; END;");
  Recordset rs(c);
  rs.Open("SELECT Parts.*, Typed.T_Int FROM Parts, Typed WHERE Parts.P_TypedID = Typed.T_ID ORDER BY P_ID",
          CursorType::Keyset, LockType::Optimistic);
  rs.setValue("P_Status", 20);
  rs.Update();
  EXPECT_EQ(rs.value("T_Int").toInt(), 20);  // at once
  rs.MoveNext();
  rs.MovePrevious();
  EXPECT_EQ(rs.value("T_Int").toInt(), 20);  // and after moving away and back
}

TEST_F(RecordsetSaveTest, AColumnOfATablesSecondAppearanceIsReadAndWrittenThere) {
  c->executeScript(
      "CREATE TABLE Nodes (N_ID INTEGER PRIMARY KEY AUTOINCREMENT, N_Name TEXT, N_ParentID INTEGER);"
      "INSERT INTO Nodes VALUES (1, 'root', 0), (2, 'child', 1);");
  Recordset rs(c);
  rs.Open("SELECT Nodes.N_ID, Nodes.N_Name, P.N_Name AS ParentName FROM Nodes INNER JOIN Nodes AS P ON "
          "Nodes.N_ParentID = P.N_ID",
          CursorType::Keyset, LockType::Optimistic);
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.value("ParentName").toString(), "root");
  rs.setValue("ParentName", "renamed root");
  rs.Update();
  const auto name = [&](int id) { return c->scalar("SELECT N_Name FROM Nodes WHERE N_ID = ?", {id}).toString(); };
  EXPECT_EQ(name(1), "renamed root");
  EXPECT_EQ(name(2), "child");
  EXPECT_EQ(rs.value("N_Name").toString(), "child");
  EXPECT_EQ(rs.value("ParentName").toString(), "renamed root");
  // Another writer's change of the parent is read from the parent's row.
  db.connect()->Execute("UPDATE Nodes SET N_Name = 'root again' WHERE N_ID = 1");
  rs.MoveFirst();
  EXPECT_EQ(rs.value("ParentName").toString(), "root again");
  EXPECT_EQ(rs.value("N_Name").toString(), "child");
}

TEST_F(RecordsetSaveTest, ANewRowTheDatabaseDroppedIsNoRowOfTheRecordset) {
  c->executeScript("CREATE TRIGGER drop_new BEFORE INSERT ON Typed BEGIN SELECT RAISE(IGNORE); END;");
  Recordset rs(c);
  rs.Open("SELECT * FROM Typed ORDER BY T_ID", CursorType::Keyset, LockType::Optimistic);
  rs.AddNew();
  rs.setValue("T_Text", "dropped");
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { rs.Update(); }), DbError::NotAllowedInContext);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Typed").toInt(), 2);
  EXPECT_EQ(rs.RecordCount(), 2);
  rs.CancelUpdate();
}

TEST_F(RecordsetSaveTest, ATableJoinedWithItselfIsWrittenThroughItsOwnKey) {
  // The first column shows the key of the table's other appearance; the row written is the one of
  // the appearance named by the table's own name.
  Recordset rs(c);
  rs.Open("SELECT Neighbour.T_ID AS NextID, Typed.* FROM Typed AS Neighbour, Typed WHERE Neighbour.T_ID = "
          "Typed.T_ID + 1",
          CursorType::Keyset, LockType::Optimistic);
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.value("NextID").toInt(), 2);
  rs.setValue("T_Text", "written");
  rs.Update();
  EXPECT_EQ(stored("T_Text", 1).toString(), "written");
  EXPECT_EQ(stored("T_Text", 2).toString(), "two");
}

}  // namespace
}  // namespace platform::db

namespace platform::db {
namespace {

// Two results of one sample: rows of a join that share the sample's row.
class OwnSavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c->Execute("INSERT INTO Samples (Sam_ID, Sam_Status) VALUES (1, 0), (2, 0)");
    c->Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_Status) VALUES (10, 1, 0), (11, 1, 0), (12, 2, 0)");
  }
  testing::TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
};

TEST_F(OwnSavesTest, OtherRowsShowWhatASaveWroteIntoTheRowsTheyShare) {
  const QString join =
      "SELECT Results.*, Samples.* FROM Results, Samples WHERE Res_SamplesID = Sam_ID ORDER BY Res_ID";
  struct Case {
    const char* name;
    std::function<void(Recordset&)> betweenMoves;  // after saving row 10, before moving on
    int samStatus, resStatus;                         // what row 11 must show
  };
  const Case cases[] = {
      {"the save alone", [](Recordset&) {}, 7, 0},
      {"and a statement of the connection",
       [&](Recordset&) { c->Execute("UPDATE Results SET Res_Status = 3 WHERE Res_ID = 11"); }, 7, 3},
      {"and another recordset's save",
       [&](Recordset&) {
         Recordset second(c);
         second.Open("SELECT * FROM Results WHERE Res_ID = 11", CursorType::Keyset, LockType::Optimistic);
         second.setValue("Res_Status", 4);
         second.Update();
       },
       7, 4},
      {"and a rollback inside a transaction",
       [&](Recordset& rs) {
         c->BeginTrans();
         c->Execute("UPDATE Results SET Res_Status = 9 WHERE Res_ID = 11");
         rs.value("Res_Status");
         c->RollbackTrans();
       },
       7, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    c->Execute("UPDATE Samples SET Sam_Status = 0");
    c->Execute("UPDATE Results SET Res_Status = 0");
    Recordset rs(c);
    rs.Open(join, CursorType::Keyset, LockType::Optimistic);
    rs.setValue("Sam_Status", 7);
    rs.Update();
    test.betweenMoves(rs);
    rs.MoveNext();
    EXPECT_EQ(rs.value("Res_ID").toInt(), 11);
    EXPECT_EQ(rs.value("Sam_Status").toInt(), test.samStatus);
    EXPECT_EQ(rs.value("Res_Status").toInt(), test.resStatus);
    rs.MoveNext();
    EXPECT_EQ(rs.value("Sam_Status").toInt(), 0);  // another sample's row
  }
}

}  // namespace
}  // namespace platform::db
