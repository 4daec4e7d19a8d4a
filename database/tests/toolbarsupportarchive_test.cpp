// The toolbar's pending-work checks and clean-up on a fixture of pending, running and finished work.
#include "database/toolbarsupportarchive.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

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
