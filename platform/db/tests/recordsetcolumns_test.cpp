// Columns an open leaves out until they are asked for, and query plans kept per text: what a
// recordset shows and saves must be what a recordset that copied everything would show and save.
#include "platform/db/recordset.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"
#include "platform/db/tests/statementcounter.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <functional>

#include <QRegularExpression>
#include <algorithm>

namespace platform::db {
namespace {

using platform::testing::caughtErrorNumber;
using testing::StatementCounter;
using testing::TestDatabase;

const QString kResultJoin =
    "SELECT Samples.*, Results.* FROM Results, Samples WHERE Results.Res_SamplesID = Samples.Sam_ID ORDER BY Res_ID";

class RecordsetColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 3; ++i) {
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_Status, Sam_AccessionNum) VALUES (?, ?, ?)",
                 {i, i * 2, QString("ACC%1").arg(i)});
      c->Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_Status, Res_CalcAnswer) VALUES (?, ?, 5, ?)",
                 {i * 10, i, i * 1.5});
    }
  }
  // Opens the query once reading only the accession number, so that later opens copy only that.
  void teachReadingOnlyTheAccession(const QString& sql) {
    Recordset first(c);
    first.Open(sql, CursorType::Keyset, LockType::Optimistic);
    for (; !first.IsEOF(); first.MoveNext()) first.value("Sam_AccessionNum");
  }
  TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
  std::shared_ptr<Connection> other = db.connect();
};

TEST_F(RecordsetColumnsTest, AColumnNoWalkReadBeforeShowsWhatTheRowHolds) {
  teachReadingOnlyTheAccession(kResultJoin);
  Recordset rs(c);
  rs.Open(kResultJoin, CursorType::Keyset, LockType::Optimistic);
  rs.MoveLast();
  int row = 3;
  for (; !rs.IsBOF(); rs.MovePrevious(), --row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rs.value("Sam_Status").toInt(), row * 2);
    EXPECT_DOUBLE_EQ(rs.value("Res_CalcAnswer").toDouble(), row * 1.5);
    EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), QString("ACC%1").arg(row));
    EXPECT_EQ(rs.value("Res_ID").toInt(), row * 10);
  }
  EXPECT_EQ(row, 0);
  // Found by a column not read before too.
  rs.MoveFirst();
  EXPECT_TRUE(rs.Find("Sam_Status = 4"));
  EXPECT_EQ(rs.value("Res_ID").toInt(), 20);
}

TEST_F(RecordsetColumnsTest, ASaveChecksTheValueTheRowHeldWhenTheCallerBeganToChangeIt) {
  teachReadingOnlyTheAccession(kResultJoin);
  Recordset rs(c);
  rs.Open(kResultJoin, CursorType::Keyset, LockType::Optimistic);
  rs.setValue("Sam_Status", 7);  // never read before: read now, as the save's reference
  other->Execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = 1");
  EXPECT_EQ(caughtErrorNumber([&] { rs.Update(); }), DbError::RowNotFound);
  rs.CancelUpdate();
  EXPECT_EQ(other->scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = 1").toInt(), 20);

  rs.setValue("Res_Status", 9);
  rs.Update();
  EXPECT_EQ(other->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 10").toInt(), 9);
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 20);
}

TEST_F(RecordsetColumnsTest, ARowGoneBeforeItsColumnWasReadIsADeletedRow) {
  teachReadingOnlyTheAccession(kResultJoin);
  Recordset rs(c);
  rs.Open(kResultJoin, CursorType::Keyset, LockType::Optimistic);
  other->Execute("DELETE FROM Results WHERE Res_ID = 10");
  EXPECT_EQ(caughtErrorNumber([&] { rs.value("Res_Status"); }), DbError::DeletedRow);
  rs.MoveNext();
  EXPECT_EQ(rs.value("Res_Status").toInt(), 5);
  EXPECT_EQ(rs.RecordCount(), 2);
}

TEST_F(RecordsetColumnsTest, TheOuterSideOfALeftJoinWithoutARowReadsNull) {
  const QString sql =
      "SELECT Samples.*, Results.* FROM Samples LEFT JOIN Results ON Results.Res_SamplesID = Samples.Sam_ID "
      "ORDER BY Sam_ID";
  c->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (4, 'ACC4')");
  teachReadingOnlyTheAccession(sql);
  Recordset rs(c);
  rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
  rs.MoveLast();
  EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), "ACC4");
  EXPECT_TRUE(VariantConvert::isNull(rs.value("Res_Status")));
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 0);
}

TEST_F(RecordsetColumnsTest, AStaticCursorKeepsWhatItReadWhateverWasAskedBefore) {
  const QString sql = "SELECT * FROM Samples ORDER BY Sam_ID";
  teachReadingOnlyTheAccession(sql);
  Recordset rs(c);
  rs.Open(sql, CursorType::Static, LockType::Optimistic);
  other->Execute("UPDATE Samples SET Sam_Status = 99");
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 2);
}

TEST_F(RecordsetColumnsTest, ASchemaChangedByAnotherConnectionIsSeenByTheNextOpen) {
  const QString sql = "SELECT * FROM Kits";
  c->Execute("INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (1, 11)");
  Recordset rs(c);
  rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
  EXPECT_EQ(rs.fieldCount(), 3);
  other->executeScript("ALTER TABLE Kits ADD COLUMN Kits_Note TEXT DEFAULT 'new'");
  rs.Requery();
  ASSERT_EQ(rs.fieldCount(), 4);
  EXPECT_EQ(rs.value("Kits_Note").toString(), "new");
  rs.setValue("Kits_Note", "mine");
  rs.Update();
  EXPECT_EQ(other->scalar("SELECT Kits_Note FROM Kits").toString(), "mine");
}

TEST_F(RecordsetColumnsTest, ASchemaChangedInOrBetweenOurTransactionsIsSeenByTheNextOpen) {
  // A static cursor runs the whole text: its columns are checked against the plan unless the schema
  // version is known unchanged.
  const QString sql = "SELECT * FROM Kits";
  c->Execute("INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (1, 11)");
  struct Case {
    const char* how;
    std::function<void()> change;
    const char* column;
  };
  const Case cases[] = {
      {"a statement of ours inside the transaction", [&] { c->Execute("ALTER TABLE Kits ADD COLUMN Kits_Mine TEXT DEFAULT 'mine'"); },
       "Kits_Mine"},
      {"a rename of ours inside it", [&] { c->Execute("ALTER TABLE Kits RENAME COLUMN Kits_Mine TO Kits_Renamed"); },
       "Kits_Renamed"},
      {"another connection between our transactions", [&] {
         c->CommitTrans();
         other->Execute("ALTER TABLE Kits ADD COLUMN Kits_Theirs TEXT DEFAULT 'theirs'");
         c->BeginTrans();
       }, "Kits_Theirs"},
  };
  c->BeginTrans();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.how);
    Recordset before(c);
    before.Open(sql, CursorType::Static);
    const int columns = before.fieldCount();
    test.change();
    Recordset after(c);
    after.Open(sql, CursorType::Static);
    EXPECT_EQ(after.fieldCount(), test.column == QString("Kits_Renamed") ? columns : columns + 1);
    EXPECT_GE(after.fieldIndex(test.column), 0);
  }
  c->CommitTrans();
}

// Every field of every row, in the order the recordset walks them.
std::vector<QVariantList> everyRow(Recordset& rs) {
  std::vector<QVariantList> rows;
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
    QVariantList row;
    for (int column = 0; column < rs.fieldCount(); ++column) row << rs.value(column);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(RecordsetColumnsTest, AnOpenReadingOnlyTheColumnsWalksReadShowsWhatAFullReadShows) {
  c->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (4, 'ACC4')");
  const struct {
    const char* sql;
    QVariantList parameters;
  } cases[] = {
      {"SELECT Samples.*, Results.* FROM Results, Samples WHERE Results.Res_SamplesID = Samples.Sam_ID", {}},
      {"SELECT * FROM Samples LEFT JOIN Results ON Results.Res_SamplesID = Samples.Sam_ID WHERE Sam_ID >= ?", {2}},
      {"SELECT b.*, a.* FROM Samples a, Samples b WHERE b.Sam_ID = a.Sam_ID + 1", {}},
      {"SELECT Results.* FROM Results WHERE Res_Status = :Status", {5}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.sql);
    Recordset full(c);
    full.Open(test.sql, CursorType::Static, LockType::ReadOnly, test.parameters);
    std::vector<QVariantList> expected = everyRow(full);
    for (int open = 0; open < 3; ++open) {  // learning, then reading only what was read
      Recordset rs(c);
      rs.Open(test.sql, CursorType::Keyset, LockType::Optimistic, test.parameters);
      if (open < 2) {
        for (; !rs.IsEOF(); rs.MoveNext()) rs.value(rs.fieldCount() - 1);
        continue;
      }
      std::vector<QVariantList> rows = everyRow(rs);
      const auto byText = [](const QVariantList& a, const QVariantList& b) {
        return QVariant(a).toStringList() < QVariant(b).toStringList();
      };
      std::sort(rows.begin(), rows.end(), byText);
      std::sort(expected.begin(), expected.end(), byText);
      EXPECT_EQ(rows, expected);
      ASSERT_FALSE(rows.empty());
    }
  }
}

TEST_F(RecordsetColumnsTest, ANewConnectionToTheFileStartsFromTheColumnsWalksReadAndStillReadsTheOthers) {
  // Without an ORDER BY, so that an open may read only some columns.
  const QString sql = "SELECT Samples.*, Results.* FROM Results, Samples WHERE Results.Res_SamplesID = Samples.Sam_ID";
  teachReadingOnlyTheAccession(sql);
  TestDatabase elsewhere;  // another file, the same tables
  elsewhere.main()->Execute("INSERT INTO Samples (Sam_ID, Sam_Status, Sam_AccessionNum) VALUES (1, 2, 'OTHER1')");
  elsewhere.main()->Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_CalcAnswer) VALUES (10, 1, 1.5)");
  const struct {
    const char* name;
    std::shared_ptr<Connection> connection;
    bool narrowed;  // the first open reads only the accession and the keys
    const char* firstAccession;
  } cases[] = {
      {"a new connection to the same file", db.connect(), true, "ACC1"},
      {"a connection to another file", elsewhere.connect(), false, "OTHER1"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const StatementCounter counter(*test.connection);
    Recordset rs(test.connection);
    rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
    const QStringList rowReads = counter.texts.filter(QRegularExpression("^SELECT .* FROM Results, Samples"));
    ASSERT_EQ(rowReads.size(), 1) << rowReads.join(" / ").toStdString();
    EXPECT_EQ(rowReads.front().contains("Sam_AccessionNum") && !rowReads.front().contains("*"), test.narrowed)
        << rowReads.front().toStdString();
    // Columns nobody read before are read when asked, row by row.
    EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), test.firstAccession);
    EXPECT_EQ(rs.value("Sam_Status").toInt(), 2);
    EXPECT_DOUBLE_EQ(rs.value("Res_CalcAnswer").toDouble(), 1.5);
  }
  // What the new connection read is learnt for the file too: a third connection copies it at once.
  const auto third = db.connect();
  const StatementCounter counter(*third);
  Recordset rs(third);
  rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
  const QStringList rowReads = counter.texts.filter(QRegularExpression("^SELECT .* FROM Results, Samples"));
  ASSERT_EQ(rowReads.size(), 1);
  EXPECT_TRUE(rowReads.front().contains("Sam_Status") && rowReads.front().contains("Res_CalcAnswer"))
      << rowReads.front().toStdString();
  int row = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    ++row;
    SCOPED_TRACE(row);
    EXPECT_EQ(rs.value("Sam_Status").toInt(), row * 2);
    EXPECT_EQ(rs.value("Res_ID").toInt(), row * 10);
  }
  EXPECT_EQ(row, 3);
}

TEST_F(RecordsetColumnsTest, TypedReadsGiveWhatValueGivesOrLeaveTheColumnToIt) {
  const QString sql = "SELECT Samples.*, Results.* FROM Results, Samples WHERE Results.Res_SamplesID = Samples.Sam_ID";
  teachReadingOnlyTheAccession(sql);
  Recordset rs(c);
  rs.Open(sql, CursorType::Keyset, LockType::Optimistic);  // copies the accession only
  const auto typed = [&](const char* column) {
    bool null = false;
    double number = 0;
    QString text;
    const int index = rs.fieldIndex(column);
    const bool isNumber = rs.numberValue(index, null, number);
    // The current row taken once for many columns answers the same.
    bool rowNull = false;
    double rowNumber = 0;
    const Recordset::PlainRow row = rs.plainRow();
    EXPECT_EQ(row && row.number(index, rowNull, rowNumber), isNumber) << column;
    if (isNumber) {
      EXPECT_EQ(QString("%1 %2").arg(rowNull).arg(rowNumber), QString("%1 %2").arg(null).arg(number)) << column;
      return null ? QString("null") : QString("number %1").arg(number);
    }
    if (rs.textValue(index, text)) return "text " + text;
    return QString("ask value()");
  };
  EXPECT_EQ(typed("Sam_AccessionNum"), "text ACC1");
  EXPECT_EQ(typed("Res_CalcAnswer"), "ask value()") << "not read by this open yet";
  EXPECT_DOUBLE_EQ(rs.value("Res_CalcAnswer").toDouble(), 1.5);
  EXPECT_EQ(typed("Res_CalcAnswer"), "number 1.5");
  EXPECT_EQ(typed("Sam_Status"), "number 2");
  c->Execute("UPDATE Samples SET Sam_AccessionNum = NULL WHERE Sam_ID = 2");
  rs.MoveNext();
  EXPECT_EQ(typed("Sam_AccessionNum"), "null") << "read again after the change";
  rs.setValue("Sam_AccessionNum", "EDITED");
  EXPECT_EQ(typed("Sam_AccessionNum"), "ask value()") << "a change is pending";
  EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), "EDITED");
  rs.CancelUpdate();
  rs.MoveNext();
  EXPECT_EQ(typed("Sam_AccessionNum"), "text ACC3");
}

TEST_F(RecordsetColumnsTest, AnOrderByColumnNumberKeepsItsOrderWhenOnlySomeColumnsAreRead) {
  c->Execute("UPDATE Samples SET Sam_Status = 100 WHERE Sam_ID = 2");
  const QString sql = "SELECT * FROM Samples ORDER BY 3 DESC";  // Sam_Status
  for (int open = 0; open < 3; ++open) {
    SCOPED_TRACE(open);
    Recordset rs(c);
    rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
    QStringList accessions;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      accessions << rs.value("Sam_AccessionNum").toString();
      rs.value("Sam_Type");
      rs.value("Sam_ID");
    }
    EXPECT_EQ(accessions, QStringList({"ACC2", "ACC3", "ACC1"}));
  }
}

TEST_F(RecordsetColumnsTest, RowsComeInTheSameOrderWhenOnlySomeColumnsAreRead) {
  // An index holding every column read would let the engine walk it instead of the table, in its order.
  c->executeScript("CREATE INDEX Samples_Accession ON Samples (Sam_AccessionNum)");
  c->Execute("UPDATE Samples SET Sam_AccessionNum = 'ACC' || (10 - Sam_ID)");
  const QString sql = "SELECT * FROM Samples";
  for (int open = 0; open < 3; ++open) {
    SCOPED_TRACE(open);
    Recordset rs(c);
    rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
    QStringList accessions;
    for (; !rs.IsEOF(); rs.MoveNext()) accessions << rs.value("Sam_AccessionNum").toString();
    EXPECT_EQ(accessions, QStringList({"ACC9", "ACC8", "ACC7"}));
  }
}

TEST_F(RecordsetColumnsTest, AnExpressionShowingATablesKeyIsNotTakenForTheRowsKey) {
  // Sample 4 holds what sample 1 holds (and its accession): a save of either must write that one only.
  c->Execute("INSERT INTO Samples (Sam_ID, Sam_Status, Sam_AccessionNum) VALUES (4, 2, 'ACC1')");
  struct Case {
    const char* sql;
    const char* table;
    const char* key;
    const char* status;
    int row, other;
  };
  const Case cases[] = {
      {"SELECT R.*, (SELECT Res_ID FROM Results ORDER BY Res_ID DESC LIMIT 1) AS LastId FROM Results R", "Results",
       "Res_ID", "Res_Status", 10, 30},
      {"SELECT S.*, (SELECT S2.Sam_ID FROM Samples S2 WHERE S2.Sam_AccessionNum = S.Sam_AccessionNum "
       "ORDER BY S2.Sam_ID DESC LIMIT 1) AS Twin FROM Samples S",
       "Samples", "Sam_ID", "Sam_Status", 1, 4},
      {"SELECT Res_ID, Res_Status, (SELECT Res_ID FROM Results WHERE Res_ID > 20) AS LastId FROM Results", "Results", "Res_ID",
       "Res_Status", 10, 30},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sql);
    const QString check = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(test.status, test.table, test.key);
    const int before = other->scalar(check, {test.other}).toInt();
    Recordset rs(c);
    rs.Open(test.sql, CursorType::Keyset, LockType::Optimistic);
    ASSERT_EQ(rs.value(test.key).toInt(), test.row);
    EXPECT_EQ(rs.value(rs.fieldCount() - 1).toInt(), test.other);
    rs.setValue(test.status, 9);
    rs.Update();
    EXPECT_EQ(other->scalar(check, {test.row}).toInt(), 9);
    EXPECT_EQ(other->scalar(check, {test.other}).toInt(), before);
  }
}

TEST_F(RecordsetColumnsTest, ALimitWithoutOrderGivesTheSameRowsWhenOnlySomeColumnsAreRead) {
  // An index holding every column read would be walked instead of the table: other rows within a limit.
  c->executeScript("CREATE INDEX Samples_Accession ON Samples (Sam_AccessionNum)");
  c->Execute("UPDATE Samples SET Sam_AccessionNum = 'ACC' || (10 - Sam_ID)");
  struct Case {
    const char* sql;
    QStringList accessions;
  };
  const Case cases[] = {
      {"SELECT * FROM Samples LIMIT 2", {"ACC9", "ACC8"}},
      {"SELECT * FROM Samples LIMIT 2 OFFSET 1", {"ACC8", "ACC7"}},
  };
  for (const Case& test : cases) {
    for (int open = 0; open < 3; ++open) {
      SCOPED_TRACE(QStringLiteral("%1, open %2").arg(test.sql).arg(open).toStdString());
      Recordset rs(c);
      rs.Open(test.sql, CursorType::Keyset, LockType::Optimistic);
      QStringList accessions;
      for (; !rs.IsEOF(); rs.MoveNext()) accessions << rs.value("Sam_AccessionNum").toString();
      EXPECT_EQ(accessions, test.accessions);
    }
  }
}

TEST_F(RecordsetColumnsTest, AColumnRenamedByAnotherConnectionIsSeenOnceOpensReadOnlySomeColumns) {
  // Renamed before the narrower statement was first prepared, and after it ran once.
  for (bool narrowedOpenRan : {false, true}) {
    SCOPED_TRACE(narrowedOpenRan);
    TestDatabase fresh;
    const auto main = fresh.main();
    main->Execute("INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (1, 'ACC1')");
    const QString sql = "SELECT * FROM Samples";
    for (int open = 0; open < (narrowedOpenRan ? 2 : 1); ++open) {
      Recordset rs(main);
      rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
      EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), "ACC1");
    }
    fresh.connect()->executeScript("ALTER TABLE Samples RENAME COLUMN Sam_AccessionNum TO Sam_Accession");
    for (int open = 0; open < 2; ++open) {
      SCOPED_TRACE(open);
      Recordset rs(main);
      rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
      EXPECT_EQ(rs.value("Sam_Accession").toString(), "ACC1");
    }
  }
}

TEST_F(RecordsetColumnsTest, AValueBoundToLikeIsNoSchemaChange) {
  // The engine prepares a statement again for each value bound to LIKE on an indexed column; the walks
  // read a column the index does not hold, so the narrower statement goes through the table as well.
  c->executeScript("CREATE INDEX Samples_Accession ON Samples (Sam_AccessionNum)");
  const QString sql = "SELECT * FROM Samples WHERE Sam_AccessionNum LIKE ?";
  struct Case {
    const char* pattern;
    QList<int> statuses;
  };
  const Case cases[] = {{"ACC%", {2, 4, 6}}, {"ACC1", {2}}, {"acc2", {4}}, {"ACC_", {2, 4, 6}}, {"%3", {6}}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.pattern);
    const bool learning = &test == &cases[0];
    const StatementCounter counter(*c);
    Recordset rs(c);
    rs.Open(sql, CursorType::Keyset, LockType::Optimistic, {QString(test.pattern)});
    if (!learning) {
      EXPECT_EQ(counter.texts.filter(QRegularExpression("^SELECT \\*")).join(" / ").toStdString(), "")
          << "the plan was worked out anew";
    }
    QList<int> statuses;
    for (; !rs.IsEOF(); rs.MoveNext()) statuses << rs.value("Sam_Status").toInt();
    EXPECT_EQ(statuses, test.statuses);
  }
}

TEST_F(RecordsetColumnsTest, ANameFindsTheFirstColumnOfThatNameWhateverItsCase) {
  Recordset rs(c);
  rs.Open("SELECT s.Sam_ID AS Code, s.Sam_Status AS CODE, s.Sam_AccessionNum, Samples.Sam_Status FROM Samples s, "
          "Samples WHERE s.Sam_ID = Samples.Sam_ID",
          CursorType::Keyset, LockType::Optimistic);
  // "Table.Column" names a column by its origin: the table's name or the name the query gives it.
  const struct {
    const char* name;
    int column;
  } cases[] = {{"Code", 0},           {"CODE", 0},          {"code", 0},
               {"Sam_AccessionNum", 2}, {"SAM_ACCESSIONNUM", 2}, {"Sam_Status", 3},
               {"sam_status", 3},      {"s.Sam_Status", 1},  {"S.SAM_STATUS", 1},
               {"Samples.Sam_Status", 1}, {"SAMPLES.sam_status", 1}, {"s.Sam_ID", 0},
               {"Samples.Sam_AccessionNum", 2}, {"Sam_ID", -1}, {"Nothing", -1}, {"", -1}};
  for (int round = 0; round < 2; ++round) {  // the second time from what the first asked
    for (const auto& test : cases) {
      SCOPED_TRACE(test.name);
      EXPECT_EQ(rs.fieldIndex(test.name), test.column);
    }
  }
}

TEST_F(RecordsetColumnsTest, AColumnFirstReadWhenOnlySomeWereCopiedIsCopiedByTheNextOpensOfTheSamePlan) {
  const QString sql = "SELECT * FROM Samples";
  teachReadingOnlyTheAccession(sql);
  {
    Recordset narrowed(c);
    narrowed.Open(sql, CursorType::Keyset, LockType::Optimistic);
    for (; !narrowed.IsEOF(); narrowed.MoveNext()) narrowed.value("Sam_Status");
  }
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    const StatementCounter counter(*c);
    Recordset rs(c);
    rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
    QStringList read;
    for (; !rs.IsEOF(); rs.MoveNext())
      read << rs.value("Sam_AccessionNum").toString() + "/" + rs.value("Sam_Status").toString();
    EXPECT_EQ(read.join(" "), "ACC1/2 ACC2/4 ACC3/6");
    // Worked out anew, the plan would read the table's facts again.
    EXPECT_EQ(counter.texts.filter(QRegularExpression("^SELECT \\*|pragma_table")).join(" / ").toStdString(), "")
        << "the plan was worked out anew";
    EXPECT_EQ(counter.texts.filter("WHERE rowid = ").join(" / ").toStdString(), "") << "a column was not copied";
  }
}

TEST_F(RecordsetColumnsTest, ASchemaChangedByAnotherConnectionIsSeenOnceOpensReadOnlySomeColumns) {
  const QString sql = "SELECT * FROM Kits";
  c->Execute("INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (1, 11)");
  for (bool openedSinceLearning : {false, true}) {
    SCOPED_TRACE(openedSinceLearning);
    c->clearSchemaCache();
    for (int open = 0; open < (openedSinceLearning ? 3 : 2); ++open) {
      Recordset learn(c);
      learn.Open(sql, CursorType::Keyset, LockType::Optimistic);
      learn.value("Kits_LotNum");
      EXPECT_EQ(learn.fieldCount(), openedSinceLearning ? 4 : 3);
    }
    other->executeScript(openedSinceLearning ? "ALTER TABLE Kits ADD COLUMN Kits_Other INTEGER DEFAULT 7"
                                             : "ALTER TABLE Kits ADD COLUMN Kits_Note TEXT DEFAULT 'new'");
    Recordset rs(c);
    rs.Open(sql, CursorType::Keyset, LockType::Optimistic);
    ASSERT_EQ(rs.fieldCount(), openedSinceLearning ? 5 : 4);
    EXPECT_EQ(rs.value("Kits_LotNum").toInt(), 11);
    EXPECT_EQ(rs.value("Kits_Note").toString(), "new");
  }
}

}  // namespace
}  // namespace platform::db

namespace platform::db {
namespace {

// Three samples with a result each (statuses 2, 4, 6; answers 1.5, 3.0, 4.5), and the join the first-open
// tests walk over them.
const char* const kFirstOpenJoin =
    "SELECT Samples.*, Results.* FROM Results, Samples WHERE Results.Res_SamplesID = Samples.Sam_ID";

void fillThreeSamplesWithAResultEach(Connection& main) {
  for (int i = 1; i <= 3; ++i) {
    main.Execute("INSERT INTO Samples (Sam_ID, Sam_Status, Sam_AccessionNum) VALUES (?, ?, ?)",
                 {i, i * 2, QString("ACC%1").arg(i)});
    main.Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_Status, Res_CalcAnswer) VALUES (?, ?, 5, ?)",
                 {i * 10, i, i * 1.5});
  }
}

// The first open of a text on a file that no walk taught anything reads the keys alone (a writable
// one then reads the row it stands on whole, by key: its save checks what that row held); the columns
// the walk reads on its first row are filled in for every row at its first move on, in one read of the
// query, while nothing changed since the open. A change by another connection in between leaves each
// row to be read by key, as always: the walk shows what the rows hold when it comes to them.
TEST_F(RecordsetColumnsTest, AFirstOpenReadsTheKeysAloneAndFillsWhatTheFirstRowReadForEveryRow) {
  const QString join = kFirstOpenJoin;
  struct Case {
    const char* name;
    const char* change;  // run by another connection between the open and the walk; "" for none
    QList<int> statuses;
    QList<double> answers;
    bool filled;  // the rows after the first come from one read of the query, none by key
  };
  const Case cases[] = {
      {"nothing changed", "", {2, 4, 6}, {1.5, 3.0, 4.5}, true},
      {"a value changed", "UPDATE Samples SET Sam_Status = 40 WHERE Sam_ID = 2", {2, 40, 6}, {1.5, 3.0, 4.5}, false},
      {"a row deleted", "DELETE FROM Results WHERE Res_ID = 20", {2, 6}, {1.5, 4.5}, false},
  };
  for (const LockType lock : {LockType::ReadOnly, LockType::Optimistic})
  for (const Case& test : cases) {
    const bool writable = lock != LockType::ReadOnly;
    SCOPED_TRACE(QString("%1, %2").arg(test.name, writable ? "writable" : "read-only").toStdString());
    TestDatabase fresh;  // a file no walk has taught anything
    const auto main = fresh.main();
    fillThreeSamplesWithAResultEach(*main);
    Recordset rs(main);
    {
      const StatementCounter opening(*main);
      rs.Open(join, CursorType::Keyset, lock);
      // The query itself names no column: the only reads of one are by key, of the first row's tables
      // when writable.
      const QStringList named = opening.texts.filter("Sam_Status");
      EXPECT_EQ(named.size(), writable ? 1 : 0) << opening.texts.join(" / ").toStdString();
      EXPECT_EQ(named.filter("rowid = ?1").size(), named.size()) << opening.texts.join(" / ").toStdString();
    }
    if (*test.change) fresh.connect()->Execute(QString::fromLatin1(test.change));
    const StatementCounter walking(*main);
    QList<int> statuses;
    QList<double> answers;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      statuses << rs.value("Sam_Status").toInt();
      answers << rs.value("Res_CalcAnswer").toDouble();
    }
    EXPECT_EQ(statuses, test.statuses);
    EXPECT_EQ(answers, test.answers);
    const qsizetype byKey = walking.texts.filter("rowid = ?1").size();
    // The first row's two columns are read by key either way: by the walk, or whole by a writable open.
    if (test.filled)
      EXPECT_EQ(byKey, writable ? 0 : 2) << walking.texts.join(" / ").toStdString();
    else
      EXPECT_GT(byKey, 2) << walking.texts.join(" / ").toStdString();
  }
}

// Between a first open and its first move another connection puts a new row where one of the open's
// rows was (the same rowid, another declared key): the query run again for the learnt columns finds
// the same keys, yet the rows are those of the open's moment: the one gone is passed over and the new
// one is no row of the recordset.
TEST_F(RecordsetColumnsTest, AFirstOpenShowsTheRowsOfItsMomentWhenAnotherWriterReplacesOneBeforeTheFirstMove) {
  for (const LockType lock : {LockType::ReadOnly, LockType::Optimistic}) {
    SCOPED_TRACE(lock == LockType::ReadOnly ? "read-only" : "writable");
    TestDatabase fresh;  // a file no walk has taught anything
    const auto main = fresh.main();
    main->executeScript(
        "CREATE TABLE Named (N_Name TEXT PRIMARY KEY, N_Value INTEGER);"
        "INSERT INTO Named (rowid, N_Name, N_Value) VALUES (1, 'A', 1), (2, 'B', 2), (3, 'C', 3);");
    Recordset rs(main);
    const StatementCounter counter(*main);
    rs.Open("SELECT * FROM Named WHERE N_Value > 0", CursorType::Keyset, lock);
    EXPECT_EQ(rs.value("N_Value").toInt(), 1);
    fresh.connect()->executeScript(
        "DELETE FROM Named WHERE N_Name = 'C'; INSERT INTO Named (rowid, N_Name, N_Value) VALUES (3, 'D', 4);");
    QStringList names;
    QList<int> values;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      names << rs.value("N_Name").toString();
      values << rs.value("N_Value").toInt();
    }
    EXPECT_EQ(names, QStringList({"A", "B"}));
    EXPECT_EQ(values, QList<int>({1, 2}));
    EXPECT_EQ(rs.RecordCount(), 2);
    // The open read the keys alone and the query ran again for the learnt columns.
    EXPECT_EQ(counter.texts.filter("N_Value > 0").size(), 2) << counter.texts.join(" / ").toStdString();
  }
}

}  // namespace
}  // namespace platform::db

namespace platform::db {
namespace {

// The same first read-only open walked from its end, searched, and read twice on one row while another
// connection changes it: what each row shows is what it holds when the walk comes to it, and a row
// stood on shows the same value until the recordset moves.
TEST_F(RecordsetColumnsTest, AFirstReadOnlyOpenWalkedBackwardsOrSearchedShowsWhatTheRowsHold) {
  const QString join = kFirstOpenJoin;
  {
    SCOPED_TRACE("backwards");
    TestDatabase fresh;
    fillThreeSamplesWithAResultEach(*fresh.main());
    Recordset rs(fresh.main());
    rs.Open(join, CursorType::Keyset, LockType::ReadOnly);
    EXPECT_EQ(rs.value("Sam_Status").toInt(), 2);
    QList<int> statuses;
    for (rs.MoveLast(); !rs.IsBOF(); rs.MovePrevious()) statuses << rs.value("Sam_Status").toInt();
    EXPECT_EQ(statuses, (QList<int>{6, 4, 2}));
  }
  {
    SCOPED_TRACE("searched");
    TestDatabase fresh;
    fillThreeSamplesWithAResultEach(*fresh.main());
    Recordset rs(fresh.main());
    rs.Open(join, CursorType::Keyset, LockType::ReadOnly);
    ASSERT_TRUE(rs.FindFirst("Sam_AccessionNum = 'ACC3'"));
    EXPECT_DOUBLE_EQ(rs.value("Res_CalcAnswer").toDouble(), 4.5);
    EXPECT_FALSE(rs.FindFirst("Sam_AccessionNum = 'ACC4'"));
  }
  {
    SCOPED_TRACE("changed while stood on");
    TestDatabase fresh;
    fillThreeSamplesWithAResultEach(*fresh.main());
    Recordset rs(fresh.main());
    rs.Open(join, CursorType::Keyset, LockType::ReadOnly);
    EXPECT_EQ(rs.value("Sam_Status").toInt(), 2);
    fresh.connect()->Execute("UPDATE Samples SET Sam_Status = 40 WHERE Sam_ID = 1");
    EXPECT_EQ(rs.value("Sam_Status").toInt(), 2);
    EXPECT_EQ(rs.value("Sam_AccessionNum").toString(), "ACC1");
    rs.MoveNext();
    rs.MovePrevious();
    EXPECT_EQ(rs.value("Sam_Status").toInt(), 40);
  }
}

}  // namespace
}  // namespace platform::db

namespace platform::db {
namespace {

// A first open whose query gives other rows when run again, with nothing changed in the file (a
// condition on a random number here, on the clock in a screen's filter): the one read that would
// fill the learnt columns finds other keys and is not taken; each row shows its own values, and a
// save reaches the row shown.
TEST_F(RecordsetColumnsTest, AFirstOpenWhoseQueryGivesOtherRowsWhenRunAgainShowsEachRowsOwnValues) {
  const char* const queries[] = {
      "SELECT * FROM Samples WHERE abs(random()) % 2 = 0",  // another number of rows
      "SELECT * FROM Samples WHERE Sam_ID IN (SELECT Sam_ID FROM Samples ORDER BY random() LIMIT 200)",  // as many
  };
  for (const char* query : queries)
  for (const LockType lock : {LockType::ReadOnly, LockType::Optimistic}) {
    SCOPED_TRACE(QString("%1, %2").arg(query, lock == LockType::ReadOnly ? "read-only" : "writable").toStdString());
    TestDatabase fresh;
    const auto main = fresh.main();
    main->BeginTrans();
    for (int i = 1; i <= 400; ++i)
      main->Execute("INSERT INTO Samples (Sam_ID, Sam_Status, Sam_AccessionNum) VALUES (?, ?, ?)",
                    {i, i * 2, QString("ACC%1").arg(i)});
    main->CommitTrans();
    Recordset rs(main);
    const StatementCounter counter(*main);
    rs.Open(query, CursorType::Keyset, lock);
    int rows = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++rows) {
      const int id = rs.value("Sam_ID").toInt();
      ASSERT_EQ(rs.value("Sam_AccessionNum").toString(), QString("ACC%1").arg(id)) << rows;
      ASSERT_EQ(rs.value("Sam_Status").toInt(), id * 2) << rows;
      // Saved on the move, it must reach this row (from the second row on: a save before the first
      // move leaves every row to be read by key).
      if (lock != LockType::ReadOnly && rows > 0) rs.setValue("Sam_Type", id);
    }
    EXPECT_GT(rows, 100);
    if (lock != LockType::ReadOnly) {
      EXPECT_EQ(main->scalar("SELECT count(*) FROM Samples WHERE Sam_Type <> 0").toInt(), rows - 1);
      EXPECT_EQ(main->scalar("SELECT count(*) FROM Samples WHERE Sam_Type <> 0 AND Sam_Type <> Sam_ID").toInt(), 0);
    }
    // The query ran twice (the keys, then the fill tried), and the rows after the first were read by key.
    EXPECT_EQ(counter.texts.filter("random()").size(), 2);
    EXPECT_GE(counter.texts.filter("rowid = ?1").size(), rows - 1);
  }
}

}  // namespace
}  // namespace platform::db

namespace platform::db {
namespace {

// A first writable open holds the row it stands on whole. Another connection's change shows when the
// walk comes back to the row (not while it stands on it), and a save then checks what it shows.
TEST_F(RecordsetColumnsTest, AFirstWritableOpenShowsAnotherWritersChangeWhenItComesBackAndSavesOverIt) {
  TestDatabase fresh;
  const auto main = fresh.main();
  for (int i = 1; i <= 3; ++i)
    main->Execute("INSERT INTO Samples (Sam_ID, Sam_Status, Sam_AccessionNum) VALUES (?, ?, ?)",
                  {i, i * 2, QString("ACC%1").arg(i)});
  Recordset rs(main);
  rs.Open("SELECT * FROM Samples", CursorType::Keyset, LockType::Optimistic);
  fresh.connect()->Execute("UPDATE Samples SET Sam_Status = 40, Sam_Type = 7 WHERE Sam_ID = 1");
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 2) << "as held since the open";
  rs.MoveNext();
  rs.MovePrevious();
  EXPECT_EQ(rs.value("Sam_Status").toInt(), 40);
  EXPECT_EQ(rs.value("Sam_Type").toInt(), 7);
  rs.setValue("Sam_Status", 41);
  rs.Update();
  EXPECT_EQ(main->scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = 1").toInt(), 41);
}

}  // namespace
}  // namespace platform::db
