// The toolbar's pending-work checks and clean-up on a fixture of pending, running and finished work.
#include "database/toolbarsupportarchive.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/storedquery.h"
#include "schema/testing/queryplansteps.h"
#include "schema/testing/samplelinktables.h"

#include <gtest/gtest.h>

#include <functional>

using namespace strongbox;
using platform::testing::caughtError;

namespace {

// A pending patient sample, a running control sample with an unfinished result, a running adjustor
// sample without a result, a finished verifier sample with a finished result, one unmatched LIS order
// and one matched.
struct Work {
  int32_t pending = 0, runningWithResult = 0, runningWithout = 0, finished = 0;
  int32_t unfinishedResult = 0, finishedResult = 0;

  explicit Work(testsupport::StrongboxTestDatabase& db) {
    pending = db.addSample(1, 0, 1, "PENDING");
    runningWithResult = db.addSample(2, 5, 2, "RUNNING");
    runningWithout = db.addSample(3, 7, 3, "STUCK");
    finished = db.addSample(4, 20, 4, "DONE");
    unfinishedResult = db.addResult(runningWithResult, 1, 3);
    finishedResult = db.addResult(finished, 1, 20);
    db.execute("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_ResultsID) VALUES ('ORDER-1', 0), ('ORDER-2', ?)",
               {finishedResult});
  }
};

class PendingWork : public ::testing::Test {
 protected:
  int count(const QString& table) { return db.scalar("SELECT COUNT(*) FROM " + table).toInt(); }
  int status(int32_t sample) { return db.scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?", {sample}).toInt(); }

  testsupport::StrongboxTestDatabase db;
  Work work{db};
};

}  // namespace

TEST_F(PendingWork, LISActiveFollowsTheConfigurationRow) {
  ToolbarSupportArchive toolbar;
  EXPECT_FALSE(toolbar.LISActive());  // the demo configuration has the LIS off
  db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = 2");
  EXPECT_TRUE(toolbar.LISActive());
  db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = NULL");
  const platform::Error e = caughtError([&] { toolbar.LISActive(); });
  EXPECT_EQ(e.number(), platform::RuntimeError::InvalidUseOfNull);
  EXPECT_TRUE(e.source().endsWith("|ToolbarSupportArchive::LISActive(ADOError)-" + e.description()));
  db.execute("DELETE FROM VarenluxConfiguration");
  EXPECT_FALSE(toolbar.LISActive());
}

TEST_F(PendingWork, ExistsForEachKind) {
  ToolbarSupportArchive toolbar;
  EXPECT_TRUE(toolbar.Exists(PENDING_SAMPLES));
  EXPECT_TRUE(toolbar.Exists(RESULTS_IN_PROGRESS));
  EXPECT_TRUE(toolbar.Exists(PENDING_LIS));
  db.execute("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_ResultsID) VALUES ('ORDER-3', NULL)");
  EXPECT_TRUE(toolbar.Exists(PENDING_LIS));  // one row or many
  db.execute("DELETE FROM Samples WHERE Sam_Status = 0");
  db.execute("DELETE FROM Results WHERE Res_Status < 20");
  db.execute("DELETE FROM LISTests WHERE LISTst_ResultsID = 0 OR LISTst_ResultsID IS NULL");
  EXPECT_FALSE(toolbar.Exists(PENDING_SAMPLES));
  EXPECT_FALSE(toolbar.Exists(RESULTS_IN_PROGRESS));
  EXPECT_FALSE(toolbar.Exists(PENDING_LIS));
}

TEST(PendingWorkCleanUp, DeleteEachKind) {
  const struct {
    enumRecords kind;
    int samplesLeft;
    int resultsLeft;
    int lisLeft;
    int patientLinksLeft;
    int adjustorLinksLeft;
    int controlLinksLeft;
  } cases[] = {
      // the pending sample and its link row go
      {PENDING_SAMPLES, 3, 2, 2, 0, 1, 1},
      // the unfinished result goes; then both running samples are without a result and go with their
      // link rows
      {RESULTS_IN_PROGRESS, 2, 1, 2, 1, 0, 0},
      // only the unmatched order goes; no orphan query runs
      {PENDING_LIS, 4, 2, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    testsupport::StrongboxTestDatabase db;
    const Work work(db);
    (void)work;
    ToolbarSupportArchive toolbar;
    toolbar.Delete(c.kind);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples").toInt(), c.samplesLeft);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Results").toInt(), c.resultsLeft);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM LISTests").toInt(), c.lisLeft);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PatientSamples").toInt(), c.patientLinksLeft);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM AdjustorSamples").toInt(), c.adjustorLinksLeft);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ControlLevelSamples").toInt(), c.controlLinksLeft);
    // Every kind, the LIS one too, ends with no sample still marked running: those kept are complete.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_Status = 20").toInt(), c.samplesLeft - (c.kind == PENDING_SAMPLES ? 0 : 1));
  }
}

TEST_F(PendingWork, KindsOutsideTheEnumerationAreRefusedAndChangeNothing) {
  ToolbarSupportArchive toolbar;
  for (int value : {0, 4}) {
    const auto kind = static_cast<enumRecords>(value);
    for (const auto& [procedure, call] :
         {std::pair<QString, std::function<void()>>{"Exists", [&] { toolbar.Exists(kind); }},
          std::pair<QString, std::function<void()>>{"Delete", [&] { toolbar.Delete(kind); }}}) {
      const platform::Error e = caughtError(call);
      EXPECT_EQ(e.number(), 445) << value;
      EXPECT_EQ(e.source(), "Strongbox|ToolbarSupportArchive::" + procedure + "(ADOError)-" + e.description());
    }
  }
  EXPECT_EQ(status(work.runningWithResult), 5);
  // A refused call leaves nothing open: the next one runs.
  EXPECT_TRUE(toolbar.Exists(PENDING_SAMPLES));
}

TEST_F(PendingWork, AFailedOrphanQueryUndoesTheWholeCallAndTheNextCallRuns) {
  db.execute("UPDATE StoredQueries SET SqlText = 'DELETE FROM NoSuchTable' WHERE Name = 'qryDeleteOrphanRecsAS'");
  ToolbarSupportArchive toolbar;
  const platform::Error e = caughtError([&] { toolbar.Delete(RESULTS_IN_PROGRESS); });
  EXPECT_NE(e.number(), 0);
  EXPECT_TRUE(e.source().endsWith("|ToolbarSupportArchive::Delete(ADOError)-" + e.description()))
      << e.source().toStdString();
  EXPECT_TRUE(e.description().contains("NoSuchTable")) << e.description().toStdString();
  EXPECT_EQ(count("Results"), 2);
  EXPECT_EQ(count("Samples"), 4);
  EXPECT_EQ(count("AdjustorSamples"), 1);
  EXPECT_EQ(status(work.runningWithout), 7);  // the status update comes only after the commit
  // Nothing was left open or locked: the next operations run.
  EXPECT_EQ(db.execute("UPDATE Samples SET Sam_CupNum = 30 WHERE Sam_ID = ?", {work.finished}), 1);
  toolbar.Delete(PENDING_LIS);
  EXPECT_EQ(count("LISTests"), 1);
  EXPECT_EQ(status(work.runningWithout), 20);
}

TEST_F(PendingWork, AMissingSettingFailsAtFirstUseNotAtCreation) {
  db.removeMainPathSetting();
  ToolbarSupportArchive toolbar;
  const platform::Error e = caughtError([&] { toolbar.Exists(PENDING_SAMPLES); });
  EXPECT_EQ(e.source(), "SQLite|ToolbarSupportArchive::Exists(ADOError)-" + e.description());
}

namespace {

using schema::testing::kSampleLinkTables;

// Link rows of every table around the samples of `Work`: kept ones (a finished sample, a key named
// before its sample was made, a sample deleted and made again) and every way a row comes to name no
// sample (its sample deleted by another program or given another key, a key never used, 0, NULL, a
// text, a row moved onto a missing key), besides the pending and running samples the clean-up deletes.
// Answers the key of the sample made again.
int32_t addLinksOfEveryKind(testsupport::StrongboxTestDatabase& db, const Work& work) {
  // Type 0: samples without a link row of their own.
  const int32_t deletedElsewhere = db.addSample(0, 20, 9, "GONE");
  const int32_t rekeyed = db.addSample(0, 20, 10, "REKEYED");
  const int32_t madeAgain = db.addSample(0, 20, 11, "AGAIN");
  for (const auto& [table, key, orphanQuery] : kSampleLinkTables) {
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(QLatin1String(table), QLatin1String(key));
    for (const QVariant& sample : {QVariant(work.finished), QVariant(work.pending), QVariant(work.runningWithout),
                                   QVariant(work.runningWithResult), QVariant(deletedElsewhere), QVariant(rekeyed),
                                   QVariant(madeAgain), QVariant(999999), QVariant(0), QVariant(), QVariant("x"),
                                   QVariant(777777), QVariant(work.finished)})
      db.execute(insert, {sample});
    db.execute(QStringLiteral("UPDATE %1 SET %2 = 888888 WHERE rowid = (SELECT MAX(rowid) FROM %1)")
                   .arg(QLatin1String(table), QLatin1String(key)));
  }
  db.execute("DELETE FROM Samples WHERE Sam_ID IN (?, ?)", {deletedElsewhere, madeAgain});
  db.execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status) VALUES (?, 1, 20), (777777, 1, 20)", {madeAgain});
  db.execute("UPDATE Samples SET Sam_ID = 555555 WHERE Sam_ID = ?", {rekeyed});
  return madeAgain;
}

// Every link row, table by table, in key order.
QList<QVariantList> linkRows(testsupport::StrongboxTestDatabase& db) {
  QList<QVariantList> rows;
  for (const auto& [table, key, orphanQuery] : kSampleLinkTables) {
    platform::db::Statement query(db.main().handle(), QStringLiteral("SELECT '%1', rowid, %2 FROM %1 ORDER BY rowid")
                                                          .arg(QLatin1String(table), QLatin1String(key)));
    while (query.step()) rows.append({query.value(0), query.value(1), query.value(2)});
  }
  return rows;
}

}  // namespace

TEST(PendingWorkCleanUp, DeletesTheSameLinkRowsAsAWalkOfEveryLinkRowAndSearchesOnlyTheKeysNoted) {
  for (const enumRecords kind : {PENDING_SAMPLES, RESULTS_IN_PROGRESS}) {
    SCOPED_TRACE(kind);
    // What is left when the orphan queries walk every link row, as they did before.
    QList<QVariantList> walked;
    int linksBefore = 0;
    {
      testsupport::StrongboxTestDatabase db;
      const Work work(db);
      addLinksOfEveryKind(db, work);
      linksBefore = linkRows(db).size();
      for (const auto& [table, key, orphanQuery] : kSampleLinkTables)
        ASSERT_EQ(db.execute(QStringLiteral("UPDATE StoredQueries SET SqlText = 'DELETE FROM %1 WHERE NOT EXISTS (SELECT 1 "
                                            "FROM Samples WHERE Samples.Sam_ID = %1.%2)' WHERE Name = ?")
                                 .arg(QLatin1String(table), QLatin1String(key)),
                             {QString::fromLatin1(orphanQuery)}),
                  1);
      ToolbarSupportArchive().Delete(kind);
      walked = linkRows(db);
    }
    testsupport::StrongboxTestDatabase db;
    const Work work(db);
    const int32_t madeAgain = addLinksOfEveryKind(db, work);
    ASSERT_GT(db.scalar("SELECT COUNT(*) FROM SampleLinksToCheck").toInt(), 0);
    for (const auto& [table, key, orphanQuery] : kSampleLinkTables) {
      const QString name = QString::fromLatin1(orphanQuery);
      const QStringList steps = schema::testing::queryPlanSteps(db.main(), platform::db::StoredQuery::sqlText(db.main(), name));
      // The record is read whole (it holds what is to be cleaned); the link table only searched by key.
      EXPECT_EQ(schema::testing::fullScans(steps), QStringList{"SCAN SampleLinksToCheck"})
          << name.toStdString() << ": " << steps.join("; ").toStdString();
      EXPECT_TRUE(steps.contains(QStringLiteral("SEARCH %1 USING COVERING INDEX %1_Sample (%2=?)")
                                     .arg(QLatin1String(table), QLatin1String(key))))
          << name.toStdString() << ": " << steps.join("; ").toStdString();
      EXPECT_FALSE(steps.join("; ").contains(QStringLiteral("SCAN %1").arg(QLatin1String(table))))
          << name.toStdString() << ": " << steps.join("; ").toStdString();
    }
    ToolbarSupportArchive().Delete(kind);
    EXPECT_EQ(linkRows(db), walked);
    // Of each table's rows, at least the eight that came to name no sample went, and the rows of a key
    // named before its sample was made and of a sample made again stayed.
    EXPECT_LE(walked.size(), linksBefore - 8 * 4);
    for (const auto& [table, key, orphanQuery] : kSampleLinkTables) {
      SCOPED_TRACE(table);
      EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NOT EXISTS (SELECT 1 FROM Samples WHERE Sam_ID = %2)")
                              .arg(QLatin1String(table), QLatin1String(key))).toInt(), 0);
      EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (777777, ?)").arg(QLatin1String(table), QLatin1String(key)),
                          {madeAgain}).toInt(), 2);
    }
    // The keys noted were all looked at: the next clean-up starts from nothing.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SampleLinksToCheck").toInt(), 0);
  }
}
