// The QC run bookkeeping on the demo catalogue plus the control results each case adds.
#include "database/factory.h"
#include "database/iqcsupportarchive.h"
#include "database/tests/qcrunfixture.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

using namespace strongbox;
using namespace globals;
using platform::testing::expectedError;
using testsupport::ControlResultRow;
using testsupport::QCRunFixture;

namespace {

// The error number the archive raises for its own failures, as opposed to the platform and
// database errors some cases expect.
constexpr int32_t kQCSupportError = platform::objectError(0x80047E38u);
constexpr int32_t kTSH = 1;  // demo test 1: kit 1, levels 1 and 2

// A stamp in days: at(10) = 45950 + 10 / 1440 ≈ 45950.00694, so minute offsets order results by
// creation time.
double at(int minutes) { return 45950.0 + minutes * QCRunFixture::kMinute; }

class QCSupportArchiveTest : public ::testing::Test {
 protected:
  // The archive works on its own connection to the main database, the same file the fixture writes
  // through db and qc.
  void SetUp() override {
    archive = Factory().CreateQCSupportArchive();
    archive->SetupDBConnection(platform::db::Connection::open(db.mainPath()));
  }

  // A run row as the run definition leaves it; answers its id.
  int32_t addRun(double completed = 0) {
    // The default completion time of 0 leaves the run without a stored outcome. A non-zero time
    // makes the archive treat the run as already judged (see
    // ARunWhoseOutcomeIsStoredIsNotJudgedAgain).
    db.execute(QStringLiteral("INSERT INTO QCRunHistory (QCRun_TestsID, QCRun_TimeCompleted) VALUES (?, ?)"),
               {kTSH, completed});
    // Takes the highest id as the new run's id, which holds only while ids grow and nothing else
    // inserts runs in between.
    return db.scalar(QStringLiteral("SELECT MAX(QCRun_ID) FROM QCRunHistory")).toInt();
  }
  void addEvaluationRow(int32_t runID, int32_t resultID, int status = QCR_PASSED, bool complete = true) {
    db.execute(QStringLiteral("INSERT INTO QCEvaluation (QCEval_RunID, QCEval_ResultsID, QCEval_Status, QCEval_Complete) "
                              "VALUES (?, ?, ?, ?)"),
               {runID, resultID, status, complete ? -1 : 0});
  }
  // Init must come first: status calls on an archive that was never loaded, or was terminated,
  // throw ObjectVariableNotSet.
  enumQCRunStatus runStatusOf(int32_t resultID) {
    archive->Init(resultID);
    return archive->QCRunStatus();
  }
  int runCount() { return qc.count(QStringLiteral("SELECT COUNT(*) FROM QCRunHistory")); }
  int evaluationCount(int32_t runID) {
    return qc.count(QStringLiteral("SELECT COUNT(*) FROM QCEvaluation WHERE QCEval_RunID = ?"), {runID});
  }

  testsupport::StrongboxTestDatabase db;
  QCRunFixture qc{db};
  std::shared_ptr<IQCSupportArchive> archive;
};

}  // namespace

// Only the single rule (criteria 1) with a level loads limits: level 1 gives 0.62 and 0.38.
// Multirules, or a level id of 0, give 0 for both. Each case adds a new result after changing the
// test's rules.
TEST_F(QCSupportArchiveTest, LoadsTheResultWithItsTestAndTheLimitsOfTheSingleRule) {
  const struct {
    const char* what;
    int acceptCriteria;
    int32_t levelID;
    double high, low;
  } cases[] = {
      {"single rule: level 1's limits", 1, 1, 0.62, 0.38},
      {"multirules: no limits", 2, 1, 0, 0},
      {"single rule without a level: no limits", 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qc.setTestRules(kTSH, c.acceptCriteria, 2);
    const int32_t id = qc.add({.levelID = c.levelID, .value = 0.45});
    archive->Init(id);
    EXPECT_EQ(archive->GetTestName(), QStringLiteral("TSH"));
    EXPECT_DOUBLE_EQ(archive->GetResult(), 0.45);
    EXPECT_DOUBLE_EQ(archive->GetHighLimit(), c.high);
    EXPECT_DOUBLE_EQ(archive->GetLowLimit(), c.low);
    EXPECT_EQ(archive->RuleCriteria(), c.acceptCriteria);
    EXPECT_EQ(archive->NumberOfControls(), NUMBER_OF_CONTROLS_TWO);
    EXPECT_EQ(archive->RunID(), 0);
  }
}

// Each failure names its trail in the source. A missing result fails in QCRData::Init, an unknown
// level under the single rule in QCRLevelData::Init, and calls on an archive never loaded or
// terminated throw ObjectVariableNotSet.
TEST_F(QCSupportArchiveTest, MissingRowsAndAnUnloadedResultFailWithTheirTrail) {
  platform::Error error = expectedError([&] { archive->Init(4711); });
  EXPECT_EQ(error.number(), kQCSupportError);
  EXPECT_EQ(error.source(), QStringLiteral("|QCRData::Init|QCSupportArchive::IQCSupportArchive_Init"));

  qc.setTestRules(kTSH, 1, 2);
  error = expectedError([&] { archive->Init(qc.add({.levelID = 99})); });
  EXPECT_EQ(error.number(), kQCSupportError);
  EXPECT_EQ(error.source(), QStringLiteral("|QCRLevelData::Init|QCSupportArchive::IQCSupportArchive_Init"));

  const auto fresh = Factory().CreateQCSupportArchive();
  error = expectedError([&] { fresh->GetTestName(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_EQ(error.source(), QStringLiteral("|QCSupportArchive::IQCSupportArchive_GetTestName"));

  archive->Init(qc.add({}));
  archive->Terminate();
  EXPECT_EQ(expectedError([&] { archive->RunID(); }).number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_EQ(expectedError([&] { archive->QCRunStatus(); }).number(), platform::RuntimeError::ObjectVariableNotSet);

  // A Null where a number is read is the platform's invalid use of Null; a Null level reads as none.
  const int32_t withNulls = qc.add({});
  // Without a WHERE this nulls the level and run of every ControlLevelResults row, not only
  // withNulls.
  db.execute(QStringLiteral("UPDATE ControlLevelResults SET CLR_LevelsID = NULL, CLR_RunID = NULL"));
  error = expectedError([&] { archive->Init(withNulls); });
  EXPECT_EQ(error.number(), platform::RuntimeError::InvalidUseOfNull);
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|QCRData::Init|QCSupportArchive::IQCSupportArchive_Init")));
  // Only the run is set back, so the level stays Null, and the next Init succeeds with no level
  // and therefore no limits.
  db.execute(QStringLiteral("UPDATE ControlLevelResults SET CLR_RunID = 0"));
  archive->Init(withNulls);
  EXPECT_DOUBLE_EQ(archive->GetHighLimit(), 0);

  archive->Init(qc.add({}));
  // Seven is not one of the rule types the other cases pass, and the archive rejects it with its
  // own error.
  error = expectedError([&] { archive->GetZScores(static_cast<enumRuleType>(7)); });
  EXPECT_EQ(error.number(), kQCSupportError);
  EXPECT_EQ(error.source(), QStringLiteral("|QCSupportArchive::IQCSupportArchive_GetZScores"));
}

// A value of -999, or a row not used for QC, answers not valid, creates no run and leaves
// Tests_InControl at 0.
TEST_F(QCSupportArchiveTest, AResultNotValidForQcJoinsNoRunAndWritesNothing) {
  EXPECT_EQ(runStatusOf(qc.add({.value = -999})), QC_RUN_RESULT_NOT_VALID);
  EXPECT_EQ(runStatusOf(qc.add({.usedForQC = false})), QC_RUN_RESULT_NOT_VALID);
  EXPECT_EQ(runCount(), 0);
  EXPECT_EQ(qc.inControlOf(kTSH), 0);
  // A value of exactly 0 is valid: alone in its run it makes a run of one.
  EXPECT_EQ(runStatusOf(qc.add({.created = at(5), .value = 0})), QC_RUN_TOO_FEW_RESULTS);
  EXPECT_EQ(runCount(), 1);
}

// The result finished at minute 10 opens the run. The unfinished level 2 result made later joins
// it. The older result and the other test's result stay outside. The run is not complete while the
// sibling is unfinished, and the test is set to not evaluated.
TEST_F(QCSupportArchiveTest, TheFirstResultToFinishOpensARunForEveryLaterControlResultOfItsTest) {
  const int32_t older = qc.add({.created = at(0)});
  const int32_t first = qc.add({.created = at(10)});
  const int32_t sibling = qc.add({.levelID = 2, .created = at(11), .status = 1});
  const int32_t otherTest = qc.add({.kitID = 2, .levelID = 3, .created = at(12), .status = 1});

  EXPECT_EQ(runStatusOf(first), QC_RUN_NOT_COMPLETE);
  const int32_t runID = qc.runOf(first);
  EXPECT_NE(runID, 0);
  EXPECT_EQ(qc.runOf(sibling), runID);
  EXPECT_EQ(qc.runOf(older), 0);
  EXPECT_EQ(qc.runOf(otherTest), 0);
  EXPECT_EQ(archive->RunID(), runID);
  EXPECT_EQ(qc.inControlOf(kTSH), CONTROL_NOT_EVALUATED);
  // The run row carries test 1 and the test database's fixed clock time as its creation time.
  EXPECT_EQ(qc.count(QStringLiteral("SELECT COUNT(*) FROM QCRunHistory WHERE QCRun_ID = ? AND QCRun_TestsID = 1 AND "
                                    "QCRun_TimeCreated = ?"),
                     {runID, testsupport::StrongboxTestDatabase::kFixedNow}),
            1);

  // The last of the run to finish finds it complete.
  qc.setStatus(sibling, 20);
  EXPECT_EQ(runStatusOf(sibling), QC_RUN_READY);
}

// Under multirules the count of valid results is compared with the 2 controls. Results without a
// z-score are ignored, and any unfinished result keeps the run not complete whatever the counts.
// Under the single rule one or three results are both ready. Each case gets its own new run, and
// loaded is its last valid result.
TEST_F(QCSupportArchiveTest, TheRunsStateByItsResults) {
  struct Case {
    const char* what;
    int acceptCriteria;
    int valid;
    int withoutZScore;
    int unfinished;
    enumQCRunStatus expected;
  };
  const Case cases[] = {
      {"as many valid as controls", 2, 2, 0, 0, QC_RUN_READY},
      {"one more", 2, 3, 0, 0, QC_RUN_TOO_MANY_RESULTS},
      {"one fewer", 2, 1, 0, 0, QC_RUN_TOO_FEW_RESULTS},
      {"a result without z-score is finished but not counted", 2, 2, 1, 0, QC_RUN_READY},
      {"a result still unfinished, even when the counts match", 2, 2, 0, 1, QC_RUN_NOT_COMPLETE},
      {"single rule: one result", 1, 1, 0, 0, QC_RUN_READY},
      {"single rule: three results", 1, 3, 0, 0, QC_RUN_READY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qc.setTestRules(kTSH, c.acceptCriteria, 2);
    const int32_t runID = addRun();
    int32_t loaded = 0;
    // Levels alternate 1, 2, 1… so three valid results give two on level 1 and one on level 2.
    for (int i = 0; i < c.valid; ++i) loaded = qc.add({.levelID = 1 + i % 2, .runID = runID});
    for (int i = 0; i < c.withoutZScore; ++i) qc.add({.zScore = -999, .runID = runID});
    for (int i = 0; i < c.unfinished; ++i) qc.add({.status = 3, .runID = runID});
    EXPECT_EQ(runStatusOf(loaded), c.expected);
  }
}

TEST_F(QCSupportArchiveTest, ResultsFinishingOutOfCreationOrderAreStillJudgedAsOneRun) {
  const int32_t level1 = qc.add({.levelID = 1, .created = at(0), .status = 1});
  const int32_t level2 = qc.add({.levelID = 2, .created = at(1)});

  // The later result finishes first: it is alone in its run, which ends with too few results.
  EXPECT_EQ(runStatusOf(level2), QC_RUN_TOO_FEW_RESULTS);
  const int32_t shortRun = archive->RunID();
  // Storing too few on the short run is what lets the later check read that status back from its
  // run row.
  archive->UpdateRunStatus(QC_RUN_TOO_FEW_RESULTS);

  // The earlier one opens a run holding both; as nothing of it is pending any more, it is complete now
  // instead of waiting for a result that has already been handled.
  qc.setStatus(level1, 20);
  EXPECT_EQ(runStatusOf(level1), QC_RUN_READY);
  // The earlier result does not reuse the short run; it opens a new one and pulls level 2 into it.
  EXPECT_NE(archive->RunID(), shortRun);
  EXPECT_EQ(qc.runOf(level2), archive->RunID());
  EXPECT_EQ(qc.runRow(shortRun).value(0).toInt(), QC_RUN_TOO_FEW_RESULTS);
}

// The late result opens a new run when it finishes. Results of the run with an evaluation row stay
// where they are, while the pending result of the unjudged run moves over. The pending result is
// unfinished, so the new run is not complete.
TEST_F(QCSupportArchiveTest, ResultsOfARunTheRulesHaveJudgedStayInThatRun) {
  // A control result made before them finishes late.
  const int32_t late = qc.add({.levelID = 1, .created = at(0), .status = 1});
  const int32_t judgedRun = addRun();
  const int32_t judged1 = qc.add({.levelID = 1, .created = at(10), .runID = judgedRun});
  const int32_t judged2 = qc.add({.levelID = 2, .created = at(11), .runID = judgedRun});
  addEvaluationRow(judgedRun, judged2);
  const int32_t openRun = addRun();
  const int32_t pending = qc.add({.levelID = 2, .created = at(12), .status = 1, .runID = openRun});

  qc.setStatus(late, 20);
  EXPECT_EQ(runStatusOf(late), QC_RUN_NOT_COMPLETE);
  EXPECT_EQ(qc.runOf(judged1), judgedRun);
  EXPECT_EQ(qc.runOf(judged2), judgedRun);
  EXPECT_EQ(qc.runOf(pending), archive->RunID());
}

TEST_F(QCSupportArchiveTest, AResultStampedByAClockAheadJoinsNoLaterRun) {
  // Level 1 alone, made with the clock a year ahead: its run ends with too few results.
  const int32_t ahead = qc.add({.levelID = 1, .created = at(365 * 1440)});
  EXPECT_EQ(runStatusOf(ahead), QC_RUN_TOO_FEW_RESULTS);
  const int32_t aheadRun = archive->RunID();
  archive->UpdateRunStatus(QC_RUN_TOO_FEW_RESULTS);

  // The clock set right, each whole pair made after it is a run of its own, ready to be judged.
  for (const int minutes : {10, 20}) {
    SCOPED_TRACE(minutes);
    const int32_t level1 = qc.add({.levelID = 1, .created = at(minutes)});
    const int32_t level2 = qc.add({.levelID = 2, .created = at(minutes + 1)});
    EXPECT_EQ(runStatusOf(level1), QC_RUN_READY);
    const int32_t runID = archive->RunID();
    EXPECT_EQ(qc.runOf(level2), runID);
    EXPECT_EQ(qc.count(QStringLiteral("SELECT COUNT(*) FROM ControlLevelResults WHERE CLR_RunID = ?"), {runID}), 2);
    EXPECT_EQ(qc.runOf(ahead), aheadRun);
    // The pair goes to the rules, which leaves the run judged.
    EXPECT_EQ(archive->GetResultIDs(), (std::vector<int32_t>{level2, level1}));
  }
}

// Both results are finished and the counts match, yet a run with a completion time already stored
// answers not complete.
TEST_F(QCSupportArchiveTest, ARunWhoseOutcomeIsStoredIsNotJudgedAgain) {
  const int32_t runID = addRun(at(30));
  qc.add({.levelID = 1, .runID = runID});
  const int32_t last = qc.add({.levelID = 2, .runID = runID});
  EXPECT_EQ(runStatusOf(last), QC_RUN_NOT_COMPLETE);
}

// Under multirules only the newest valid result of each level is answered, newest first: levelA2,
// then levelB, with levelA1 dropped. Each answered result gets one evaluation row, and asking
// again adds none. Under the single rule all three valid results are answered and levelA1 gets the
// third row. A run with no valid result throws and writes nothing.
TEST_F(QCSupportArchiveTest, TheRunsResultIdsNewestFirstEachWithOneEvaluationRow) {
  const int32_t runID = addRun();
  const int32_t levelA1 = qc.add({.levelID = 1, .runID = runID});
  const int32_t levelB = qc.add({.levelID = 2, .runID = runID});
  const int32_t levelA2 = qc.add({.levelID = 1, .runID = runID});
  qc.add({.levelID = 2, .zScore = -999, .runID = runID});
  qc.add({.levelID = 2, .usedForQC = false, .runID = runID});

  archive->Init(levelA1);
  EXPECT_EQ(archive->GetResultIDs(), (std::vector<int32_t>{levelA2, levelB}));
  EXPECT_EQ(evaluationCount(runID), 2);
  // Asked again, the rows are there already.
  archive->GetResultIDs();
  EXPECT_EQ(evaluationCount(runID), 2);

  qc.setTestRules(kTSH, 1, 2);
  archive->Init(levelA1);
  EXPECT_EQ(archive->GetResultIDs(), (std::vector<int32_t>{levelA2, levelB, levelA1}));
  EXPECT_EQ(evaluationCount(runID), 3);

  const int32_t emptyRun = addRun();
  archive->Init(qc.add({.zScore = -999, .runID = emptyRun}));
  EXPECT_EQ(expectedError([&] { archive->GetResultIDs(); }).number(), kQCSupportError);
  EXPECT_EQ(evaluationCount(emptyRun), 0);
}

TEST_F(QCSupportArchiveTest, ZScoreHistoriesReachBackToTheTwelfthValueOrAFailedRun) {
  std::vector<int32_t> ids;
  // The fifteen level 1 z-scores are 0, 0.25, …, 3.5 in run 7, so the newest twelve run from 3.5
  // (i = 14) down to 0.75 (i = 3).
  for (int i = 0; i < 15; ++i) ids.push_back(qc.add({.levelID = 1, .zScore = 0.25 * i, .runID = 7}));
  qc.add({.levelID = 2, .zScore = -1.5, .runID = 8});
  qc.add({.levelID = 2, .zScore = 2.5, .status = 5, .runID = 8});   // unfinished
  qc.add({.levelID = 1, .zScore = -999, .runID = 8});               // no z-score
  qc.add({.levelID = 1, .zScore = 4.0, .usedForQC = false, .runID = 8});

  archive->Init(ids.front());
  std::vector<double> within = archive->GetZScores(RULE_TYPE_WITHIN);
  ASSERT_EQ(within.size(), 12u);
  EXPECT_DOUBLE_EQ(within.front(), 3.5);
  EXPECT_DOUBLE_EQ(within.back(), 0.75);
  // Across includes the other level: the level 2 result of run 8, added after the fifteen, comes
  // first with -1.5. The unfinished result, the one without a z-score and the one not used for QC
  // are left out.
  const std::vector<double> across = archive->GetZScores(RULE_TYPE_ACROSS);
  ASSERT_EQ(across.size(), 12u);
  EXPECT_DOUBLE_EQ(across[0], -1.5);
  EXPECT_DOUBLE_EQ(across[1], 3.5);

  // Flagging ids[11] (z-score 2.75) cuts the history just before it: only 3.5, 3.25 and 3.0
  // remain, and the flagged value itself is excluded.
  db.execute(QStringLiteral("UPDATE ControlLevelResults SET CLR_FailedEvaluation = -1 WHERE CLR_ResultsID = ?"), {ids[11]});
  within = archive->GetZScores(RULE_TYPE_WITHIN);
  EXPECT_EQ(within, (std::vector<double>{3.5, 3.25, 3.0}));

  // Flagging the newest result, ids[14], leaves nothing before the cut.
  db.execute(QStringLiteral("UPDATE ControlLevelResults SET CLR_FailedEvaluation = -1 WHERE CLR_ResultsID = ?"), {ids[14]});
  EXPECT_TRUE(archive->GetZScores(RULE_TYPE_WITHIN).empty());

  archive->Init(qc.add({.kitID = 2, .levelID = 3, .zScore = -999}));
  EXPECT_EQ(expectedError([&] { archive->GetZScores(RULE_TYPE_WITHIN); }).number(), kQCSupportError);
}

// The loaded result and the unfinished one with status 2 count, giving 2. The result without a
// z-score, the level 2 result and the result in the next run do not. A loaded result not used for
// QC throws.
TEST_F(QCSupportArchiveTest, CountsTheValidResultsOfTheLevelInTheRunFinishedOrNot) {
  const int32_t runID = addRun();
  const int32_t loaded = qc.add({.levelID = 1, .runID = runID});
  qc.add({.levelID = 1, .status = 2, .runID = runID});
  qc.add({.levelID = 1, .zScore = -999, .runID = runID});
  qc.add({.levelID = 2, .runID = runID});
  qc.add({.levelID = 1, .runID = runID + 1});
  archive->Init(loaded);
  EXPECT_EQ(archive->NumOfWithinRun(), 2);

  archive->Init(qc.add({.levelID = 1, .usedForQC = false, .runID = 99}));
  EXPECT_EQ(expectedError([&] { archive->NumOfWithinRun(); }).number(), kQCSupportError);
}

// The same result has an evaluation row in an earlier run and in its own run. Only the own-run row
// takes the 22 rule statuses (i % 6), the overall status and the complete flag -1. The earlier row
// keeps FAILED and its rule columns stay 0. A result with no row in its run throws, with its
// source trail.
TEST_F(QCSupportArchiveTest, StoresTheEvaluationInTheResultsRowOfItsOwnRun) {
  const int32_t earlierRun = addRun(at(20));
  const int32_t runID = addRun();
  const int32_t id = qc.add({.runID = runID});
  addEvaluationRow(earlierRun, id, QCR_FAILED);
  addEvaluationRow(runID, id, QCR_NOT_EVALUATE, false);

  typeEvaluateData record;
  for (size_t i = 0; i < record.RuleStatus.size(); ++i) record.RuleStatus[i] = static_cast<int32_t>(i % 6);
  record.OverallStatus = QCR_FAILED;
  record.Complete = true;
  archive->Init(id);
  archive->UpdateEvaluationStatus(record);

  QVariantList expected;
  for (int32_t status : record.RuleStatus) expected.append(status);
  expected << QCR_FAILED << -1;
  EXPECT_EQ(qc.evaluationRows(runID, id), QList<QVariantList>{expected});
  EXPECT_EQ(qc.evaluationRows(earlierRun, id).value(0).value(22).toInt(), QCR_FAILED);
  EXPECT_EQ(qc.evaluationRows(earlierRun, id).value(0).value(1).toInt(), 0);

  archive->Init(qc.add({.runID = runID}));
  const platform::Error error = expectedError([&] { archive->UpdateEvaluationStatus(record); });
  EXPECT_EQ(error.number(), kQCSupportError);
  EXPECT_EQ(error.source(), QStringLiteral("|QCSupportArchive::IQCSupportArchive_UpdateEvaluationStatus"));
}

TEST_F(QCSupportArchiveTest, StoresTheRunsOutcomeTheTestsStateAndTheFailedFlags) {
  struct Case {
    const char* what;
    enumQCRunStatus answered;
    std::vector<std::pair<int, bool>> evaluations;  // status, complete
    int storedStatus;
    int inControl;
    bool flagged;
  };
  // Too few and too many are stored as answered, with the test not evaluated and no flags. For a
  // ready run the evaluation rows decide: all passed gives passed and in control. Otherwise the
  // first row that did not pass decides, either failed (every result of the run flagged) or
  // incomplete.
  const Case cases[] = {
      {"too few", QC_RUN_TOO_FEW_RESULTS, {}, QC_RUN_TOO_FEW_RESULTS, CONTROL_NOT_EVALUATED, false},
      {"too many", QC_RUN_TOO_MANY_RESULTS, {}, QC_RUN_TOO_MANY_RESULTS, CONTROL_NOT_EVALUATED, false},
      {"every evaluation passed", QC_RUN_READY, {{1, true}, {1, true}}, QC_RUN_PASSED, IN_CONTROL, false},
      {"a failed one before an incomplete one", QC_RUN_READY, {{2, true}, {0, false}}, QC_RUN_FAILED, OUT_OF_CONTROL,
       true},
      {"an incomplete one before a failed one", QC_RUN_READY, {{0, false}, {2, true}}, QC_RUN_INCOMPLETE,
       CONTROL_NOT_EVALUATED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t runID = addRun();
    const int32_t first = qc.add({.levelID = 1, .runID = runID});
    const int32_t second = qc.add({.levelID = 2, .runID = runID});
    const int32_t withoutZScore = qc.add({.levelID = 2, .zScore = -999, .runID = runID});
    // A run id 100 past the real one has no run row; this result shows flags never reach other
    // runs.
    const int32_t otherRun = qc.add({.levelID = 1, .runID = runID + 100});
    // Evaluation rows are added for second before first, so a case's first pair is the one the
    // archive meets first.
    const int32_t ids[] = {second, first};
    for (size_t i = 0; i < c.evaluations.size(); ++i)
      addEvaluationRow(runID, ids[i], c.evaluations[i].first, c.evaluations[i].second);

    archive->Init(first);
    archive->UpdateRunStatus(c.answered);
    EXPECT_EQ(qc.runRow(runID).value(0).toInt(), c.storedStatus);
    EXPECT_DOUBLE_EQ(qc.runRow(runID).value(1).toDouble(), testsupport::StrongboxTestDatabase::kFixedNow);
    EXPECT_EQ(archive->FinalRunStatus(), c.storedStatus);
    EXPECT_EQ(qc.inControlOf(kTSH), c.inControl);
    EXPECT_EQ(qc.isFlaggedFailed(first), c.flagged);
    EXPECT_EQ(qc.isFlaggedFailed(second), c.flagged);
    EXPECT_EQ(qc.isFlaggedFailed(withoutZScore), c.flagged);
    EXPECT_FALSE(qc.isFlaggedFailed(otherRun));
  }

  // Run 4711 has no row, so the final status cannot be read, and UpdateRunStatus fails inside
  // QCEvaluationStatus.
  archive->Init(qc.add({.runID = 4711}));
  EXPECT_EQ(expectedError([&] { archive->FinalRunStatus(); }).number(), kQCSupportError);
  EXPECT_EQ(expectedError([&] { archive->UpdateRunStatus(QC_RUN_READY); }).source(),
            QStringLiteral("|QCSupportArchive::QCEvaluationStatus|QCSupportArchive::IQCSupportArchive_UpdateRunStatus"));
}

// The answer reads IC_AutoPrintQC, where -1 means true. The demo value answers false, and with no
// configuration row the archive throws its own error.
TEST_F(QCSupportArchiveTest, TellsWhetherTheConfigurationPrintsQcAutomatically) {
  EXPECT_FALSE(archive->PrintQCReport());
  db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_AutoPrintQC = -1"));
  EXPECT_TRUE(archive->PrintQCReport());
  db.execute(QStringLiteral("DELETE FROM VarenluxConfiguration"));
  EXPECT_EQ(expectedError([&] { archive->PrintQCReport(); }).number(), kQCSupportError);
}
