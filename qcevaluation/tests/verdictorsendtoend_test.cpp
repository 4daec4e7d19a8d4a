// Control results judged end to end on a database with the demo catalogue: the process's evaluation
// object on its own connection, the real QC support archive, an error channel and a report writer
// stand-in. Demo test 1 (TSH) uses the multirules with 2 controls, levels 1 and 2.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "database/tests/qcrunfixture.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/eventchannel.h"
#include "platform/db/connection.h"
#include "qcevaluation/tests/driverwitnesses.h"
#include "qcevaluation/verdictors.h"
#include "qcevaluation/verdictorsfactory.h"
#include "qcevaluation/verdictorssingletons.h"
#include "reports/reportmanagerfactory.h"

namespace verdictors {

using namespace globals;
namespace {

using strongbox::testsupport::QCRunFixture;
using strongbox::testsupport::StrongboxTestDatabase;
using testing::ErrorWitness;
using testing::ReportWitness;

constexpr int32_t kTSH = 1;
constexpr double kFixedNow = StrongboxTestDatabase::kFixedNow;

double at(int minutes) { return 45950.0 + minutes * QCRunFixture::kMinute; }

// An evaluation row as stored: the 22 rule statuses by rule index, the overall status, the complete flag.
QVariantList evaluation(std::initializer_list<std::pair<int, int>> rules, int overall) {
  QVariantList row;
  for (int index = 0; index < 22; ++index) row.append(0);
  for (const auto& [index, status] : rules) row[index] = status;
  row << overall << -1;
  return row;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VerdictorsSingletons::ResetForTests();
    docuforge::ReportManagerFactory::Install([this] { return reports; });
    channel->Subscribe(&errors, platform::kErrorEventId);
    driver = VerdictorsFactory().CreateVerdictors();
    driver->Init(platform::db::Connection::open(db.mainPath()));
    driver->EventChannelForErrorMonitor(channel);
  }
  void TearDown() override {
    driver.reset();
    VerdictorsSingletons::ResetForTests();
    docuforge::ReportManagerFactory::Install({});
  }

  // Result calculation has stored the final status; now it hands the result over.
  void finish(int32_t resultID) {
    qc.setStatus(resultID, 20);
    driver->ProcessControlResultForQC(resultID);
  }
  int evaluationRows() { return qc.count(QStringLiteral("SELECT COUNT(*) FROM QCEvaluation")); }

  StrongboxTestDatabase db;
  QCRunFixture qc{db};
  std::shared_ptr<ReportWitness> reports = std::make_shared<ReportWitness>();
  std::shared_ptr<platform::IEventChannel> channel = platform::EventChannelFactory::CreateEventChannel();
  ErrorWitness errors;
  std::shared_ptr<Verdictors> driver;
};

TEST_F(EndToEndTest, ARunThatPassesPutsTheTestInControl) {
  const int32_t level1 = qc.add({.levelID = 1, .zScore = 0.5, .created = at(0), .status = 1});
  const int32_t level2 = qc.add({.levelID = 2, .zScore = -0.3, .created = at(1), .status = 1});

  finish(level1);
  const int32_t runID = qc.runOf(level1);
  ASSERT_NE(runID, 0);
  EXPECT_EQ(qc.runOf(level2), runID);
  EXPECT_EQ(evaluationRows(), 0);
  EXPECT_EQ(qc.runRow(runID), (QVariantList{0, 0.0}));  // no outcome yet
  EXPECT_EQ(qc.inControlOf(kTSH), CONTROL_NOT_EVALUATED);

  finish(level2);
  // The newest result is judged within its level and across both; the other within its level only.
  // With one z-score of each level 2-2s within, 4-1s and 7T lack data.
  EXPECT_EQ(qc.evaluationRows(runID, level2),
            QList<QVariantList>{evaluation({{1, 1}, {2, 5}, {3, 1}, {4, 1}, {9, 5}, {10, 5}, {11, 5}}, 1)});
  EXPECT_EQ(qc.evaluationRows(runID, level1), QList<QVariantList>{evaluation({{1, 1}, {2, 5}, {9, 5}, {11, 5}}, 1)});
  EXPECT_EQ(qc.runRow(runID), (QVariantList{QC_RUN_PASSED, kFixedNow}));
  EXPECT_EQ(qc.inControlOf(kTSH), IN_CONTROL);
  EXPECT_FALSE(qc.isFlaggedFailed(level1));
  EXPECT_TRUE(errors.events.isEmpty());
  EXPECT_TRUE(reports->requests.isEmpty());  // the demo configuration does not print QC automatically

  // Handed over again, the run is not judged a second time.
  driver->ProcessControlResultForQC(level2);
  EXPECT_EQ(evaluationRows(), 2);
  EXPECT_TRUE(errors.events.isEmpty());
}

TEST_F(EndToEndTest, AFailedRunFlagsItsResultsPublishesItsFailureAndPrints) {
  db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_AutoPrintQC = -1"));
  const int32_t level1 = qc.add({.levelID = 1, .zScore = 3.5, .created = at(0), .status = 1});
  const int32_t level2 = qc.add({.levelID = 2, .zScore = 0.2, .created = at(1), .status = 1});
  finish(level1);
  finish(level2);

  const int32_t runID = qc.runOf(level1);
  EXPECT_EQ(qc.evaluationRows(runID, level1), QList<QVariantList>{evaluation({{1, 3}, {2, 5}, {9, 5}, {11, 5}}, 2)});
  EXPECT_EQ(qc.runRow(runID), (QVariantList{QC_RUN_FAILED, kFixedNow}));
  EXPECT_EQ(qc.inControlOf(kTSH), OUT_OF_CONTROL);
  EXPECT_TRUE(qc.isFlaggedFailed(level1));
  EXPECT_TRUE(qc.isFlaggedFailed(level2));
  EXPECT_EQ(errors.events, QStringList{"9 80047e3a [Verdictors::LogFailedMessage] [TSH]"});
  EXPECT_EQ(reports->requests, QStringList{QStringLiteral("14 %1 none 0 0").arg(runID)});

  // The next run's histories end before the failed one: 2-2s within has one z-score again.
  const int32_t next1 = qc.add({.levelID = 1, .zScore = 2.5, .created = at(10), .status = 1});
  const int32_t next2 = qc.add({.levelID = 2, .zScore = 0.1, .created = at(11), .status = 1});
  finish(next1);
  finish(next2);
  const int32_t nextRun = qc.runOf(next1);
  EXPECT_NE(nextRun, runID);
  EXPECT_EQ(qc.evaluationRows(nextRun, next1), QList<QVariantList>{evaluation({{1, 1}, {2, 5}, {9, 5}, {11, 5}}, 1)});
  EXPECT_EQ(qc.runRow(nextRun).value(0).toInt(), QC_RUN_PASSED);
  EXPECT_EQ(qc.inControlOf(kTSH), IN_CONTROL);
}

TEST_F(EndToEndTest, ResultsFinishingOutOfCreationOrderAreJudgedTogether) {
  const int32_t level1 = qc.add({.levelID = 1, .zScore = 0.4, .created = at(0), .status = 1});
  const int32_t level2 = qc.add({.levelID = 2, .zScore = 0.6, .created = at(1), .status = 1});

  // The later result finishes first: a run of one, too few results.
  finish(level2);
  const int32_t shortRun = qc.runOf(level2);
  EXPECT_EQ(qc.runRow(shortRun), (QVariantList{QC_RUN_TOO_FEW_RESULTS, kFixedNow}));
  EXPECT_EQ(qc.inControlOf(kTSH), CONTROL_NOT_EVALUATED);
  EXPECT_EQ(errors.events, QStringList{"9 80047e3b [Verdictors::LogFailedMessage] [TSH]"});

  // The earlier one opens the run of both and, nothing of it being pending, judges it.
  finish(level1);
  const int32_t runID = qc.runOf(level1);
  EXPECT_EQ(qc.runOf(level2), runID);
  EXPECT_EQ(qc.runRow(runID), (QVariantList{QC_RUN_PASSED, kFixedNow}));
  EXPECT_EQ(qc.evaluationRows(runID, level1).size(), 1);
  EXPECT_EQ(qc.evaluationRows(runID, level2).size(), 1);
  EXPECT_EQ(qc.inControlOf(kTSH), IN_CONTROL);
  EXPECT_EQ(errors.events.size(), 1);
}

TEST_F(EndToEndTest, TheNxRulesJudgeTheHistoryOfEarlierRuns) {
  // FT4 (kit 2, levels 3 and 4) adds the Nx rules. Four passing-looking runs with every z-score above
  // the mean: at the fourth the eight newest across z-scores lie on one side and 8x across rejects it.
  constexpr int32_t kFT4 = 2;
  int32_t newest = 0;
  int32_t older = 0;
  for (int run = 0; run < 4; ++run) {
    older = qc.add({.kitID = 2, .levelID = 3, .zScore = 0.5, .created = at(10 * run), .status = 1});
    newest = qc.add({.kitID = 2, .levelID = 4, .zScore = 0.3, .created = at(10 * run + 1), .status = 1});
    finish(older);
    finish(newest);
    if (run < 3) {
      EXPECT_EQ(qc.runRow(qc.runOf(newest)).value(0).toInt(), QC_RUN_PASSED) << run;
    }
  }
  const int32_t runID = qc.runOf(newest);
  // Four within z-scores: 7T and 8x within lack data; eight across: 4-1s and 8x across judged.
  EXPECT_EQ(qc.evaluationRows(runID, newest),
            QList<QVariantList>{evaluation({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {9, 1}, {10, 1}, {11, 5}, {14, 5}, {15, 3}}, 2)});
  EXPECT_EQ(qc.evaluationRows(runID, older), QList<QVariantList>{evaluation({{1, 1}, {2, 1}, {9, 1}, {11, 5}, {14, 5}}, 1)});
  EXPECT_EQ(qc.runRow(runID).value(0).toInt(), QC_RUN_FAILED);
  EXPECT_EQ(qc.inControlOf(kFT4), OUT_OF_CONTROL);
  EXPECT_TRUE(qc.isFlaggedFailed(older));
  EXPECT_EQ(errors.events, QStringList{"9 80047e3a [Verdictors::LogFailedMessage] [FT4]"});
}

TEST_F(EndToEndTest, TheSingleRuleJudgesEachResultAgainstItsLevelsLimits) {
  qc.setTestRules(kTSH, RULE_CRITERIA_SINGLE_RULE, 2);
  const int32_t level1 = qc.add({.levelID = 1, .created = at(0), .status = 1, .value = 0.70});  // above 0.62
  const int32_t level2 = qc.add({.levelID = 2, .created = at(1), .status = 1, .value = 6.5});   // at the low limit
  finish(level1);
  finish(level2);

  const int32_t runID = qc.runOf(level1);
  EXPECT_EQ(qc.evaluationRows(runID, level1), QList<QVariantList>{evaluation({{0, 3}}, 2)});
  EXPECT_EQ(qc.evaluationRows(runID, level2), QList<QVariantList>{evaluation({{0, 1}}, 1)});
  EXPECT_EQ(qc.runRow(runID).value(0).toInt(), QC_RUN_FAILED);
  EXPECT_EQ(errors.events, QStringList{"9 80047e39 [Verdictors::LogFailedMessage] [TSH]"});
}

TEST_F(EndToEndTest, AControlResultWithoutItsRowsIsPublishedNotRaised) {
  driver->ProcessControlResultForQC(4711);
  EXPECT_EQ(errors.events,
            QStringList{"9 80047e38 [|QCRData::Init|QCSupportArchive::IQCSupportArchive_Init | "
                        "Verdictors::ProcessControlResultForQC] []"});
}

}  // namespace
}  // namespace verdictors
