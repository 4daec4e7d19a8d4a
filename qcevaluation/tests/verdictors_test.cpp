// The driver's decisions, on a scripted QC support archive: what it asks the archive in which order,
// what it publishes and what it asks the report writer for, by the run's state.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "platform/core/eventchannel.h"
#include "platform/core/testing/errorcapture.h"
#include "qcevaluation/tests/driverwitnesses.h"
#include "qcevaluation/tests/rulebench.h"
#include "qcevaluation/tests/scriptedarchive.h"
#include "qcevaluation/verdictors.h"
#include "qcevaluation/verdictorsfactory.h"
#include "qcevaluation/verdictorssingletons.h"
#include "reports/reportmanagerfactory.h"

namespace verdictors {

using namespace globals;
namespace {

using platform::testing::expectedError;
using testing::ErrorWitness;
using testing::ReportWitness;
using testing::ScriptedArchive;

// Every handover of result 5 opens with these archive calls. The result is loaded, then its test's
// name is read; that name is the bracketed name in published events, such as [TSH]. Then the run's
// status is read, and it picks the branch the driver takes.
const QStringList kStart = {"Init 5", "GetTestName", "QCRunStatus"};
// After the run's evaluation: its outcome, the failure message and the report.
const QStringList kRunEnd = {"FinalRunStatus", "GetTestName", "PrintQCReport", "RunID", "Terminate"};

// The driver gets a factory that returns whatever the archive member holds when it is called, so a
// test can swap archive and call Init again to hand the driver a new one. The report factory
// always returns the same witness, so its requests pile up until cleared.
class DriverTest : public ::testing::Test {
 protected:
  // Order matters here. The report factory must be installed before driver.Init, which makes one
  // report manager (reportManagersMade is 1 afterwards). The archive calls Init makes, such as
  // SetupDBConnection, are then cleared so each test sees only those of ProcessControlResultForQC.
  void SetUp() override {
    docuforge::ReportManagerFactory::Install([this] {
      ++reportManagersMade;
      return reports;
    });
    // Errors published on the channel under the error event id land in errors.events as strings,
    // so a test expecting no failure checks that this list stays empty.
    channel->Subscribe(&errors, platform::kErrorEventId);
    driver.EventChannelForErrorMonitor(channel);
    driver.Init(nullptr);
    archive->calls.clear();
  }
  // An empty factory is installed so the lambda, which captures this fixture, is not called after
  // the fixture is gone.
  void TearDown() override { docuforge::ReportManagerFactory::Install({}); }

  // A complete multirule run of results 12 (newest) and 11, each of its own level.
  void scriptReadyRun(enumRuleCriteria criteria, enumQCRunStatus finalStatus) {
    // Every field is written, so a case that calls this again starts from a known script whatever
    // the previous case left.
    archive->runStatus = QC_RUN_READY;
    archive->ruleCriteria = criteria;
    archive->finalStatus = finalStatus;
    // Newest first: 12 is the result judged across the levels, 11 only within its own level.
    archive->resultIDs = {12, 11};
    archive->withinByResult = {{12, {0.5, 0.2}}, {11, {-0.4, 0.1}}};
    // The across z-scores belong to the newest result only, since only it is judged across the
    // levels.
    archive->across = {0.5, -0.4};
  }

  std::shared_ptr<ScriptedArchive> archive = std::make_shared<ScriptedArchive>();
  std::shared_ptr<ReportWitness> reports = std::make_shared<ReportWitness>();
  int reportManagersMade = 0;
  std::shared_ptr<platform::IEventChannel> channel = platform::EventChannelFactory::CreateEventChannel();
  ErrorWitness errors;
  // The lambda reads archive when it is called, not at construction, which is how the Init test
  // hands in a second and a third archive.
  Verdictors driver{[this] { return archive; }};
};

TEST_F(DriverTest, WhatEachStateOfTheRunLeadsTo) {
  // The newest result reads two z-score lists, its level's and then every level's, before the
  // within-run count; the older one reads only the first. Each result's evaluation is written
  // before the next result is loaded.
  const QStringList multiRuleRun = {"RuleCriteria", "NumberOfControls", "GetResultIDs",
                                    // the newest result: its own level, then every level
                                    "Init 12", "GetZScores 40", "GetZScores 41", "NumOfWithinRun",
                                    "UpdateEvaluationStatus",
                                    // the others: their own level only
                                    "Init 11", "GetZScores 40", "NumOfWithinRun", "UpdateEvaluationStatus"};
  // The single rule reads no z-scores: each result's value is checked against its level's high and
  // low limits.
  const QStringList singleRuleRun = {"RuleCriteria", "NumberOfControls", "GetResultIDs",
                                     "Init 12",      "GetResult",        "GetHighLimit",
                                     "GetLowLimit",  "UpdateEvaluationStatus", "Init 11",
                                     "GetResult",    "GetHighLimit",     "GetLowLimit",
                                     "UpdateEvaluationStatus"};
  // One row per run state. printQC is the archive's automatic print flag, calls are the archive
  // calls in order, events the published errors and prints the report requests, each as its
  // witness renders it.
  const struct {
    const char* what;
    enumQCRunStatus runStatus;
    enumRuleCriteria criteria;
    enumQCRunStatus finalStatus;
    bool printQC;
    QStringList calls;
    QStringList events;
    QStringList prints;
  } cases[] = {
      {"a result of the run is still pending", QC_RUN_NOT_COMPLETE, RULE_CRITERIA_MULTIRULES, QC_RUN_PASSED, true,
       kStart + QStringList{"Terminate"}, {}, {}},
      {"the result is not valid for QC", QC_RUN_RESULT_NOT_VALID, RULE_CRITERIA_MULTIRULES, QC_RUN_PASSED, true,
       kStart + QStringList{"Terminate"}, {}, {}},
      {"too few valid results", QC_RUN_TOO_FEW_RESULTS, RULE_CRITERIA_MULTIRULES, QC_RUN_TOO_FEW_RESULTS, true,
       kStart + QStringList{"UpdateRunStatus 3"} + kRunEnd, {"9 80047e3b [Verdictors::LogFailedMessage] [TSH]"},
       {"14 77 none 0 0"}},
      {"too many valid results, automatic QC printing off", QC_RUN_TOO_MANY_RESULTS, RULE_CRITERIA_MULTIRULES,
       QC_RUN_TOO_MANY_RESULTS, false, kStart + QStringList{"UpdateRunStatus 4"} + kRunEnd,
       {"9 80047e3c [Verdictors::LogFailedMessage] [TSH]"}, {}},
      {"a complete run that passed", QC_RUN_READY, RULE_CRITERIA_MULTIRULES, QC_RUN_PASSED, true,
       kStart + multiRuleRun + QStringList{"UpdateRunStatus 5"} + kRunEnd, {}, {"14 77 none 0 0"}},
      {"a complete run that passed, printing off", QC_RUN_READY, RULE_CRITERIA_MULTIRULES_NX, QC_RUN_PASSED, false,
       kStart + multiRuleRun + QStringList{"UpdateRunStatus 5"} + kRunEnd, {}, {}},
      {"a multirule run that failed", QC_RUN_READY, RULE_CRITERIA_MULTIRULES_NX, QC_RUN_FAILED, false,
       kStart + multiRuleRun + QStringList{"UpdateRunStatus 5"} + kRunEnd,
       {"9 80047e3a [Verdictors::LogFailedMessage] [TSH]"}, {}},
      {"a single rule run that failed", QC_RUN_READY, RULE_CRITERIA_SINGLE_RULE, QC_RUN_FAILED, false,
       kStart + singleRuleRun + QStringList{"UpdateRunStatus 5"} + kRunEnd,
       {"9 80047e39 [Verdictors::LogFailedMessage] [TSH]"}, {}},
      {"a run whose stored evaluation is incomplete", QC_RUN_READY, RULE_CRITERIA_MULTIRULES, QC_RUN_INCOMPLETE, false,
       kStart + multiRuleRun + QStringList{"UpdateRunStatus 5"} + kRunEnd, {}, {}},
  };
  // Pending and not-valid runs end at Terminate with nothing stored, published or printed, even
  // with printing on. Every other state sets the run status, reads back the outcome and asks for
  // PrintQCReport and RunID even when printing is off; then only the report request is left out. A
  // passed run and an incomplete stored evaluation publish nothing, and each failure kind
  // publishes its own number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same driver and archive serve every case, so the script is set again and the witnesses
    // cleared before each call.
    scriptReadyRun(c.criteria, c.finalStatus);
    // Set after scriptReadyRun, which always writes QC_RUN_READY.
    archive->runStatus = c.runStatus;
    archive->printQC = c.printQC;
    archive->calls.clear();
    errors.events.clear();
    reports->requests.clear();

    // The argument is only the result loaded first (Init 5); the run's results 12 and 11 come from
    // the archive's script.
    driver.ProcessControlResultForQC(5);
    // In the ready cases UpdateRunStatus gets the same argument whatever the final status; the
    // outcome is only read back afterwards by FinalRunStatus.
    EXPECT_EQ(archive->calls, c.calls);
    EXPECT_EQ(errors.events, c.events);
    EXPECT_EQ(reports->requests, c.prints);
  }
}

// R-4s across passes for result 12 because 2.5 and 2.1 differ by only 0.4. Result 11, judged
// within its level on -0.4 and 0.1, keeps a passing record of its own.
TEST_F(DriverTest, OnlyTheNewestResultOfTheRunIsJudgedAcrossTheLevels) {
  scriptReadyRun(RULE_CRITERIA_MULTIRULES, QC_RUN_PASSED);
  archive->across = {2.5, 2.1};  // 2-2s across fails high
  driver.ProcessControlResultForQC(5);

  // One record per result, keyed by result ID; the newest result's failure does not carry over
  // into the older one's overall status.
  ASSERT_EQ(archive->stored.size(), 2u);
  const typeEvaluateData& newest = archive->stored[12];
  const typeEvaluateData& older = archive->stored[11];
  EXPECT_EQ(newest.RuleStatus[3], QCR_FAILED_HIGH);
  EXPECT_EQ(newest.RuleStatus[4], QCR_PASSED);
  EXPECT_EQ(newest.OverallStatus, QCR_FAILED);
  // These are the indices of the ten across rules; 0 is the status left where no rule was judged.
  for (int acrossRule : {3, 4, 6, 8, 10, 13, 15, 17, 19, 21}) EXPECT_EQ(older.RuleStatus[acrossRule], 0) << acrossRule;
  EXPECT_EQ(older.RuleStatus[1], QCR_PASSED);
  EXPECT_EQ(older.RuleStatus[2], QCR_PASSED);
  EXPECT_EQ(older.OverallStatus, QCR_PASSED);
  EXPECT_TRUE(older.Complete);
}

// Every failure here is published on the channel and ProcessControlResultForQC returns normally.
// The archive is terminated on each path, and each driver method the error passes through adds its
// name to the source chain.
TEST_F(DriverTest, ErrorsArePublishedWithTheTestNameAndTheCallReturns) {
  // failingMember names the archive call that raises failure; an empty name makes no call raise.
  const struct {
    const char* what;
    QString failingMember;
    platform::Error failure;
    enumRuleCriteria criteria;
    QStringList calls;
    QStringList events;
  } cases[] = {
      {"the result cannot be loaded: no test name yet", "Init",
       platform::Error(platform::objectError(0x80047E38u),
                       QStringLiteral("|QCSupportArchive::IQCSupportArchive_Init"), QString()),
       RULE_CRITERIA_MULTIRULES,
       {"Init 5", "Terminate"},
       {"9 80047e38 [|QCSupportArchive::IQCSupportArchive_Init | Verdictors::ProcessControlResultForQC] []"}},
      {"a platform runtime error goes out under the library's number", "GetResultIDs",
       platform::Error::runtime(platform::RuntimeError::Overflow, QStringLiteral("QCSupportArchive")),
       RULE_CRITERIA_MULTIRULES, kStart + QStringList{"RuleCriteria", "NumberOfControls", "GetResultIDs", "Terminate"},
       {"9 80047e38 [QCSupportArchive | Verdictors::ProcessControlResultForQC] [TSH  6]"}},
      {"a criteria outside 1 to 3 stores no evaluation and no run status", "",
       platform::Error(0, QString(), QString()), static_cast<enumRuleCriteria>(4),
       kStart + QStringList{"RuleCriteria", "NumberOfControls", "GetResultIDs", "Init 12", "Terminate"},
       {"9 80047e38 [|Verdictors::DetermineAcceptanceCriteria|Verdictors::ProcessVerdictors | "
        "Verdictors::ProcessControlResultForQC] [TSH]"}},
      {"a missing evaluation row ends the run's evaluation", "UpdateEvaluationStatus",
       platform::Error(platform::objectError(0x80047E38u), QStringLiteral("|QCSupportArchive::X"), QString()),
       RULE_CRITERIA_MULTIRULES,
       kStart + QStringList{"RuleCriteria", "NumberOfControls", "GetResultIDs", "Init 12", "GetZScores 40",
                            "GetZScores 41", "NumOfWithinRun", "UpdateEvaluationStatus", "Terminate"},
       {"9 80047e38 [|QCSupportArchive::X|Verdictors::ProcessVerdictors | Verdictors::ProcessControlResultForQC] "
        "[TSH]"}},
      // The failure message's own failure is published, the archive released; the report step then finds
      // no loaded result and that is published too.
      {"the run's outcome cannot be read back", "FinalRunStatus",
       platform::Error(platform::objectError(0x80047E38u), QStringLiteral("|QCSupportArchive::F"), QString()),
       RULE_CRITERIA_MULTIRULES,
       kStart + QStringList{"RuleCriteria", "NumberOfControls", "GetResultIDs", "Init 12", "GetZScores 40",
                            "GetZScores 41", "NumOfWithinRun", "UpdateEvaluationStatus", "Init 11", "GetZScores 40",
                            "NumOfWithinRun", "UpdateEvaluationStatus", "UpdateRunStatus 5", "FinalRunStatus",
                            "Terminate", "PrintQCReport", "RunID", "Terminate"},
       {"9 80047e38 [|QCSupportArchive::F | Verdictors::LogFailedMessage] [TSH]",
        "9 80047e38 [|Verdictors::PrintQCReport | Verdictors::ProcessControlResultForQC] [TSH  91]"}},
  };
  // If Init fails, there is no test name yet, so the event's last bracket is empty. A platform
  // runtime error goes out under the driver's number and carries its own after the test name. An
  // unknown criteria stops after loading the newest result, with no evaluation or run status
  // written, and a failed evaluation write stops before the older result is loaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // scriptReadyRun leaves the run ready, so only the failure decides where the calls stop.
    scriptReadyRun(c.criteria, QC_RUN_PASSED);
    archive->failingMember = c.failingMember;
    archive->failure = c.failure;
    archive->calls.clear();
    errors.events.clear();

    driver.ProcessControlResultForQC(5);
    EXPECT_EQ(archive->calls, c.calls);
    EXPECT_EQ(errors.events, c.events);
    // No case here reaches the report writer, not even the last, whose report step fails first.
    EXPECT_TRUE(reports->requests.isEmpty());
  }
}

// The run is fully stored and its failure message published before printing. The writer's error
// then goes out with PrintQCReport and ProcessControlResultForQC added to its source and the test
// name appended, while its description does not appear in the event.
TEST_F(DriverTest, AReportWriterFailureIsPublishedAfterTheRunIsStored) {
  archive->runStatus = QC_RUN_TOO_FEW_RESULTS;
  archive->finalStatus = QC_RUN_TOO_FEW_RESULTS;
  archive->printQC = true;
  reports->failure = platform::Error(platform::objectError(0x80047A45u), QStringLiteral("ReportManager::PrintReport"),
                                     QStringLiteral("PRINTING ERROR"));
  driver.ProcessControlResultForQC(5);
  EXPECT_EQ(archive->calls, kStart + QStringList{"UpdateRunStatus 3"} + kRunEnd);
  EXPECT_EQ(errors.events,
            (QStringList{"9 80047e3b [Verdictors::LogFailedMessage] [TSH]",
                         "9 80047a45 [ReportManager::PrintReport|Verdictors::PrintQCReport | "
                         "Verdictors::ProcessControlResultForQC] [TSH]"}));
}

// The witness raises on every event, so the QCRunStatus failure cannot be published. The caller
// gets the channel's error instead, with Verdictors::ErrorChannel added to the witness's source.
TEST_F(DriverTest, AnErrorThatCannotBePublishedReachesTheCaller) {
  archive->failingMember = QStringLiteral("QCRunStatus");
  errors.raiseOnEvent = true;
  platform::Error error = expectedError([&] { driver.ProcessControlResultForQC(5); });
  EXPECT_EQ(error.number(), platform::RuntimeError::InvalidProcedureCall);
  EXPECT_EQ(error.source(), QStringLiteral("Monitor|Verdictors::ErrorChannel"));

  // With no channel set, the same failure has nowhere to go and surfaces as ObjectVariableNotSet.
  Verdictors withoutChannel{[this] { return archive; }};
  withoutChannel.Init(nullptr);
  error = expectedError([&] { withoutChannel.ProcessControlResultForQC(5); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_EQ(error.source(), QStringLiteral("|Verdictors::ErrorChannel"));

  // A channel without Init also ends in ObjectVariableNotSet, raised to the caller rather than
  // published.
  Verdictors withoutInit{[this] { return archive; }};
  withoutInit.EventChannelForErrorMonitor(channel);
  EXPECT_EQ(expectedError([&] { withoutInit.ProcessControlResultForQC(5); }).number(),
            platform::RuntimeError::ObjectVariableNotSet);
}

// SetUp's Init made one report manager, and each Init that gets past the connection makes a fresh
// one. The channel set in SetUp stays in use, as the published event shows.
TEST_F(DriverTest, InitReplacesArchiveAndReportManagerAndKeepsTheChannel) {
  ASSERT_EQ(reportManagersMade, 1);
  auto second = std::make_shared<ScriptedArchive>();
  second->runStatus = QC_RUN_TOO_MANY_RESULTS;
  second->finalStatus = QC_RUN_TOO_MANY_RESULTS;
  archive = second;
  driver.Init(nullptr);
  EXPECT_EQ(reportManagersMade, 2);
  driver.ProcessControlResultForQC(5);
  // Init's own calls land on the new archive, which SetUp never cleared, so its first call is the
  // connection setup.
  EXPECT_EQ(second->calls.value(0), QStringLiteral("SetupDBConnection"));
  EXPECT_EQ(errors.events, (QStringList{"9 80047e3c [Verdictors::LogFailedMessage] [TSH]"}));

  // A failure after the new archive is taken leaves it in place and the old report manager.
  auto third = std::make_shared<ScriptedArchive>();
  third->failingMember = QStringLiteral("SetupDBConnection");
  third->failure = platform::Error(platform::objectError(0x80047E38u), QStringLiteral("QC"), QString());
  archive = third;
  // Init raises with its name added to the archive's source. No report manager is made, so the
  // failure comes before that step, yet the third archive is the one the driver uses next.
  EXPECT_EQ(expectedError([&] { driver.Init(nullptr); }).source(), QStringLiteral("QC|Verdictors::Init"));
  EXPECT_EQ(reportManagersMade, 2);
  third->failingMember.clear();
  driver.ProcessControlResultForQC(5);
  // Index 0 is the failed SetupDBConnection; the handover then starts on the third archive.
  EXPECT_EQ(third->calls.mid(1, 3), kStart);
}

// ResetForTests drops the process's object: two factories before it share one pointer, and a
// factory after it makes a new one. The last reset keeps the next test from inheriting this one.
TEST(VerdictorsFactoryTest, EveryFactoryHandsOutTheOneObjectOfTheProcess) {
  VerdictorsSingletons::ResetForTests();
  const std::shared_ptr<Verdictors> first = VerdictorsFactory().CreateVerdictors();
  const std::shared_ptr<Verdictors> second = VerdictorsFactory().CreateVerdictors();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  VerdictorsSingletons::ResetForTests();
  EXPECT_NE(VerdictorsFactory().CreateVerdictors(), nullptr);
  VerdictorsSingletons::ResetForTests();
}

}  // namespace
}  // namespace verdictors
