// A host killed between a patient sample's last result and what the sample sets off (its ratio rows, its
// follow-up sample): the next start does what the kill cut, each step once, before the late report,
// which then shows the ratio. The host runs in a child process whose last free and total PSA pair and
// flagged repeated qualitative test finish the sample; the database refuses the write the kill is aimed
// at, and the child is killed (SIGKILL) the moment that refusal is published, before anything else of
// it is written or taken back.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace frontdesk::testing {
namespace {

constexpr int16_t kTPSA = 3, kRepeatedTest = 46;
constexpr int16_t kCup = 12, kSequence = 7;

// Kills its process at the first error published by the steps a finished sample sets off.
class KillAtTheSteps : public platform::ISubscriber {
 public:
  bool OnPublisherEvent(int32_t, QVariant& vData) override {
    const auto error = vData.value<platform::ErrorEventData>();
    for (const char* step : {"ProcessRatioTests", "Followup", "OwedSampleSteps"})
      if (error.Source.contains(QLatin1String(step))) ::raise(SIGKILL);
    return true;
  }
};

// Notes, as each report is printed, how many ratio rows its sample holds then.
class RatioNotingReportManager : public RecordingReportManager {
 public:
  std::function<int(int32_t)> ratioRowsOf;
  std::vector<std::pair<int32_t, int>> printed;  // sample, its ratio rows when printed
  void PrintReport(globals::enumReportName report, int32_t record, double from, double to) override {
    printed.emplace_back(record, ratioRowsOf(record));
    RecordingReportManager::PrintReport(report, record, from, to);
  }
};

class OwedStepsKillTest : public HomeFixture {
 protected:
  OwedStepsKillTest() {
    HomeReportManagerMaker::Install([this] {
      noting = std::make_shared<RatioNotingReportManager>();
      noting->ratioRowsOf = [this](int32_t sample) { return ratioRows(sample); };
      reports = noting;
      return noting;
    });
    // Long patient reports printed automatically; every total PSA dose in range, so that the pair forms
    // whatever the measurement gives.
    execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 1"));
    execute(QStringLiteral("UPDATE Tests SET Tests_AssayMin = -1000000, Tests_AssayMax = 1000000 WHERE Tests_ID = 3"));
    execute(QStringLiteral("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_NumOfRepeatTests, Tests_Formula) "
                           "VALUES (46, 'HEPQ', 2, 4)"));
    execute(QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_TestUnitLotNum, "
                           "Kits_ReagentLotNum, Kits_ExpDate, Kits_Active) VALUES (46, 46, 4600, 40, 41, 46500, -1)"));
  }

  // A patient sample of a stopped run in process: its free PSA finished in range, its repeated
  // qualitative test flagged (a follow-up is due), its total PSA still to be measured.
  void sampleInProcess() {
    // Each child numbers its messages from the same start: none is taken for an earlier child's.
    execute(QStringLiteral("DELETE FROM StoredTubeModel"));
    execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    sample = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS, kCup, QStringLiteral("PSA-1"));
    execute(QStringLiteral("UPDATE Samples SET Sam_SeqNum = ? WHERE Sam_ID = ?"), {kSequence, sample});
    freePSA = db.addResult(sample, 4, globals::STATUS_FINISHED);
    execute(QStringLiteral("UPDATE Results SET Res_CalcAnswer = 0.8, Res_TotalDilution = 1, Res_TimeAnalyzed = 1 "
                           "WHERE Res_ID = ?"),
            {freePSA});
    const int32_t repeated = db.addResult(sample, kRepeatedTest, globals::STATUS_FINISHED);
    execute(QStringLiteral("UPDATE Results SET Res_RatioFlag = 1 WHERE Res_ID = ?"), {repeated});
    totalPSA = db.addResult(sample, kTPSA, globals::STATUS_IN_PROCESS);
    execute(QStringLiteral("UPDATE Results SET Res_TestUnitLot = 13 WHERE Res_ID = ?"), {totalPSA});
  }

  // In a child process: a host in recovery mode stores the total PSA measurement, which finishes the
  // sample, and is killed at the first failure of what the sample sets off. Answers whether it was.
  bool finishAndKill() {
    const pid_t child = ::fork();
    if (child == 0) {
      makeHome();
      home->RecoveryModeON(true);
      KillAtTheSteps killer;
      errorChannel->Subscribe(&killer, platform::kErrorEventId);
      startRun();
      rawMessage();
      result(kCup, kSequence, kTPSA, 13, 23, 30000);
      // Never killed: say what happened instead.
      std::fprintf(stderr, "not killed:\n%s\n", qPrintable(errors.errorLines().join(QLatin1Char('\n'))));
      ::_exit(3);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  int ratioRows(int32_t of) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults WHERE RR_SampleID = ?"), {of}).toInt();
  }
  int followups() { return scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_LinkToSampleID = ?"), {sample}).toInt(); }
  int owed() { return scalar(QStringLiteral("SELECT COUNT(*) FROM SampleStepsDue")).toInt(); }

  // A start as the host makes it: the steps owed, then the late reports.
  int start() {
    makeHome();
    const int done = home->DoOwedSampleSteps();
    home->PrintMissedReports();
    return done;
  }

  std::shared_ptr<RatioNotingReportManager> noting;
  int32_t sample = 0, freePSA = 0, totalPSA = 0;
};

TEST_F(OwedStepsKillTest, WhatAKillCutOffAFinishedSampleIsDoneOnceAtTheNextStartBeforeItsLateReport) {
  struct Case {
    const char* name;
    const char* refused;  // the write the kill is aimed at, refused by the database
    int ratioRowsLeft, followupsLeft;  // what the kill left
  };
  const Case cases[] = {
      {"killed before its follow-up sample", "BEFORE INSERT ON Samples WHEN NEW.Sam_LinkToSampleID > 0", 0, 0},
      {"killed before its ratio row", "BEFORE INSERT ON RatioResults", 0, 1},
      // The ratio row stored, the kill at the marking of its pair: the row goes with the marks, as one.
      {"killed between its ratio row and the marks of its pair",
       "BEFORE UPDATE OF Res_RatioResult ON Results WHEN NEW.Res_RatioResult <> 0", 0, 1},
      {"killed before its debt was taken off", "BEFORE DELETE ON SampleStepsDue", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sampleInProcess();
    execute(QStringLiteral("CREATE TRIGGER KillHere %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(QLatin1String(c.refused)));
    ASSERT_TRUE(finishAndKill());
    execute(QStringLiteral("DROP TRIGGER KillHere"));
    // The sample finished with its last result; what it set off is owed.
    ASSERT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {sample}).toInt(), 20);
    ASSERT_GE(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {totalPSA}).toInt(), 20);
    EXPECT_EQ(ratioRows(sample), c.ratioRowsLeft);
    EXPECT_EQ(followups(), c.followupsLeft);
    EXPECT_EQ(owed(), 1);

    errors.clear();
    EXPECT_EQ(start(), c.ratioRowsLeft == 0 || c.followupsLeft == 0 ? 1 : 0);
    // Nothing failed; the log says the report came late.
    EXPECT_EQ(errors.errors().size(), errors.errors(FrontdeskError::ReportPrintedLate).size())
        << errors.errorLines().join('\n').toStdString();
    EXPECT_EQ(errors.errors(FrontdeskError::ReportPrintedLate).size(), 1u) << errors.errorLines().join('\n').toStdString();
    // The due ratio row once, the pair marked, one follow-up, nothing owed.
    EXPECT_EQ(ratioRows(sample), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT RR_Test1ResID || '/' || RR_Test2ResID FROM RatioResults WHERE RR_SampleID = ?"),
                     {sample})
                  .toString(),
              QStringLiteral("%1/%2").arg(freePSA).arg(totalPSA));
    for (const int32_t result : {freePSA, totalPSA})
      EXPECT_EQ(scalar(QStringLiteral("SELECT Res_RatioResult FROM Results WHERE Res_ID = ?"), {result}).toInt(), -1);
    EXPECT_EQ(followups(), 1);
    EXPECT_EQ(owed(), 0);
    // Its late report came after the ratio row: it shows the ratio.
    ASSERT_EQ(noting->printed.size(), 1u);
    EXPECT_EQ(noting->printed.front(), std::make_pair(sample, 1));

    // Another start makes nothing again.
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(ratioRows(sample), 1);
    EXPECT_EQ(followups(), 1);
    EXPECT_TRUE(noting->printed.empty());
    home->DestroyHomeMain();
    home.reset();
  }
}

}  // namespace
}  // namespace frontdesk::testing
