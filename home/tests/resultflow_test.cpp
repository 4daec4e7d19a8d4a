// The result road: results to result calculation and back, the queue of screen events drained once per
// cycle, the auto-print step, and follow-up samples.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"
#include "results/reckonererror.h"
#include "platform/core/settingsstore.h"
#include "platform/db/tests/fulldiskvfs.h"
#include "platform/reporting/printservicecut.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace frontdesk::testing {
namespace {

class ResultFlowTest : public HomeFixture {
 protected:
  void SetUp() override { makeHome(); }
  QVariant resultColumn(int32_t id, const char* column) {
    return scalar(QStringLiteral("SELECT %1 FROM Results WHERE Res_ID = ?").arg(QLatin1String(column)), {id});
  }
  std::vector<ChannelRecorder::Heard> heardOf(int32_t id) const {
    std::vector<ChannelRecorder::Heard> out;
    for (const auto& h : screens.heard)
      if (h.id == id) out.push_back(h);
    return out;
  }
  globals::typeSampleInfo sampleInfo(int32_t id, globals::enumSampleType type) {
    globals::typeSampleInfo info;
    info.lSampleID = id;
    info.enSampleType = type;
    return info;
  }
  reckoner::IMainEvents& engineEvents() { return *home; }
};

// Answers the result list while an event is published, as a screen does.
class ResultListReader : public platform::ISubscriber {
 public:
  explicit ResultListReader(HomeMain& home) : m_home(home) {}
  QStringList seen;
  bool OnPublisherEvent(int32_t lEventID, QVariant&) override {
    const typeResultList list = m_home.UpdateResultList();
    seen << QStringLiteral("%1 %2 %3 %4 %5").arg(lEventID).arg(list.sSampleCup, list.sAccession, list.sTestName, list.sResult);
    return true;
  }

 private:
  HomeMain& m_home;
};

TEST_F(ResultFlowTest, AMeasuredTubeFinishesItsResultAndSampleAndBothAreAnnouncedAndPrintedNextCycle) {
  startRun();
  const auto tube = tubeInLuminometer(7, 4, kTSH, 11, 0);
  ASSERT_EQ(home->LuminometerCol().at(0), tube);
  ResultListReader reader(*home);
  for (int32_t id : {2, 3}) screenChannel->Subscribe(&reader, id);
  reports->calls.clear();
  result(7, 4, kTSH, 11, 21, 20000);
  EXPECT_GE(resultColumn(tube->ResultID, "Res_Status").toInt(), 20) << errors.errorLines().join('\n').toStdString();
  EXPECT_NE(resultColumn(tube->ResultID, "Res_CalcAnswer").toDouble(), globals::kNoValue);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {tube->SampleID}).toInt(), 20);
  EXPECT_TRUE(heardOf(2).empty());
  advanceSeconds(30);
  reagentVolume(0, 150);
  ASSERT_EQ(heardOf(2).size(), 1u);
  ASSERT_EQ(heardOf(3).size(), 1u);
  EXPECT_EQ(heardOf(2).front().data.value<globals::typeResultID>().lResultID, tube->ResultID);
  EXPECT_EQ(heardOf(3).front().data.value<globals::typeSampleInfo>().lSampleID, tube->SampleID);
  const QString text = QStringLiteral("value%1 units%1").arg(tube->ResultID);
  EXPECT_EQ(reader.seen, (QStringList{QStringLiteral("2 7  TSH ") + text, QStringLiteral("3 7  TSH ") + text}));
  // The demo configuration prints patients on the long report.
  EXPECT_EQ(reports->calls,
            (QStringList{QStringLiteral("tick"), QStringLiteral("print 4 %1").arg(tube->SampleID), QStringLiteral("tick")}));
}

TEST_F(ResultFlowTest, AResultWithoutItsTubeIsReportedAndLeftForTheOperatorUnlessInRecoveryMode) {
  for (bool recovery : {false, true}) {
    SCOPED_TRACE(recovery);
    makeHome();
    home->RecoveryModeON(recovery);
    startRun();
    const auto tube = tubeInLuminometer(7, static_cast<int16_t>(recovery ? 5 : 4), kTSH, 11, 0);
    for (int i = 0; i < 27; ++i) cycle({});
    errors.clear();
    result(7, static_cast<int16_t>(recovery ? 5 : 4), kTSH, 11, 21, 20000);
    const int status = resultColumn(tube->ResultID, "Res_Status").toInt();
    ASSERT_TRUE(errors.hasError(FrontdeskError::ResultWithoutTube)) << errors.errorLines().join('\n').toStdString();
    const QString logged = errors.errors(FrontdeskError::ResultWithoutTube).front().AdditionalString;
    if (recovery) {
      // Stored, and the log says that the tube's temperature history is not known.
      EXPECT_GE(status, 20);
      EXPECT_EQ(logged, QStringLiteral("%1 stored in recovery mode without its tube's temperature history")
                            .arg(tube->ResultID));
    } else {
      // Left unfinished, and the log keeps what the analyser measured.
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(logged.startsWith(QStringLiteral("%1 | raw: cup 7, sequence 4, assay %2, assay lot 11, reagent lot 21")
                                        .arg(tube->ResultID)
                                        .arg(kTSH)))
          << logged.toStdString();
      EXPECT_TRUE(logged.contains(QStringLiteral("counts 20019 20020 20021 20019"))) << logged.toStdString();
    }
  }
}

// A host started anew after the analyser began a new run: the stopped run's samples in process carry
// the same sequence and cup numbers as the new run's. A measurement goes to the sample whose tube
// stands in the luminometer; with no such tube it is refused and published, and no row takes it.
TEST_F(ResultFlowTest, AMeasurementMatchingTwoRunsSamplesGoesToTheTubeInTheLuminometerOrIsRefused) {
  home->RecoveryModeON(true);
  const auto stoppedRunSample = [&](int16_t cup, int16_t sequence) {
    const int32_t sampleId = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS, cup,
                                          QStringLiteral("OLD-%1").arg(cup));
    execute(QStringLiteral("UPDATE Samples SET Sam_SeqNum = ? WHERE Sam_ID = ?"), {sequence, sampleId});
    const int32_t resultId = db.addResult(sampleId, 1, globals::STATUS_IN_PROCESS);
    execute(QStringLiteral("UPDATE Results SET Res_TestUnitLot = 11 WHERE Res_ID = ?"), {resultId});
    return resultId;
  };
  const int32_t olderOfCup7 = stoppedRunSample(7, 4);
  startRun();
  const auto tube = tubeInLuminometer(7, 4, kTSH, 11, 0);
  errors.clear();
  result(7, 4, kTSH, 11, 21, 20000);
  EXPECT_GE(resultColumn(tube->ResultID, "Res_Status").toInt(), 20) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(resultColumn(olderOfCup7, "Res_Status").toInt(), globals::STATUS_IN_PROCESS);
  EXPECT_EQ(resultColumn(olderOfCup7, "Res_CorrectedCPS").toInt(), 0);

  // Two samples of cup 8 in process, neither with a tube in the luminometer.
  const int32_t first = stoppedRunSample(8, 5), second = stoppedRunSample(8, 5);
  errors.clear();
  rawMessage();
  EXPECT_TRUE(result(8, 5, kTSH, 11, 21, 30000));
  for (const int32_t id : {first, second}) {
    EXPECT_EQ(resultColumn(id, "Res_Status").toInt(), globals::STATUS_IN_PROCESS);
    EXPECT_EQ(resultColumn(id, "Res_CorrectedCPS").toInt(), 0);
  }
  const auto refused = errors.errors(reckoner::ReckonerError::MeasurementOfSeveralSamples);
  ASSERT_EQ(refused.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_TRUE(refused.front().AdditionalString.contains(QStringLiteral("cup 8, sequence 5: samples ")))
      << refused.front().AdditionalString.toStdString();
  EXPECT_TRUE(refused.front().AdditionalString.contains(QStringLiteral("counts 30019 30020 30021")))
      << refused.front().AdditionalString.toStdString();
}

TEST_F(ResultFlowTest, InRecoveryModeATubeThatWasFollowedKeepsItsTemperatureMark) {
  home->RecoveryModeON(true);
  startRun();
  const auto tube = tubeInLuminometer(7, 4, kTSH, 11, 0);
  temperatures(1220, 1200);
  ASSERT_EQ(tube->TempStatus, 200);
  result(7, 4, kTSH, 11, 21, 20000);
  EXPECT_EQ(resultColumn(tube->ResultID, "Res_TempStatus").toInt(), 200);
  EXPECT_FALSE(errors.hasError(FrontdeskError::ResultWithoutTube));
}

TEST_F(ResultFlowTest, ALuminometerTemperatureMarkReachesTheResult) {
  startRun();
  const auto tube = tubeInLuminometer(7, 4, kTSH, 11, 0);
  temperatures(1220, 1200);
  EXPECT_EQ(tube->TempStatus, 200);
  temperatures(1220, 1200);
  EXPECT_EQ(tube->TempStatus, 200);
  result(7, 4, kTSH, 11, 21, 20000);
  EXPECT_EQ(resultColumn(tube->ResultID, "Res_TempStatus").toInt(), 200);
  EXPECT_EQ(resultColumn(tube->ResultID, "Res_Status").toInt(), 33);
}

TEST_F(ResultFlowTest, ResultTextsByStatusAndSampleType) {
  struct Case {
    const char* name;
    globals::enumSampleType type;
    int32_t status;
    double dose;
    const char* expected;
  };
  for (const Case& c : {Case{"patient", globals::SAMPLE_PATIENT, 20, 1.5, "value9 units9"},
                        Case{"adjustor count", globals::SAMPLE_ADJUSTOR, 20, 4200, "4200CPS"},
                        Case{"hold wins over the adjustor rule", globals::SAMPLE_ADJUSTOR, 3, 4200, "Hold"},
                        Case{"error", globals::SAMPLE_CONTROL, 45, 0, "Error"}}) {
    SCOPED_TRACE(c.name);
    globals::typeResultID id{9, c.type, 1};
    QString accession = QStringLiteral("A1");
    int16_t cup = 12;
    globals::typeDoseResult dose{c.dose, 0};
    int32_t test = kFT4;
    auto status = static_cast<globals::enumStatus>(c.status);
    engineEvents().ResultComplete(id, accession, cup, dose, test, status);
    const typeResultList list = home->UpdateResultList();
    EXPECT_EQ(list.sResult, QString::fromLatin1(c.expected));
    EXPECT_EQ(list.sTestName, QStringLiteral("FT4"));
    EXPECT_EQ(list.sSampleCup, QStringLiteral("12"));
  }
}

TEST_F(ResultFlowTest, AFinishedResultOfAnUnknownTestIsReportedAndNotAnnounced) {
  globals::typeResultID id{9, globals::SAMPLE_PATIENT, 1};
  QString accession = QStringLiteral("NEW");
  int16_t cup = 3;
  globals::typeDoseResult dose;
  int32_t test = 77;
  auto status = globals::STATUS_FINISHED;
  engineEvents().ResultComplete(id, accession, cup, dose, test, status);
  ASSERT_TRUE(errors.hasError(FrontdeskError::TestMissing));
  EXPECT_EQ(errors.errors(FrontdeskError::TestMissing).front().Source,
            QStringLiteral("HomeMain|m_objReckoner_ResultComplete|"));
  reagentVolume(0, 150);
  EXPECT_TRUE(heardOf(2).empty());
  EXPECT_EQ(home->UpdateResultList().sAccession, QStringLiteral("NEW"));
  EXPECT_EQ(home->UpdateResultList().sSampleCup, QStringLiteral("3"));
}

TEST_F(ResultFlowTest, QueuedEventsGoOutInOrderAndAFastCycleDefersTheirPrintsToTheNextCycleThatIsNot) {
  struct Case {
    double seconds;
    bool fast;
  };
  const QStringList printed{QStringLiteral("print 1 8"), QStringLiteral("tick"), QStringLiteral("print 4 1"),
                            QStringLiteral("tick")};
  for (const Case& c : {Case{10, true}, Case{14.9, true}, Case{15, false}, Case{-5, true}}) {
    SCOPED_TRACE(c.seconds);
    makeHome();
    screens.clear();
    int32_t adjustment = 8;
    auto patient = sampleInfo(1, globals::SAMPLE_PATIENT);
    engineEvents().AdjustmentComplete(adjustment);
    engineEvents().SampleComplete(patient);
    reports->calls.clear();
    advanceSeconds(c.seconds);
    reagentVolume(0, 150);
    std::vector<int32_t> published;
    for (int32_t id : screens.ids())
      if (id <= 4) published.push_back(id);
    EXPECT_EQ(published, (std::vector<int32_t>{4, 3}));
    EXPECT_EQ(reports->calls, c.fast ? QStringList() : printed);
    // The next cycle: a fast one prints nothing yet and ticks once for its empty queue; the first
    // cycle that is not fast prints what was deferred, in order, before its own tick.
    reports->calls.clear();
    reagentVolume(0, 150);
    EXPECT_EQ(reports->calls, QStringList{QStringLiteral("tick")});
    reports->calls.clear();
    advanceSeconds(30);
    reagentVolume(0, 150);
    EXPECT_EQ(reports->calls, c.fast ? printed + QStringList{QStringLiteral("tick")} : QStringList{QStringLiteral("tick")});
  }
}

TEST_F(ResultFlowTest, APrintDeferredByAFastCycleIsMadeAtTeardownBeforeTheShortPageIsFlushed) {
  makeHome();
  auto patient = sampleInfo(3, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(patient);
  advanceSeconds(30);
  reagentVolume(0, 150);  // the completion is published with this cycle's drain ...
  engineEvents().SampleComplete(patient);
  reports->calls.clear();
  advanceSeconds(2);
  reagentVolume(0, 150);  // ... and the second one in a fast cycle
  EXPECT_EQ(reports->calls, QStringList());
  home.reset();
  EXPECT_EQ(reports->calls, (QStringList{QStringLiteral("print 4 3"), QStringLiteral("tick"), QStringLiteral("flush")}));
}

TEST_F(ResultFlowTest, AStopHandsOnTheQueuedEventsAndTheDeferredPrintsWithoutWaitingForTheNextCycle) {
  makeHome();
  auto deferred = sampleInfo(3, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(deferred);
  advanceSeconds(2);
  reagentVolume(0, 150);  // published in a fast cycle: its print waits
  auto queued = sampleInfo(4, globals::SAMPLE_PATIENT);
  int32_t adjustment = 8;
  engineEvents().SampleComplete(queued);
  engineEvents().AdjustmentComplete(adjustment);
  screens.clear();
  reports->calls.clear();

  home->HandOverQueuedEvents();
  std::vector<int32_t> published;
  for (int32_t id : screens.ids())
    if (id <= 4) published.push_back(id);
  EXPECT_EQ(published, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(heardOf(3).front().data.value<globals::typeSampleInfo>().lSampleID, 4);
  EXPECT_EQ(reports->calls, (QStringList{"print 4 3", "tick", "print 4 4", "tick", "print 1 8", "tick"}));
  // Nothing is held any more: a second hand-over and the teardown publish and print nothing again.
  screens.clear();
  reports->calls.clear();
  home->HandOverQueuedEvents();
  home.reset();
  EXPECT_TRUE(screens.heard.empty());
  EXPECT_EQ(reports->calls, QStringList{"flush"});
}

TEST_F(ResultFlowTest, AtStartAFinishedSampleWhoseAutomaticPrintNeverRanIsPrintedOnceAndLogged) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 1"));
  makeHome();
  const int32_t missed = db.addSample(globals::SAMPLE_PATIENT, 20, 1, QStringLiteral("MISSED"));
  const int32_t running = db.addSample(globals::SAMPLE_PATIENT, 1, 2, QStringLiteral("RUNNING"));
  const int32_t adjustor = db.addSample(globals::SAMPLE_ADJUSTOR, 20, 3, QStringLiteral("ADJ"));
  // Printed the usual way, through its screen event: noted, so never printed again.
  const int32_t printed = db.addSample(globals::SAMPLE_PATIENT, 20, 4, QStringLiteral("PRINTED"));
  auto done = sampleInfo(printed, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(done);
  advanceSeconds(30);
  reagentVolume(0, 150);
  ASSERT_TRUE(reports->calls.contains(QStringLiteral("print 4 %1").arg(printed)));
  reports->calls.clear();
  errors.clear();

  EXPECT_EQ(home->PrintMissedReports(), 1);
  EXPECT_EQ(reports->calls, QStringList{QStringLiteral("print 4 %1").arg(missed)});
  const auto late = errors.errors(FrontdeskError::ReportPrintedLate);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late.front().Source, QStringLiteral("HomeMain|PrintMissedReports"));
  EXPECT_EQ(late.front().AdditionalString, QStringLiteral("sample %1, accession MISSED").arg(missed));
  // The adjustor sample had no report due: it is noted without a print or a log line.
  for (const int32_t id : {missed, adjustor, printed})
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {id}).toInt(), 1) << id;
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {running}).toInt(), 0);

  // The next start finds nothing owed.
  reports->calls.clear();
  makeHome();
  reports->calls.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_EQ(reports->calls, QStringList());
}

// Prints run beside the analyser's line: a report written is noted at once, where it was printed, so
// that a kill before the next cycle takes the print's outcome does not leave it owed (the next start
// would print it a second time). The cycle's own note then finds it made.
TEST_F(ResultFlowTest, AReportPrintedOffTheLinesThreadIsNotedTheMomentItIsWritten) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_AutoPrintCtl = -1, "
                         "IC_ReportFormat = 1"));
  makeHome(globals::STANDARD_MODE, true);
  const int32_t patient = db.addSample(globals::SAMPLE_PATIENT, 20, 1, QStringLiteral("KILLED-1"));
  const int32_t control = db.addSample(globals::SAMPLE_CONTROL, 20, 2, QStringLiteral("KILLED-2"));
  for (const auto& [id, type] : {std::pair{patient, globals::SAMPLE_PATIENT}, std::pair{control, globals::SAMPLE_CONTROL}}) {
    auto done = sampleInfo(id, type);
    engineEvents().SampleComplete(done);
  }
  advanceSeconds(30);
  reagentVolume(0, 150);  // the cycle hands both prints over and goes on
  const auto noted = [&] {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID IN (?, ?)"), {patient, control})
        .toInt();
  };
  // No further cycle: only the print thread can have noted them.
  for (int i = 0; i < 500 && noted() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(noted(), 2);
  // The next start owes nothing.
  makeHome();
  reports->calls.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_EQ(reports->calls, QStringList());
}

TEST_F(ResultFlowTest, AReportThatFailsToPrintIsNotNotedAsPrintedAndTheNextStartPrintsItOnce) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 1"));
  makeHome();
  const int32_t sample = db.addSample(globals::SAMPLE_PATIENT, 20, 1, QStringLiteral("FULLDISK"));
  const QString print = QStringLiteral("print 4 %1").arg(sample);
  const auto noted = [&] {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {sample}).toInt();
  };
  // The automatic print step of the run fails: logged, and the sample stays owed its print with why.
  reports->refusePrints = 1;
  reports->lastFailure = QStringLiteral("/lab/prints/PatientLong-FULLDISK.pdf cannot be written: the disk is full");
  const QString why =
      QStringLiteral("PRINTING ERROR: no space left on device: /lab/prints/PatientLong-FULLDISK.pdf cannot be written: the disk is full");
  auto done = sampleInfo(sample, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(done);
  advanceSeconds(30);
  reagentVolume(0, 150);
  ASSERT_TRUE(reports->calls.contains(print));
  // The event names the file and the reason, not the writer's bare "PRINTING ERROR".
  const auto printingErrors = errors.errors(platform::objectError(0x80047A45u));
  ASSERT_EQ(printingErrors.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(printingErrors.front().AdditionalString.toStdString(), reports->lastFailure.toStdString());
  EXPECT_EQ(noted(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT SAPD_PrintFailure FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?"), {sample}).toString(), why);

  // The next start's print fails as well: the same again.
  makeHome();
  reports->refusePrints = 1;
  reports->lastFailure = QStringLiteral("/lab/prints/PatientLong-FULLDISK.pdf cannot be written: the disk is full");
  errors.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_TRUE(reports->calls.contains(print));
  ASSERT_TRUE(errors.hasError(platform::objectError(0x80047A45u)));
  EXPECT_EQ(errors.errors(platform::objectError(0x80047A45u)).front().AdditionalString.toStdString(), reports->lastFailure.toStdString());
  EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLate).empty());
  EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLateAfterFailure).empty());
  EXPECT_EQ(noted(), 0);

  // The start after it prints it, once, into the fallback folder, and says it came late because the
  // earlier print failed, and why, and where it went and why there; the one after that owes nothing.
  makeHome();
  reports->calls.clear();
  reports->destination = reporting::PrintDestination{reporting::PrintDestination::Kind::Folder, QStringLiteral("/lab/printouts"),
                                                     QStringLiteral("the CUPS scheduler /run/cups/cups.sock is not running")};
  errors.clear();
  EXPECT_EQ(home->PrintMissedReports(), 1);
  EXPECT_EQ(reports->calls, QStringList{print});
  EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLate).empty());
  const auto late = errors.errors(FrontdeskError::ReportPrintedLateAfterFailure);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late.front().AdditionalString,
            QStringLiteral("sample %1, accession FULLDISK; %2; printed to PDF files in /lab/printouts (no printer queue: the CUPS "
                           "scheduler /run/cups/cups.sock is not running)")
                .arg(sample)
                .arg(why));
  EXPECT_EQ(noted(), 1);
  makeHome();
  reports->calls.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_EQ(reports->calls, QStringList());
}

// A short patient sample is noted as printed only when the writer says the page carrying it was written:
// a stop before that page leaves it owed, and the next start prints it on a page of its own, at once.
TEST_F(ResultFlowTest, AShortPageSampleIsNotedOnlyOnceItsPageIsWrittenAndOneAStopCutIsPrintedAtTheNextStart) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 0"));
  makeHome();
  const int32_t first = db.addSample(globals::SAMPLE_PATIENT, 20, 1, QStringLiteral("FIRST"));
  const int32_t second = db.addSample(globals::SAMPLE_PATIENT, 20, 2, QStringLiteral("SECOND"));
  const auto noted = [&](int32_t id) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {id}).toInt();
  };
  for (const int32_t id : {first, second}) {
    auto sample = sampleInfo(id, globals::SAMPLE_PATIENT);
    engineEvents().SampleComplete(sample);
  }
  reports->calls.clear();
  advanceSeconds(30);
  reagentVolume(0, 150);
  EXPECT_EQ(reports->calls, (QStringList{QStringLiteral("print 3 %1").arg(first), QStringLiteral("tick"),
                                         QStringLiteral("print 3 %1").arg(second), QStringLiteral("tick")}));
  // Both joined the page; neither is printed yet.
  EXPECT_EQ(noted(first), 0);
  EXPECT_EQ(noted(second), 0);
  // A page carrying the first is written: it alone is noted.
  reports->page = {second};
  reports->samplesWritten(globals::PatientShort, {first});
  EXPECT_EQ(noted(first), 1);
  EXPECT_EQ(noted(second), 0);

  // A kill now: the page with the second goes with the process, unwritten.
  reports->page.clear();
  makeHome();
  // The next start's page fails (a full disk): nothing is said printed and the sample stays owed, with why.
  reports->refuseFlushes = 1;
  reports->lastFailure = QStringLiteral("/lab/prints/PatientShort.pdf cannot be written: the disk is full");
  reports->calls.clear();
  errors.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_EQ(reports->calls, (QStringList{QStringLiteral("print 3 %1").arg(second), QStringLiteral("flush")}));
  EXPECT_TRUE(errors.hasError(platform::objectError(0x80047A45u))) << errors.errorLines().join('\n').toStdString();
  EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLate).empty());
  EXPECT_EQ(noted(second), 0);

  // The start after it prints its page at once, says so (and why: the page failed, not a stop) and notes
  // it; the one after that owes nothing.
  reports->page.clear();
  makeHome();
  reports->calls.clear();
  errors.clear();
  EXPECT_EQ(home->PrintMissedReports(), 1);
  EXPECT_EQ(reports->calls, (QStringList{QStringLiteral("print 3 %1").arg(second), QStringLiteral("flush")}));
  EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLate).empty());
  const auto late = errors.errors(FrontdeskError::ReportPrintedLateAfterFailure);
  ASSERT_EQ(late.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(late.front().AdditionalString,
            QStringLiteral("sample %1, accession SECOND; PRINTING ERROR: no space left on device: "
                           "/lab/prints/PatientShort.pdf cannot be written: the disk is full")
                .arg(second));
  EXPECT_EQ(noted(first), 1);
  EXPECT_EQ(noted(second), 1);
  makeHome();
  reports->calls.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_EQ(reports->calls, QStringList());
}

// A short patient page that cannot be written (a full disk at the teardown's flush, or no printer as a
// sample comes to join it) leaves each of its samples owed with why; the next start prints them and says
// for each that an earlier print failed, and why. A page written later in the same run notes them.
TEST_F(ResultFlowTest, AShortPageThatCannotBeWrittenLeavesItsSamplesOwedWithWhyAndTheNextStartSaysSo) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 0"));
  const QString lastFailure = QStringLiteral("/lab/prints/PatientShort.pdf cannot be written: the disk is full");
  const QString why = QStringLiteral("PRINTING ERROR: no space left on device: ") + lastFailure;
  const auto failure = [&](int32_t id) {
    return scalar(QStringLiteral("SELECT SAPD_PrintFailure FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?"), {id});
  };
  const auto noted = [&](int32_t id) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {id}).toInt();
  };
  const struct {
    const char* name;
    int refusedPrints;   // the samples cannot join the page
    int refusedFlushes;  // the page they joined cannot be written
  } cases[] = {{"the page fails at the teardown", 0, 1}, {"no sample can join the page", 2, 0}};
  int accession = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeHome();
    std::vector<int32_t> samples;
    for (int i = 0; i < 2; ++i) {
      const QString name = QStringLiteral("PAGE%1").arg(++accession);
      samples.push_back(db.addSample(globals::SAMPLE_PATIENT, 20, static_cast<int16_t>(accession), name));
    }
    reports->refusePrints = c.refusedPrints;
    reports->refuseFlushes = c.refusedFlushes;
    reports->lastFailure = lastFailure;
    for (const int32_t id : samples) {
      auto sample = sampleInfo(id, globals::SAMPLE_PATIENT);
      engineEvents().SampleComplete(sample);
    }
    advanceSeconds(30);
    reagentVolume(0, 150);
    home->DestroyHomeMain();
    home.reset();
    ASSERT_EQ(reports->calls.back(), QStringLiteral("flush"));
    for (const int32_t id : samples) {
      EXPECT_EQ(noted(id), 0);
      EXPECT_EQ(failure(id).toString(), why) << id;
    }

    // Started again: both printed, each said late because its print had failed, and why.
    makeHome();
    errors.clear();
    EXPECT_EQ(home->PrintMissedReports(), 2);
    EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLate).empty()) << errors.errorLines().join('\n').toStdString();
    const auto late = errors.errors(FrontdeskError::ReportPrintedLateAfterFailure);
    ASSERT_EQ(late.size(), samples.size()) << errors.errorLines().join('\n').toStdString();
    for (size_t i = 0; i < samples.size(); ++i)
      EXPECT_EQ(late[i].AdditionalString,
                QStringLiteral("sample %1, accession PAGE%2; %3").arg(samples[i]).arg(accession - 1 + static_cast<int>(i)).arg(why));
    for (const int32_t id : samples) EXPECT_EQ(noted(id), 1);
  }

  // A page that failed in the run and is written later in it: its samples are noted, owed nothing.
  makeHome();
  const int32_t later = db.addSample(globals::SAMPLE_PATIENT, 20, 9, QStringLiteral("LATER"));
  auto sample = sampleInfo(later, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(sample);
  advanceSeconds(30);
  reagentVolume(0, 150);
  reports->refuseFlushes = 1;
  reports->lastFailure = lastFailure;
  EXPECT_ANY_THROW(reports->FlushPatientBuffer());
  EXPECT_EQ(failure(later).toString(), why);
  reports->FlushPatientBuffer();
  EXPECT_EQ(noted(later), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?"), {later}).toInt(), 0);
  makeHome();
  errors.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLateAfterFailure).empty());
}

TEST_F(ResultFlowTest, ACleanStopWritesTheWaitingShortPageAndNotesItsSamples) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 0"));
  makeHome();
  const int32_t sample = db.addSample(globals::SAMPLE_PATIENT, 20, 1, QStringLiteral("WAITING"));
  auto info = sampleInfo(sample, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(info);
  home->HandOverQueuedEvents();
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {sample}).toInt(), 0);
  home->DestroyHomeMain();
  home.reset();  // the teardown's flush writes the page
  EXPECT_EQ(reports->calls.back(), QStringLiteral("flush"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {sample}).toInt(), 1);
  makeHome();
  EXPECT_EQ(home->PrintMissedReports(), 0);
}

// A finished adjustment is owed its print step, durably, from the moment result calculation announces
// it until that step ran: a stop in between prints it at the next start, once.
TEST_F(ResultFlowTest, AnAdjustmentIsOwedItsPrintUntilItsPrintStepRanAndOneAStopCutIsPrintedAtTheNextStart) {
  const auto adjustmentOf = [&] {
    execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus) VALUES (5, 10)"));
    return scalar(QStringLiteral("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories")).toInt();
  };
  const auto owed = [&](int32_t id) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustmentAutoPrintsDue WHERE AAPD_AdjustmentHistoriesID = ?"), {id}).toInt();
  };
  struct Case {
    const char* name;
    bool switchOn;
    int refused;     // prints that fail in the run
    bool stop;       // the host stops before the next cycle
    bool printedLate;
  };
  for (const Case& c : {Case{"printed in the run", true, 0, false, false}, Case{"switch off", false, 0, false, false},
                        Case{"a kill before the cycle", true, 0, true, true},
                        Case{"a kill, switch off", false, 0, true, false},
                        Case{"the print fails in the run", true, 1, false, true}}) {
    SCOPED_TRACE(c.name);
    execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_AutoPrintAdj = %1").arg(c.switchOn ? -1 : 0));
    makeHome();
    int32_t adjustment = adjustmentOf();
    const QString print = QStringLiteral("print 1 %1").arg(adjustment);
    engineEvents().AdjustmentComplete(adjustment);
    EXPECT_EQ(owed(adjustment), 1);
    if (!c.stop) {
      reports->refusePrints = c.refused;
      reports->calls.clear();
      advanceSeconds(30);
      reagentVolume(0, 150);
      EXPECT_EQ(reports->calls.contains(print), c.switchOn);
      EXPECT_EQ(owed(adjustment), c.refused > 0 ? 1 : 0);
    }
    // The next start, printing to a queue or to a folder the lab chose: the late-print event names
    // neither (only the fallback folder is named, with why).
    makeHome();
    reports->calls.clear();
    errors.clear();
    reports->destination = c.refused > 0 ? reporting::PrintDestination{reporting::PrintDestination::Kind::Folder,
                                                                      QStringLiteral("/lab/prints"), QString()}
                                         : reporting::PrintDestination{reporting::PrintDestination::Kind::Queue,
                                                                      QStringLiteral("VLPDF"), QString()};
    EXPECT_EQ(home->PrintMissedReports(), c.printedLate ? 1 : 0);
    EXPECT_EQ(reports->calls, c.printedLate ? QStringList{print} : QStringList());
    // Late for a stop, or late because the run's print failed (and why).
    const bool failedBefore = c.refused > 0;
    const auto late = errors.errors(failedBefore ? FrontdeskError::ReportPrintedLateAfterFailure : FrontdeskError::ReportPrintedLate);
    EXPECT_TRUE(errors.errors(failedBefore ? FrontdeskError::ReportPrintedLate : FrontdeskError::ReportPrintedLateAfterFailure).empty());
    ASSERT_EQ(late.size(), c.printedLate ? 1u : 0u);
    if (c.printedLate) {
      EXPECT_EQ(late.front().AdditionalString, failedBefore ? QStringLiteral("adjustment %1; PRINTING ERROR: no space left on device").arg(adjustment)
                                                            : QStringLiteral("adjustment %1").arg(adjustment));
    }
    EXPECT_EQ(owed(adjustment), 0);
    // And the start after it owes nothing.
    makeHome();
    reports->calls.clear();
    EXPECT_EQ(home->PrintMissedReports(), 0);
    EXPECT_EQ(reports->calls, QStringList());
  }
}

// A stop asked while the start prints what it owes: no report after the one in hand, and the rest stays
// owed to the next start, which prints each once.
TEST_F(ResultFlowTest, APrintThatRaisesSomethingOtherThanAnExceptionIsPublishedAndLeavesTheReportOwedWithWhy) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 1"));
  const QString why = QStringLiteral("the print failed with an exception of an unknown kind");
  for (const bool offThread : {true, false}) {
    SCOPED_TRACE(offThread ? "on the print thread" : "inline");
    makeHome(globals::STANDARD_MODE, offThread);
    errors.clear();
    const int32_t sample = db.addSample(globals::SAMPLE_PATIENT, 20, 1, QStringLiteral("FOREIGN"));
    reports->raiseForeign = true;
    auto done = sampleInfo(sample, globals::SAMPLE_PATIENT);
    engineEvents().SampleComplete(done);
    advanceSeconds(30);
    reagentVolume(0, 150);
    // Its outcome is taken up at the teardown at the latest.
    const auto printer = reports;
    makeHome();
    EXPECT_TRUE(printer->calls.contains(QStringLiteral("print 4 %1").arg(sample)));
    EXPECT_TRUE(errors.errorLines().join('\n').contains(why)) << errors.errorLines().join('\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT SAPD_PrintFailure FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?"), {sample}).toString(), why);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {sample}).toInt(), 0);
  }
}

#ifdef VL_CHECK_INVARIANTS
using ResultFlowDeathTest = ResultFlowTest;
TEST_F(ResultFlowDeathTest, PrintsPutOffTheThreadAfterAReportManagerWasAdoptedAreAFaultOfTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  makeHome();
  EXPECT_DEATH(home->PrintOffThread(), "invariant broken: !m_report");
}
#endif

TEST_F(ResultFlowTest, AStopAskedDuringTheLatePrintsLeavesTheRestOwedToTheNextStart) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 1, "
                         "IC_AutoPrintAdj = -1"));
  for (const int stopAfter : {1, 3}) {
    SCOPED_TRACE(stopAfter);
    makeHome();
    QStringList owed;
    for (int i = 0; i < 2; ++i)
      owed << QStringLiteral("print 4 %1").arg(db.addSample(globals::SAMPLE_PATIENT, 20, 10 + i, QStringLiteral("OWED")));
    for (int i = 0; i < 2; ++i) {
      execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus) VALUES (5, 10)"));
      int32_t adjustment = scalar(QStringLiteral("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories")).toInt();
      engineEvents().AdjustmentComplete(adjustment);
      owed << QStringLiteral("print 1 %1").arg(adjustment);
    }
    // Killed before any of it printed; the next start is asked to stop once `stopAfter` reports are out.
    makeHome();
    reports->calls.clear();
    EXPECT_EQ(home->PrintMissedReports([&] { return reports->calls.size() >= stopAfter; }), stopAfter);
    EXPECT_EQ(reports->calls, owed.mid(0, stopAfter));
    makeHome();
    reports->calls.clear();
    EXPECT_EQ(home->PrintMissedReports(), owed.size() - stopAfter);
    EXPECT_EQ(reports->calls, owed.mid(stopAfter));
    makeHome();
    reports->calls.clear();
    EXPECT_EQ(home->PrintMissedReports(), 0);
  }
}

TEST_F(ResultFlowTest, AnOwedAdjustmentDeletedSinceIsDroppedWithoutAPrint) {
  int32_t gone = 4711;
  engineEvents().AdjustmentComplete(gone);
  makeHome();
  reports->calls.clear();
  EXPECT_EQ(home->PrintMissedReports(), 0);
  EXPECT_EQ(reports->calls, QStringList());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustmentAutoPrintsDue")).toInt(), 0);
}

TEST_F(ResultFlowTest, AutoPrintChoosesTheReportBySampleTypeSwitchesAndFormat) {
  struct Case {
    const char* name;
    const char* configuration;
    globals::enumSampleType type;
    const char* expected;
  };
  for (const Case& c :
       {Case{"patient long", "IC_ReportFormat = 1", globals::SAMPLE_PATIENT, "print 4 5"},
        Case{"patient short", "IC_ReportFormat = 0", globals::SAMPLE_PATIENT, "print 3 5"},
        Case{"patient ZEP wins over the format", "IC_ZEPModeOn = -1", globals::SAMPLE_PATIENT, "print 5 5"},
        Case{"patients off, controls on", "IC_AutoPrintPat = 0", globals::SAMPLE_PATIENT, ""},
        Case{"control", "IC_ReportFormat = 0", globals::SAMPLE_CONTROL, "print 6 5"},
        Case{"control ZEP", "IC_ZEPModeOn = -1", globals::SAMPLE_CONTROL, "print 7 5"},
        Case{"verifier", "IC_ReportFormat = 1", globals::SAMPLE_VERIFIER, "print 8 5"},
        Case{"adjustor sample", "IC_ReportFormat = 1", globals::SAMPLE_ADJUSTOR, ""}}) {
    SCOPED_TRACE(c.name);
    execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 1"));
    execute(QStringLiteral("UPDATE VarenluxConfiguration SET %1").arg(QLatin1String(c.configuration)));
    makeHome();
    auto sample = sampleInfo(5, c.type);
    engineEvents().SampleComplete(sample);
    reports->calls.clear();
    advanceSeconds(30);
    reagentVolume(0, 150);
    QStringList expected;
    if (*c.expected) expected << QString::fromLatin1(c.expected);
    expected << QStringLiteral("tick");
    EXPECT_EQ(reports->calls, expected);
  }
}

TEST_F(ResultFlowTest, AWaitTheReportManagerRefusesStillLeavesTheResultFormatter) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_AutoprintWaitTimer = 600"));
  makeHome();
  ASSERT_TRUE(errors.hasError(platform::objectError(0x80047A45u)));
  EXPECT_EQ(errors.errors(platform::objectError(0x80047A45u)).front().Source.left(22),
            QStringLiteral("HomeMain|EventChannel|"));
  globals::typeResultID id{4, globals::SAMPLE_PATIENT, 1};
  QString accession;
  int16_t cup = 1;
  globals::typeDoseResult dose;
  int32_t test = kTSH;
  auto status = globals::STATUS_FINISHED;
  engineEvents().ResultComplete(id, accession, cup, dose, test, status);
  EXPECT_EQ(home->UpdateResultList().sResult, QStringLiteral("value4 units4"));
  EXPECT_EQ(errors.errors().size(), 1u) << errors.errorLines().join('\n').toStdString();
}

TEST_F(ResultFlowTest, WithoutAScreenChannelTheQueueKeepsItsEvents) {
  home->EventChannelForScreen(nullptr);
  auto sample = sampleInfo(5, globals::SAMPLE_CONTROL);
  engineEvents().SampleComplete(sample);
  reagentVolume(0, 150);
  ASSERT_TRUE(errors.hasError(platform::RuntimeError::ObjectVariableNotSet));
  home->EventChannelForScreen(screenChannel);
  reagentVolume(0, 150);
  EXPECT_EQ(heardOf(3).size(), 1u);
}

class FollowupTest : public ResultFlowTest {
 protected:
  void SetUp() override {
    execute(QStringLiteral("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_NumOfRepeatTests, Tests_Formula) "
                           "VALUES (46, 'HEPQ', 2, 4)"));
    execute(QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_TestUnitLotNum, "
                           "Kits_ReagentLotNum, Kits_ExpDate, Kits_Active) VALUES (46, 46, 4600, 40, 41, 46500, -1)"));
    makeHome();
  }
  // A result of the repeated test: its flag and status.
  struct Result {
    int flag;
    int status = globals::STATUS_FINISHED;
  };
  int32_t patientWithFlags(const QList<Result>& results, const QString& accession = QStringLiteral("P-100")) {
    const int32_t id = db.addSample(1, 20, 9, accession);
    execute(QStringLiteral("UPDATE PatientSamples SET PS_LName = 'Doe', PS_FName = 'Jo', PS_Sex = 2, "
                           "PS_Physician = 'Dr A' WHERE PS_SamplesID = ?"),
            {id});
    execute(QStringLiteral("UPDATE Samples SET Sam_ManualDilution = 2 WHERE Sam_ID = ?"), {id});
    for (const Result& r : results) {
      const int32_t result = db.addResult(id, 46, r.status);
      execute(QStringLiteral("UPDATE Results SET Res_RatioFlag = ? WHERE Res_ID = ?"), {r.flag, result});
    }
    return id;
  }
  int followups(int32_t first) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_LinkToSampleID = ?"), {first}).toInt();
  }
};

// The measured results of the repeated test decide; one never measured (closed as interrupted when its
// run stopped, still holding the row's "no flag yet", 255) counts for nothing. A result measured in
// error keeps its flag and counts.
TEST_F(FollowupTest, FlagsOfTheRepeatedTestDecideTheFollowupSample) {
  struct Case {
    const char* name;
    QList<Result> results;
    int expected;
  };
  constexpr int kNeverMeasured = globals::STATUS_INTERRUPTED;
  for (const Case& c : {Case{"none", {}, 0}, Case{"0", {{0}}, 0}, Case{"1", {{1}}, 1}, Case{"2", {{2}}, 1},
                        Case{"1 0", {{1}, {0}}, 1}, Case{"1 1", {{1}, {1}}, 0}, Case{"0 0", {{0}, {0}}, 0},
                        Case{"1 0 0", {{1}, {0}, {0}}, 0}, Case{"1 0 2 2", {{1}, {0}, {2}, {2}}, 0},
                        Case{"never measured", {{255, kNeverMeasured}}, 0},
                        Case{"0, and one never measured", {{0}, {255, kNeverMeasured}}, 0},
                        Case{"1, and one never measured", {{1}, {255, kNeverMeasured}}, 1},
                        Case{"measured in error without a flag", {{255, globals::STATUS_COUNT_TOO_LOW}}, 1}}) {
    SCOPED_TRACE(c.name);
    const int32_t id = patientWithFlags(c.results);
    auto sample = sampleInfo(id, globals::SAMPLE_PATIENT);
    engineEvents().SampleComplete(sample);
    EXPECT_EQ(followups(id), c.expected) << errors.errorLines().join('\n').toStdString();
  }
}

TEST_F(FollowupTest, TheFollowupCopiesThePatientAndLinksToTheFirstSampleButNeverHasOneItself) {
  const int32_t id = patientWithFlags({{1}});
  auto sample = sampleInfo(id, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(sample);
  const int32_t followup = scalar(QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_LinkToSampleID = ?"), {id}).toInt();
  ASSERT_NE(followup, 0);
  const auto row = schema::testing::TestDataFolder::rows(
      db.main(),
      QStringLiteral("SELECT Sam_Type, Sam_CreatedBy, Sam_AccessionNum, Sam_ManualDilution, PS_LName, PS_FName, PS_Sex, "
                     "PS_Physician FROM Samples JOIN PatientSamples ON PS_SamplesID = Sam_ID WHERE Sam_ID = ?"),
      {followup});
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row[0], (QVariantList{1, 3, QStringLiteral("P-100"), 2.0, QStringLiteral("Doe"), QStringLiteral("Jo"), 2,
                                  QStringLiteral("Dr A")}));
  // The follow-up's own flagged result asks for nothing more, nor does an accession beginning with %.
  const int32_t result = db.addResult(followup, 46, 20);
  execute(QStringLiteral("UPDATE Results SET Res_RatioFlag = 1 WHERE Res_ID = ?"), {result});
  auto second = sampleInfo(followup, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(second);
  EXPECT_EQ(followups(followup), 0);
  const int32_t hidden = patientWithFlags({{1}}, QStringLiteral("%QC"));
  auto third = sampleInfo(hidden, globals::SAMPLE_PATIENT);
  engineEvents().SampleComplete(third);
  EXPECT_EQ(followups(hidden), 0);
}

// A stop that cuts the print thread's prints says what that thread was doing: waiting on the printer
// service for an answer, or at another step of a print with nothing asked of the service. The print here
// holds its step until the cut comes, and then fails as a print whose waits were cut does.
TEST_F(ResultFlowTest, AStopThatCutsThePrintsSaysWhatThePrintThreadWasDoing) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintCtl = -1"));
  const struct {
    const char* name;
    bool asking;
    QString said;  // with the sample's id for %1
    QString notSaid;
  } cases[] = {
      {"at a step of the print", false,
       QStringLiteral("not printed: the host stopped while the print thread was still printing the report of sample %1 (for "),
       QStringLiteral("printer service had not answered")},
      {"waiting on the printer service", true, QStringLiteral("not printed: the host stopped while the printer service had not answered for "),
       QStringLiteral("print thread was still")},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeHome(globals::STANDARD_MODE, true);
    const int32_t control = db.addSample(globals::SAMPLE_CONTROL, 20, 1, QStringLiteral("HELD-%1").arg(++number));
    std::atomic<bool> started{false};
    reports->whilePrinting = [&started, asking = c.asking](globals::enumReportName, int32_t) {
      std::optional<reporting::PrintServiceCut::Step> question;
      if (asking) question.emplace(QStringLiteral("waiting on the printer service"), true);
      started = true;
      std::optional<QString> why;
      const QDeadlineTimer ceiling(std::chrono::minutes(2));
      while (!(why = reporting::PrintServiceCut::ofThisThread()->why()) && !ceiling.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      throw platform::Error(platform::objectError(0x80047A45u), QStringLiteral("ReportManager"), why.value_or(QStringLiteral("never cut")));
    };
    auto done = sampleInfo(control, globals::SAMPLE_CONTROL);
    engineEvents().SampleComplete(done);
    advanceSeconds(30);
    reagentVolume(0, 150);  // the cycle hands the print over
    const QDeadlineTimer ceiling(std::chrono::minutes(2));
    while (!started && !ceiling.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(started);
    home->DestroyHomeMain();
    home.reset();
    const QString why =
        scalar(QStringLiteral("SELECT SAPD_PrintFailure FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?"), {control}).toString();
    const QString said = c.said.contains(QStringLiteral("%1")) ? c.said.arg(control) : c.said;
    EXPECT_TRUE(why.contains(said)) << why.toStdString();
    EXPECT_FALSE(why.contains(c.notSaid)) << why.toStdString();
  }
}

// A disk busy with other writers takes its time to flush: the print thread's note that a print begins
// does not wait for the flush, and the print goes on (the host's own notes still wait for theirs).
TEST_F(ResultFlowTest, APrintDoesNotWaitForTheDiskToFlushItsNoteThatItBegins) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintCtl = -1"));
  // Before the print thread opens its connection, which then goes through it.
  platform::db::testing::FullDiskVfs disk;
  makeHome(globals::STANDARD_MODE, true);
  const int32_t control = db.addSample(globals::SAMPLE_CONTROL, 20, 1, QStringLiteral("FLUSH-1"));
  std::atomic<bool> pastTheNote{false};
  reports->whilePrinting = [&](globals::enumReportName report, int32_t record) {
    reports->printBeginning(report, {record}, reporting::PrintDestination{reporting::PrintDestination::Kind::Folder, QStringLiteral("/x"), {}},
                            QStringLiteral("/x/report.pdf"), std::nullopt);
    pastTheNote = true;
  };
  disk.holdFlushesOfOtherThreads();
  const auto released = qScopeGuard([&] { disk.releaseFlushes(); });
  auto done = sampleInfo(control, globals::SAMPLE_CONTROL);
  engineEvents().SampleComplete(done);
  advanceSeconds(30);
  reagentVolume(0, 150);  // the cycle hands the print over
  const QDeadlineTimer ceiling(std::chrono::minutes(2));
  while (!pastTheNote && !ceiling.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(pastTheNote) << disk.flushesWaiting() << " flushes waiting";
  // Its note is in the database: begun, or already dropped for the note that it printed.
  EXPECT_EQ(scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM AutoPrintsBegun WHERE APB_Key = ?) + (SELECT COUNT(*) FROM "
                                  "SampleAutoPrints WHERE SAP_SamplesID = ?)"),
                   {control, control})
                .toInt(),
            1);
  disk.releaseFlushes();
  home->DestroyHomeMain();
  home.reset();
}

}  // namespace
}  // namespace frontdesk::testing
