// Instrument results replayed through Main: patient, control, temperature, dilution, error codes, ratio
// pairs. Each scenario compares the rows and the event sequence with what the result road must give.
#include "results/reckonererror.h"
#include "platform/core/clock.h"
#include "results/tests/replayfixture.h"

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {
// Adds only a helper for building expected event sequences to the replay fixture.
class ResultReplay : public ReplayFixture {
 protected:
  // Builds a QStringList from brief strings so it compares directly with home->briefs().
  QStringList expected(std::initializer_list<QString> briefs) { return QStringList(briefs); }
};
}  // namespace

TEST_F(ResultReplay, APatientResultGetsItsCountDoseAndStatusAndCompletesItsSample) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 1, 5, "P-5");
  const int32_t resultId = order(sampleId, kKitTSH);
  // The count is chosen so the TSH curve with the fixture's slope and intercept gives a dose of
  // about 2.5, as checked below.
  const int32_t count = countForDose(kKitTSH, kSlope, kIntercept, 2.5);
  // Sequence 1 and cup 5 match the registered sample, so the record finds it and its pending TSH
  // result.
  replay({tsh(1, 5, count)});

  // The full road in order: the temperature question, the result finished at status 20, then its
  // sample finished at 20.
  EXPECT_EQ(home->briefs(), expected({QStringLiteral("T%1").arg(resultId), QStringLiteral("R%1/20").arg(resultId),
                                      QStringLiteral("S%1/20").arg(sampleId)}));
  EXPECT_EQ(result(resultId, "Res_CorrectedCPS").toInt(), count);
  EXPECT_EQ(result(resultId, "Res_TimeAnalyzed").toDouble(), kNow);
  EXPECT_EQ(result(resultId, "Res_TotalDilution").toDouble(), 1.0);
  EXPECT_NEAR(result(resultId, "Res_CalcAnswer").toDouble(), doseOf(kKitTSH, count, kSlope, kIntercept), 1e-9);
  EXPECT_NEAR(result(resultId, "Res_CalcAnswer").toDouble(), 2.5, 0.01);
  // 255 is the value other tests read as "no flag stored". A plain TSH dose sets no flag.
  EXPECT_EQ(result(resultId, "Res_RatioFlag").toInt(), 255);
  EXPECT_EQ(result(resultId, "Res_AdjustmentHistoriesID").toInt(), 8);
  EXPECT_EQ(result(resultId, "Res_ReagentLot").toInt(), 21);
  EXPECT_EQ(result(resultId, "Res_InControl").toInt(), 0);
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 20);

  // at(0) throws when no result event was recorded, which fails the test instead of reading past
  // the end.
  const RecordedEvent done = home->ofKind(RecordedEvent::ResultComplete).at(0);
  EXPECT_EQ(done.testId, kTSH);
  EXPECT_EQ(done.accession, "P-5");
  EXPECT_EQ(done.cup, 5);
  EXPECT_EQ(done.replicate, 1);
  EXPECT_EQ(done.sampleType, SAMPLE_PATIENT);
  EXPECT_EQ(done.dose.dDose, result(resultId, "Res_CalcAnswer").toDouble());
  EXPECT_EQ(done.dose.lFlag, 255);
  // Main also keeps the last corrected count it handled, readable after the replay.
  EXPECT_EQ(main->CorrectedCPS(), count);
  // The monitor's lines are printed only when the check fails, to show what was reported.
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(ResultReplay, ASampleCompletesWithItsLastResultAndNotWhileStillLoading) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 2, 6, "P-6");
  const int32_t first = order(sampleId, kKitTSH);
  const int32_t second = order(sampleId, kKitTSH);
  const int32_t count = countForDose(kKitTSH, kSlope, kIntercept, 1.0);
  // While the sample is Main's current sample it counts as still loading, so neither replicate
  // completes it: no S event follows the second R.
  main->CurrentSampleID(sampleId);
  replay({tsh(2, 6, count), tsh(2, 6, count)});
  EXPECT_EQ(home->briefs(), expected({QStringLiteral("T%1").arg(first), QStringLiteral("R%1/20").arg(first),
                                      QStringLiteral("T%1").arg(second), QStringLiteral("R%1/20").arg(second)}));
  // The same sample is not complete while current. Once the current sample is cleared it is
  // reported complete, but that answer does not write the sample: its status stays 1.
  EXPECT_FALSE(main->CheckForCompleteSample(sampleId));
  main->CurrentSampleID(0);
  EXPECT_TRUE(main->CheckForCompleteSample(sampleId));
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 1);
}

TEST_F(ResultReplay, AWarmTubeFinishesAt33AndAnUnansweredResultKeepsItsState) {
  const int32_t warmSample = registerSample(SAMPLE_PATIENT, 3, 7, "P-7");
  const int32_t warm = order(warmSample, kKitTSH);
  const int32_t lostSample = registerSample(SAMPLE_PATIENT, 4, 8, "P-8");
  const int32_t lost = order(lostSample, kKitTSH);
  // Only results listed in tubeTemperature are answered now, so the second result gets no
  // UpdateCorrectedCPSResult at all.
  home->everyResultHasATube = false;
  home->tubeTemperature[warm] = TEMP_INCUBATOR_TOO_WARM;
  const int32_t count = countForDose(kKitTSH, kSlope, kIntercept, 3.0);
  replay({tsh(3, 7, count), tsh(4, 8, count)});

  // The warm status is stored and ends the result at 33, yet its dose is still calculated.
  EXPECT_EQ(result(warm, "Res_TempStatus").toInt(), 4);
  EXPECT_EQ(result(warm, "Res_Status").toInt(), 33);
  EXPECT_NEAR(result(warm, "Res_CalcAnswer").toDouble(), 3.0, 0.01);
  EXPECT_EQ(home->ofKind(RecordedEvent::ResultComplete).at(0).status, 33);
  // No tube held the second result: it keeps its status and gets no count, time or dilution.
  EXPECT_EQ(result(lost, "Res_Status").toInt(), 1);
  EXPECT_EQ(result(lost, "Res_CorrectedCPS").toInt(), 0);
  EXPECT_EQ(result(lost, "Res_TimeAnalyzed").toDouble(), 0.0);
  // The unanswered result's T event is the last thing recorded: no R or S event follows it.
  EXPECT_EQ(home->briefs().last(), QStringLiteral("T%1").arg(lost));

  // In recovery mode every result is finished with temperature status 0.
  home->recoveryMode = true;
  // The same measurement replayed in recovery mode is now answered with TEMP_OK and finishes at
  // 20.
  replay({tsh(4, 8, count)});
  EXPECT_EQ(result(lost, "Res_Status").toInt(), 20);
}

TEST_F(ResultReplay, OnLineAndManualDilutionMultiplyWhereTheTestAllowsThem) {
  // The demo catalogue holds dilution factor 253 -> 5.
  execute("UPDATE Tests SET Tests_DiluentReq = 2 WHERE Tests_ID = 1");
  const int32_t dilutedSample = registerSample(SAMPLE_PATIENT, 5, 9, "P-9");
  execute("UPDATE Samples SET Sam_ManualDilution = 2 WHERE Sam_ID = ?", {dilutedSample});
  const int32_t diluted = order(dilutedSample, kKitTSH);
  const int32_t count = countForDose(kKitTSH, kSlope, kIntercept, 0.8);
  replay({tsh(5, 9, count, 32)});  // bits 4 to 6 = 2: diluent factor 253
  EXPECT_EQ(home->events.at(0).diluentFactorId, 253);
  // The total is the on-line factor 5 times the manual dilution 2, which gives 10.
  EXPECT_EQ(result(diluted, "Res_TotalDilution").toDouble(), 10.0);
  // The dose is calculated with that total dilution of 10 passed to the same curve helper.
  EXPECT_NEAR(result(diluted, "Res_CalcAnswer").toDouble(), doseOf(kKitTSH, count, kSlope, kIntercept, 10.0), 1e-9);
  EXPECT_EQ(result(diluted, "Res_Status").toInt(), 20);

  // A test that allows no on-line dilution: status 60, a result event without dose, the condition reported.
  execute("UPDATE Tests SET Tests_DiluentReq = 0 WHERE Tests_ID = 1");
  const int32_t refusedSample = registerSample(SAMPLE_PATIENT, 6, 10, "P-10");
  const int32_t refused = order(refusedSample, kKitTSH);
  replay({tsh(6, 10, count, 32)});
  EXPECT_EQ(result(refused, "Res_Status").toInt(), 60);
  // The refused result still keeps its count but stores -999 as its dose.
  EXPECT_EQ(result(refused, "Res_CorrectedCPS").toInt(), count);
  EXPECT_EQ(result(refused, "Res_CalcAnswer").toDouble(), -999.0);
  const RecordedEvent event = home->events.back();
  EXPECT_EQ(event.brief(), QStringLiteral("R%1/60").arg(refused));
  // The refusal's result event carries no dose, which reads as 0.0 rather than -999.
  EXPECT_EQ(event.dose.dDose, 0.0);
  // Exactly one report: the refusal itself, naming the test.
  ASSERT_EQ(monitor.seen.size(), 1u);
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::OnLineDilutionNotAllowed);
  EXPECT_EQ(monitor.seen[0].Source, "Main|GetTotalDilution");
  EXPECT_EQ(monitor.seen[0].AdditionalString, "TSH");
  // Not the last word on its sample: a dilution status does not complete it.
  EXPECT_EQ(sample(refusedSample, "Sam_Status").toInt(), 1);
}

TEST_F(ResultReplay, AnalyserCodesEndTheResultOrDropTheRecord) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 7, 11, "P-11");
  const int32_t coded = order(sampleId, kKitTSH);
  const int32_t dropped = order(sampleId, kKitTSH);
  // The analyser code in the flags field ends the result at 60 without a temperature question:
  // only an R event is recorded.
  replay({tsh(7, 11, 1000, 245)});
  EXPECT_EQ(result(coded, "Res_Status").toInt(), 60);
  EXPECT_EQ(home->briefs(), expected({QStringLiteral("R%1/60").arg(coded)}));
  // This code drops the record: the second pending result stays at 1 and no event or report is
  // added.
  replay({tsh(7, 11, 1000, 200)});
  EXPECT_EQ(result(dropped, "Res_Status").toInt(), 1);
  EXPECT_EQ(home->events.size(), 1u);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(ResultReplay, ACountBelowTheMinimumEndsAt42AndIsReportedLast) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 8, 12, "P-12");
  const int32_t resultId = order(sampleId, kKitTSH);
  replay({tsh(8, 12, 49)});  // the demo minimum is 50
  // The count is stored even though it ended the result below the minimum.
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 42);
  EXPECT_EQ(result(resultId, "Res_CorrectedCPS").toInt(), 49);
  // The result event carries 42, yet the sample still completes at 20 after it.
  EXPECT_EQ(home->briefs(), expected({QStringLiteral("T%1").arg(resultId), QStringLiteral("R%1/42").arg(resultId),
                                      QStringLiteral("S%1/20").arg(sampleId)}));
  ASSERT_EQ(monitor.seen.size(), 1u);
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::CountBelowMinimum);
  EXPECT_EQ(monitor.seen[0].Source, "Main|UpdateCorrectedCPSResult");
  EXPECT_EQ(monitor.seen[0].AdditionalString, "12");
}

TEST_F(ResultReplay, RecordsThatMatchNothingAreReportedAndChangeNothing) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 9, 13, "P-13");
  const int32_t resultId = order(sampleId, kKitTSH);
  // Each of the five records below differs from a valid TSH record in one field only, so each
  // stops at a different check.
  Measurement darkAboveLimit = tsh(9, 13, 5000);
  darkAboveLimit.darkCount = 501;
  Measurement noTest = tsh(9, 13, 5000);
  noTest.assay = 42;
  Measurement noSample = tsh(9, 99, 5000);
  Measurement noKit = tsh(9, 13, 5000);
  noKit.reagentLot = 29;
  Measurement otherLot = tsh(9, 13, 5000);
  otherLot.assayLot = 10;
  otherLot.reagentLot = 20;  // the retired kit: not active
  // Replayed in this order, the reports come in the same order as the sources list.
  replay({darkAboveLimit, noTest, noSample, noKit, otherLot});
  EXPECT_TRUE(home->events.empty());
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 1);
  EXPECT_EQ(result(resultId, "Res_CorrectedCPS").toInt(), 0);
  const QStringList sources{"Main|InstrumentDataRetrieval|Reckoner", "Main|InstrumentDataRetrieval-Assay not found",
                            "Main|InstrumentDataRetrieval-Sample not found",
                            "Main|InstrumentDataRetrieval-Kit not found", "Main|InstrumentDataRetrieval-Kit not found"};
  // The first section of each report's text, before " | ", is the value that failed to match. The
  // dark-count report has none.
  const QStringList additional{"", "42", "99", "29", "20"};
  ASSERT_EQ(monitor.seen.size(), 5u) << monitor.lines().join("\n").toStdString();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(monitor.seen[i].Source, sources[i]);
    const QString text = monitor.seen[i].AdditionalString;
    // section(" | ", 0, 0) keeps only the text before the first separator.
    EXPECT_EQ(text.section(" | ", 0, 0), additional[i]);
    // A record that goes no further is kept in the log with what the analyser measured.
    if (i > 0) {
      // The logged raw record includes the sequence, the cup and the measured counts of the
      // refused measurement.
      EXPECT_TRUE(text.contains(QStringLiteral(", sequence 9, ")) && text.contains(QStringLiteral(" | raw: cup "))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral(", counts 5000 "))) << text.toStdString();
    }
  }
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::DarkCountAboveLimit);
  // A dark count equal to the limit passes.
  Measurement atLimit = tsh(9, 13, 5000);
  atLimit.darkCount = 500;
  // After five refusals the same pending result is still free to take this record, and it finishes
  // at 20.
  replay({atLimit});
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 20);
}

TEST_F(ResultReplay, APendingResultOnAnotherActiveKitOfTheTestIsMatchedAndMoved) {
  // Kit 7 is a second active kit of test 1 with its own lots. A result made on it is still pending
  // when the demo TSH kit's record arrives.
  execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_TestUnitLotNum, Kits_ReagentLotNum, Kits_ExpDate, "
          "Kits_P1, Kits_P2, Kits_P3, Kits_P4, Kits_Active) VALUES (7, 1, 2499, 11, 27, 46295, 1200, 2400000, 18.5, 1.12, -1)");
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 10, 14, "P-14");
  // CreateResult returns a result id structure; only its id is needed here.
  const int32_t resultId = main->CreateResult(sampleId, 7, 11, SAMPLE_PATIENT, STATUS_IN_PROCESS).lResultID;
  replay({tsh(10, 14, countForDose(kKitTSH, kSlope, kIntercept, 1.0))});
  // The measurement matched the pending result and moved it to the kit and reagent lot that were
  // measured.
  EXPECT_EQ(result(resultId, "Res_KitsID").toInt(), kKitTSH);
  EXPECT_EQ(result(resultId, "Res_ReagentLot").toInt(), 21);
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 20);
}

TEST_F(ResultReplay, AFailedDoseCalculationEndsAt42WithTwoResultEvents) {
  // With slope 0 the dose calculation of adjustment 8, used by the TSH kit, fails at run time.
  execute("UPDATE AdjustmentHistories SET AdjHist_Slope = 0 WHERE AdjHist_ID = 8");
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 11, 15, "P-15");
  const int32_t resultId = order(sampleId, kKitTSH);
  replay({tsh(11, 15, 5000)});
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 42);
  EXPECT_EQ(result(resultId, "Res_CalcAnswer").toDouble(), -999.0);
  const auto done = home->ofKind(RecordedEvent::ResultComplete);
  // Two result events: the first without a dose, then a second carrying -999 and flag 255 after
  // the failure.
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].dose.dDose, 0.0);
  EXPECT_EQ(done[1].dose.dDose, -999.0);
  EXPECT_EQ(done[1].dose.lFlag, 255);
  // The failure's source starts with "Main|GetDose|" and carries the test name, as checked below.
  ASSERT_TRUE(monitor.has(ReckonerError::DoseRunTimeFailure)) << monitor.lines().join("\n").toStdString();
  const auto failure = monitor.withNumber(ReckonerError::DoseRunTimeFailure)[0];
  EXPECT_TRUE(failure.Source.startsWith("Main|GetDose|")) << failure.Source.toStdString();
  EXPECT_EQ(failure.AdditionalString, "TSH");
}

TEST_F(ResultReplay, WithoutAQualifyingAdjustmentNoDoseIsComputed) {
  // Only failed adjustments left for the TSH kit: nothing at 10 or 0.
  execute("UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 11 WHERE AdjHist_KitsID = 1");
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 12, 16, "P-16");
  const int32_t resultId = order(sampleId, kKitTSH);
  replay({tsh(12, 16, 5000)});
  // Without an adjustment the result ends at 40, stores -999 and no flag, and the missing
  // adjustment is reported.
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 40);
  EXPECT_EQ(result(resultId, "Res_CalcAnswer").toDouble(), -999.0);
  EXPECT_EQ(result(resultId, "Res_RatioFlag").toInt(), 255);
  EXPECT_TRUE(monitor.has(ReckonerError::AdjustmentMissing));
  EXPECT_EQ(home->ofKind(RecordedEvent::ResultComplete).at(0).dose.dDose, -999.0);
}

TEST_F(ResultReplay, KitStateDecidesTheFinalStatus) {
  struct Case {
    const char* change;
    const char* undo;
    int32_t status;
  };
  const Case cases[] = {
      {"UPDATE Kits SET Kits_ExpDate = 45900 WHERE Kits_ID = 1", "UPDATE Kits SET Kits_ExpDate = 46295 WHERE Kits_ID = 1",
       31},
      {"UPDATE AdjustmentHistories SET AdjHist_CalibrationDate = 45900 WHERE AdjHist_ID = 8",
       "UPDATE AdjustmentHistories SET AdjHist_CalibrationDate = 45938.45 WHERE AdjHist_ID = 8", 32},
      // Dated a year ahead by a clock since set right: its age is unknown, so it is overdue.
      {"UPDATE AdjustmentHistories SET AdjHist_CalibrationDate = 46315.45, AdjHist_TimeCreated = 46315.4 "
       "WHERE AdjHist_ID = 8",
       "UPDATE AdjustmentHistories SET AdjHist_CalibrationDate = 45938.45, AdjHist_TimeCreated = 45938.45 "
       "WHERE AdjHist_ID = 8",
       32},
      // Adjustment 8 no longer qualifies: the newest left at 10 or 0 is the kit's never-adjusted row.
      {"UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 1 WHERE AdjHist_ID = 8",
       "UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 10 WHERE AdjHist_ID = 8", 30},
  };
  // Each case uses a new cup and sequence, so each measurement finds only the sample made for it.
  int16_t cup = 20;
  for (const Case& c : cases) {
    // Each case's change is undone right after its check, so the next case starts from the demo
    // data again.
    execute(c.change);
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, cup, cup, "K");
    const int32_t resultId = order(sampleId, kKitTSH);
    // The count 5000 is the same in each case, so only the kit and adjustment state decides the
    // final status.
    replay({tsh(cup, cup, 5000)});
    EXPECT_EQ(result(resultId, "Res_Status").toInt(), c.status) << c.change;
    execute(c.undo);
    ++cup;
  }
  // The screens ask without the complete flag: a running adjustment counts too.
  const int32_t running = main->CreateAdjustment(kKitTSH, CALIBRATION_TWO_LEVEL_MEASURING);
  // false leaves out the complete flag, so the adjustment created just above, still running, is
  // the one returned.
  const typeReagentSeverity state = main->GetReagentSeverity(kKitTSH, false);
  EXPECT_EQ(state.lAdjustmentHistoryID, running);
  EXPECT_EQ(state.lSeverity, 18);
  // One second before the end of the due day: 1 / 86400 is one second as a fraction of a day.
  EXPECT_EQ(state.dtNextDueDate, std::floor(kNow) + 15 - 1.0 / 86400);  // the last second of its last day
  EXPECT_EQ(state.dtKitExpiration, 46295.0);
}

TEST_F(ResultReplay, TheKitsAdjustmentMadeLastDecidesTheDoseWhateverTheClockStamped) {
  struct Case {
    const char* name;
    double firstAt;   // the clock while the first adjustment is made
    double secondAt;  // the clock while the second one, then the patient, are made
  };
  const Case cases[] = {{"the first made with the clock a year ahead, then set right", kNow + 365, kNow},
                        {"the second and the patient made with the clock a year behind", kNow, kNow - 365}};
  int16_t cup = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the clock, creates an adjustment, then marks it qualifying with the given slope. It
    // returns the new adjustment's id.
    const auto adjusted = [&](double clock, double slope) {
      platform::Clock::setFixed(clock);
      const int32_t id = main->CreateAdjustment(kKitTSH, CALIBRATION_TWO_LEVEL_MEASURING);
      execute("UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 10, AdjHist_Slope = ?, AdjHist_Intercept = ? "
              "WHERE AdjHist_ID = ?",
              {slope, kIntercept, id});
      return id;
    };
    // The first adjustment's id is not kept: only the one made last matters for the dose.
    adjusted(c.firstAt, 1.0082);
    const int32_t madeLast = adjusted(c.secondAt, 1.109);
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, cup, cup, "LAST");
    const int32_t resultId = order(sampleId, kKitTSH);
    const int32_t count = 200000;
    replay({tsh(cup, cup, count)});
    EXPECT_EQ(result(resultId, "Res_AdjustmentHistoriesID").toInt(), madeLast);
    // The dose follows the later adjustment's slope 1.109, not the first one's 1.0082.
    EXPECT_NEAR(result(resultId, "Res_CalcAnswer").toDouble(), doseOf(kKitTSH, count, 1.109, kIntercept), 1e-9);
    EXPECT_EQ(result(resultId, "Res_Status").toInt(), 20);
    // The adjustment status lookup agrees with the dose calculation on which adjustment counts.
    EXPECT_EQ(main->RetrieveAdjustmentStatus(kKitTSH, false, 0).lAdjustmentHistoryID, madeLast);
    ++cup;
  }
  // setFixed is called on the clock class rather than on this fixture, so the clock is put back to
  // kNow before the test ends.
  platform::Clock::setFixed(kNow);
}

TEST_F(ResultReplay, AControlResultGetsItsQCRowAndGoesToQCEvaluation) {
  // Level 1 of test 1, sequence 13, cup 17: the tsh record below uses the same sequence and cup.
  const int32_t controlSample = registerControl(1, 1, 13, 17);
  const int32_t resultId = order(controlSample, kKitTSH);
  const int32_t count = countForDose(kKitTSH, kSlope, kIntercept, 0.53);
  replay({tsh(13, 17, count)});
  const double dose = result(resultId, "Res_CalcAnswer").toDouble();
  EXPECT_NEAR(dose, 0.53, 0.01);
  // Reads one column of the QC row made for this result.
  const auto clr = [&](const char* column) {
    return scalar(QStringLiteral("SELECT %1 FROM ControlLevelResults WHERE CLR_ResultsID = ?").arg(column), {resultId});
  };
  EXPECT_EQ(clr("CLR_LevelsID").toInt(), 1);
  EXPECT_EQ(clr("CLR_QCRedLined").toInt(), 1);
  // The z-score is the distance from the level's 0.50 in units of 0.04. For a dose of 0.53 that
  // gives (0.53 - 0.50) / 0.04 = 0.75.
  EXPECT_NEAR(clr("CLR_ZScore").toDouble(), (dose - 0.50) / 0.04, 1e-9);
  EXPECT_EQ(clr("CLR_UsedForQC").toInt(), -1);
  // The QC rule evaluation worked on Main's connection: the result now belongs to a QC run of its test.
  EXPECT_GT(clr("CLR_RunID").toInt(), 0);
  // Exactly one run was made for test 1.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM QCRunHistory WHERE QCRun_TestsID = 1").toInt(), 1);
  EXPECT_EQ(home->briefs(), expected({QStringLiteral("T%1").arg(resultId), QStringLiteral("R%1/20").arg(resultId),
                                      QStringLiteral("S%1/20").arg(controlSample)}));
}

TEST_F(ResultReplay, AFailedQCRunIsReportedOnMainsChannelAndMarksLaterResults) {
  // Both TSH control levels make a run; level 1 at 3.5 SD breaks the 1-3s rule.
  const int32_t low = registerControl(1, 1, 50, 50);
  const int32_t high = registerControl(1, 2, 51, 51);
  const int32_t lowResult = order(low, kKitTSH);
  // Two controls of the same test: once both are measured, they make one run.
  const int32_t highResult = order(high, kKitTSH);
  replay({tsh(50, 50, countForDose(kKitTSH, kSlope, kIntercept, 0.64)),
          tsh(51, 51, countForDose(kKitTSH, kSlope, kIntercept, 8.1))});
  EXPECT_EQ(result(lowResult, "Res_InControl").toInt(), 0);  // the state before its own evaluation
  // After the failed run the test's own control state is 1.
  EXPECT_EQ(column("Tests", "Tests_InControl", "Tests_ID", kTSH).toInt(), 1);
  // The QC rule evaluation publishes on the channel that Main handed on.
  bool runFailureSeen = false;
  for (const auto& e : monitor.seen)
    runFailureSeen |= static_cast<uint32_t>(e.Number) >= 0x80047E39u && static_cast<uint32_t>(e.Number) <= 0x80047E3Cu;
  EXPECT_TRUE(runFailureSeen) << monitor.lines().join("\n").toStdString();
  // The failed evaluation is marked on the high level's row, the result that completed the run.
  EXPECT_EQ(scalar("SELECT CLR_FailedEvaluation FROM ControlLevelResults WHERE CLR_ResultsID = ?", {highResult}).toInt(), -1);

  const int32_t patient = registerSample(SAMPLE_PATIENT, 52, 52, "P-52");
  const int32_t later = order(patient, kKitTSH);
  replay({tsh(52, 52, 5000)});
  // A patient result made after the failure takes the test's control state of 1.
  EXPECT_EQ(result(later, "Res_InControl").toInt(), 1);
}

TEST_F(ResultReplay, AControlOutsideFourSDsIsRedLinedAndATestWithoutQCIsNotEvaluated) {
  // With no acceptance criteria, the test's controls are not evaluated as runs.
  execute("UPDATE Tests SET Tests_AcceptCriteria = 0 WHERE Tests_ID = 1");
  const int32_t controlSample = registerControl(1, 1, 14, 18);
  const int32_t resultId = order(controlSample, kKitTSH);
  replay({tsh(14, 18, countForDose(kKitTSH, kSlope, kIntercept, 0.80))});
  // A dose near 0.80 against 0.50 with a spread of 0.04 is (0.80 - 0.50) / 0.04 = 7.5 SDs out,
  // well past four: redline 3.
  EXPECT_EQ(scalar("SELECT CLR_QCRedLined FROM ControlLevelResults WHERE CLR_ResultsID = ?", {resultId}).toInt(), 3);
  // No run id and no run history: the control row is written but never evaluated.
  EXPECT_EQ(scalar("SELECT CLR_RunID FROM ControlLevelResults WHERE CLR_ResultsID = ?", {resultId}).toInt(), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM QCRunHistory").toInt(), 0);
}

TEST_F(ResultReplay, FinishedFreeAndTotalPSAOfOneSampleBecomeARatioPair) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 15, 19, "P-19");
  const int32_t total = order(sampleId, kKitTPSA);
  const int32_t free = order(sampleId, kKitFPSA);
  // The fields are sequence, cup, test, unit lot, reagent lot and count. Free PSA is measured
  // before total PSA here.
  Measurement freePSA{15, 19, static_cast<int16_t>(kFPSA), 14, 24, countForDose(kKitFPSA, 0.99, 45, 0.8)};
  Measurement totalPSA{15, 19, static_cast<int16_t>(kTPSA), 13, 23, countForDose(kKitTPSA, 1.02, 60, 4.0)};
  replay({freePSA, totalPSA});

  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 1);
  const auto rr = [&](const char* column) { return scalar(QStringLiteral("SELECT %1 FROM RatioResults").arg(column)); };
  EXPECT_EQ(rr("RR_Test1ResID").toInt(), free);  // the definition's first test is the free PSA
  EXPECT_EQ(rr("RR_Test2ResID").toInt(), total);
  // A pair of undiluted, finished results gets ratio status 20.
  EXPECT_EQ(rr("RR_Status").toInt(), 20);
  EXPECT_EQ(rr("RR_RatioDefConfigID").toInt(), 1);
  EXPECT_EQ(rr("RR_SampleID").toInt(), sampleId);
  EXPECT_EQ(rr("RR_TimeCreated").toDouble(), kNow);
  // Both results are marked as part of a ratio.
  EXPECT_EQ(result(free, "Res_RatioResult").toInt(), -1);
  EXPECT_EQ(result(total, "Res_RatioResult").toInt(), -1);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(ResultReplay, TheWalkAnswersFromTheUnitThatFinishedTheSampleOnlyInThatSamplesCompletionEvent) {
  // The definitions name other tests while the sample finishes: nothing can pair then.
  execute("UPDATE RatioDefConfiguration SET RDC_Test1 = 98, RDC_Test2 = 99");
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 15, 20, "P-20");
  order(sampleId, kKitTPSA);
  order(sampleId, kKitFPSA);
  const Measurement freePSA{15, 20, static_cast<int16_t>(kFPSA), 14, 24, countForDose(kKitFPSA, 0.99, 45, 0.8)};
  const Measurement totalPSA{15, 20, static_cast<int16_t>(kTPSA), 13, 23, countForDose(kKitTPSA, 1.02, 60, 4.0)};
  // Finished with no walk in its completion event.
  home->walksRatioTests = false;
  replay({freePSA, totalPSA});
  ASSERT_EQ(scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?", {sampleId}).toInt(), 20);
  // Another program names the tests again; a walk asked later reads the sample as it is now.
  execute("UPDATE RatioDefConfiguration SET RDC_Test1 = ?, RDC_Test2 = ?", {kFPSA, kTPSA});
  // A walk called after the change sees the renamed tests and pairs the finished free and total
  // PSA.
  main->ProcessRatioTests(sampleId);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults WHERE RR_SampleID = ?", {sampleId}).toInt(), 1);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

// The answer asked in the unit that finished the sample serves its completion event only while this
// connection wrote nothing since: a unit that goes on writing to the sample after finishing it (here a
// finished result on a kit that is gone) has the walk asked again, which then reports the missing kit.
TEST_F(ResultReplay, TheWalkIsAskedAgainWhenTheUnitThatFinishedTheSampleWroteMoreAfterwards) {
  const struct {
    const char* what;
    bool writesAfter;
  } cases[] = {
      {"nothing written after the sample finished", false},
      {"a result written to the sample after it finished", true},
  };
  int16_t cup = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The monitor is cleared per case, so each case's report count starts at zero.
    monitor.seen.clear();
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, cup, cup, "W");
    order(sampleId, kKitTSH);
    int32_t written = 0;
    // The replay and the extra write run as one unit, so the sample's completion and the later
    // write share it.
    main->runAsOneUnit(QStringLiteral("test"), [&] {
      replay({tsh(cup, cup, 5000)});
      if (c.writesAfter)
        written = main->CreateResult(sampleId, 999, 11, SAMPLE_PATIENT, globals::STATUS_FINISHED).lResultID;
    });
    ++cup;
    ASSERT_EQ(sample(sampleId, "Sam_Status").toInt(), 20);
    ASSERT_EQ(home->ofKind(RecordedEvent::SampleComplete).back().id, sampleId);
    // Without the later write, the answer already given in the unit serves the completion event
    // and nothing is reported.
    if (!c.writesAfter) {
      EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
      continue;
    }
    ASSERT_GT(written, 0);
    ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
    EXPECT_EQ(monitor.seen[0].Number, ReckonerError::RatioKitOrTestMissing);
    // The report names the result written after the sample finished.
    EXPECT_EQ(monitor.seen[0].AdditionalString, QString::number(written));
  }
}

TEST_F(ResultReplay, RatioPairsFollowTheOrderTheResultsWereMadeWhateverTheClockStamped) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 17, 22, "P-22");
  const int32_t total1 = order(sampleId, kKitTPSA);
  const int32_t free1 = order(sampleId, kKitFPSA);
  const int32_t total2 = order(sampleId, kKitTPSA);
  const int32_t free2 = order(sampleId, kKitFPSA);
  const Measurement freePSA{17, 22, static_cast<int16_t>(kFPSA), 14, 24, countForDose(kKitFPSA, 0.99, 45, 0.8)};
  const Measurement totalPSA{17, 22, static_cast<int16_t>(kTPSA), 13, 23, countForDose(kKitTPSA, 1.02, 60, 4.0)};
  // The first total PSA measured with the clock a year ahead, the rest with the clock set right.
  platform::Clock::setFixed(kNow + 365);
  replay({totalPSA});
  platform::Clock::setFixed(kNow);
  // The remaining three records are replayed in the order free, total, free.
  replay({freePSA, totalPSA, freePSA});
  // Confirms that the first total PSA really carries the later stamp.
  ASSERT_EQ(result(total1, "Res_TimeAnalyzed").toDouble(), kNow + 365);

  QList<QPair<int, int>> pairs;
  for (const int32_t id : {free1, free2})
    pairs << qMakePair(id, scalar("SELECT RR_Test2ResID FROM RatioResults WHERE RR_Test1ResID = ?", {id}).toInt());
  // Pairing follows creation order: free1 goes with total1 and free2 with total2, despite total1's
  // time stamp.
  EXPECT_EQ(pairs, (QList<QPair<int, int>>{{free1, total1}, {free2, total2}}));
}

TEST_F(ResultReplay, AMeasurementGoesToThePendingRowMadeFirstWhateverTheClockStamped) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 18, 23, "P-23");
  const int32_t first = order(sampleId, kKitTSH);
  const int32_t second = order(sampleId, kKitTSH);
  // Both first replicates (one ordered again after the other was put back), the first stamped a year ahead.
  execute("UPDATE Results SET Res_ReplicateNum = 1 WHERE Res_ID IN (?, ?)", {first, second});
  execute("UPDATE Results SET Res_TimeCreated = ? WHERE Res_ID = ?", {kNow + 365, first});
  // The record goes to first, the row made earlier, even though its creation time is stamped a
  // year later.
  replay({tsh(18, 23, 5000)});
  EXPECT_EQ(result(first, "Res_Status").toInt(), 20);
  EXPECT_EQ(result(second, "Res_Status").toInt(), 1);
}

TEST_F(ResultReplay, AHandDilutedSampleGivesARatioThatMayNotBeShown) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 16, 21, "P-21");
  execute("UPDATE Samples SET Sam_ManualDilution = 2 WHERE Sam_ID = ?", {sampleId});
  order(sampleId, kKitTPSA);
  order(sampleId, kKitFPSA);
  replay({{16, 21, static_cast<int16_t>(kFPSA), 14, 24, countForDose(kKitFPSA, 0.99, 45, 0.8)},
          {16, 21, static_cast<int16_t>(kTPSA), 13, 23, countForDose(kKitTPSA, 1.02, 60, 4.0)}});
  // The hand dilution makes the pair's ratio status 15 instead of 20.
  EXPECT_EQ(scalar("SELECT RR_Status FROM RatioResults").toInt(), 15);
}

TEST_F(ResultReplay, WithoutRatioDefinitionsTheFirstFinishedPatientIsReportedOnce) {
  execute("DELETE FROM RatioDefConfiguration");
  // The definitions are read when Main is made, so a new Main must be built after deleting them.
  makeMain();  // definitions are read when Main is made
  // Two patient samples are finished, but the missing definitions are reported only once.
  for (int16_t cup = 30; cup < 32; ++cup) {
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, cup, cup, "R");
    order(sampleId, kKitTSH);
    replay({tsh(cup, cup, 5000)});
  }
  ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::NoRatioDefinitions);
  EXPECT_TRUE(monitor.seen[0].Source.startsWith("Main|ProcessRatioTests|"));
}

TEST_F(ResultReplay, ASampleThatCannotFormAPairStoresNothingButStillReportsAMissingKitOrTest) {
  struct Case {
    const char* what;
    int32_t kit;
    const char* change;  // run with the result's id
    bool reported;
  };
  const Case cases[] = {
      {"one TSH result, a test no definition names", kKitTSH, nullptr, false},
      {"one free PSA result, which has no partner", kKitFPSA, nullptr, false},
      {"a TSH result whose kit is gone", kKitTSH, "UPDATE Results SET Res_KitsID = 999 WHERE Res_ID = ?", true},
      {"a kit id of 1.5, read as the FT4 kit 2", kKitTSH, "UPDATE Results SET Res_KitsID = 1.5 WHERE Res_ID = ?", false},
      {"a free PSA result whose test is gone", kKitFPSA, "DELETE FROM Tests WHERE Tests_ID = 4 AND ? > 0", true},
  };
  int16_t cup = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Main for each case, so a report made in one case cannot keep the next from making its
    // own.
    makeMain();
    monitor.seen.clear();
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, cup, cup, "N");
    ++cup;
    const int32_t resultId = order(sampleId, c.kit);
    // Marks the result finished with a dose of 1 directly, without replaying a measurement.
    execute("UPDATE Results SET Res_Status = 20, Res_CalcAnswer = 1, Res_TotalDilution = 1 WHERE Res_ID = ?", {resultId});
    if (c.change) execute(c.change, {resultId});
    // The walk is called directly. Nothing here pairs, so no ratio row is made and the result's
    // ratio mark stays 0.
    main->ProcessRatioTests(sampleId);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 0);
    EXPECT_EQ(result(resultId, "Res_RatioResult").toInt(), 0);
    if (!c.reported) {
      EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
      continue;
    }
    ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
    EXPECT_EQ(monitor.seen[0].Number, ReckonerError::RatioKitOrTestMissing);
    EXPECT_EQ(monitor.seen[0].AdditionalString, QString::number(resultId));
  }
}

TEST_F(ResultReplay, FormulasDecideWhetherADoseOrAFlagIsStored) {
  struct Case {
    int16_t formula;
    bool doseStored, flagStored;
    int32_t status;
  };
  const Case cases[] = {
      {8, false, true, 20},    // an index formula: flag only
      {9, false, true, 20},
      {21, true, true, 20},    // index as dose, and its flag
      {5, false, false, 20},   // no such formula: reported, neither stored, status by the kit
  };
  // The index formulas read the adjustor count of the adjustment; give the TSH adjustment one.
  execute("UPDATE AdjustmentHistories SET AdjHist_AdjustorCPS = 40000 WHERE AdjHist_ID = 8");
  // Kit parameters for the index formulas to use.
  execute("UPDATE Kits SET Kits_P1 = 1.0, Kits_P2 = 0.9, Kits_P3 = 1.1 WHERE Kits_ID = 1");
  int16_t cup = 60;
  for (const Case& c : cases) {
    // Each case changes only the test's formula; the same kit, adjustment and count 60000 are used
    // each time.
    execute("UPDATE Tests SET Tests_Formula = ? WHERE Tests_ID = 1", {c.formula});
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, cup, cup, "F");
    const int32_t resultId = order(sampleId, kKitTSH);
    replay({tsh(cup, cup, 60000)});
    // -999 in the dose column means no dose was stored, and 255 in the flag column means no flag
    // was stored.
    EXPECT_EQ(result(resultId, "Res_CalcAnswer").toDouble() != -999.0, c.doseStored) << c.formula;
    EXPECT_EQ(result(resultId, "Res_RatioFlag").toInt() != 255, c.flagStored) << c.formula;
    EXPECT_EQ(result(resultId, "Res_Status").toInt(), c.status) << c.formula;
    ++cup;
  }
  // Of the four formulas, only 5 is reported.
  ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::FormulaWithoutDose);
  EXPECT_EQ(monitor.seen[0].Source, "Main|GetDose");
  EXPECT_EQ(monitor.seen[0].AdditionalString, "5");
}

TEST_F(ResultReplay, AnUndilutedOnlyFormulaRefusesADilutedSampleQuietly) {
  // Cortisol (formula 3) on a sample diluted by hand.
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 70, 70, "P-70");
  execute("UPDATE Samples SET Sam_ManualDilution = 2 WHERE Sam_ID = ?", {sampleId});
  const int32_t resultId = order(sampleId, kKitCORT);
  // Cortisol is measured with its own lots: unit lot 15 and reagent lot 25.
  replay({{70, 70, static_cast<int16_t>(kCORT), 15, 25, 130000}});
  // The formula refuses the diluted sample: status 60, two result events, and nothing on the error
  // channel.
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 60);
  EXPECT_EQ(result(resultId, "Res_CalcAnswer").toDouble(), -999.0);
  const auto done = home->ofKind(RecordedEvent::ResultComplete);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].dose.dDose, 0.0);
  EXPECT_EQ(done[1].dose.dDose, -999.0);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(ResultReplay, AResultIsGivenItsDoseOnceAndAFinishedOneOnlyItsTemperature) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 71, 71, "P-71");
  const int32_t resultId = order(sampleId, kKitTSH);
  // A result that already has a dose before its measurement arrives.
  execute("UPDATE Results SET Res_CalcAnswer = 1.5 WHERE Res_ID = ?", {resultId});
  replay({tsh(71, 71, 5000)});
  // The measurement is refused: the status and the earlier dose stay, no result event is raised,
  // and the refusal is reported.
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 1);
  EXPECT_EQ(result(resultId, "Res_CalcAnswer").toDouble(), 1.5);
  EXPECT_TRUE(home->ofKind(RecordedEvent::ResultComplete).empty());
  ASSERT_TRUE(monitor.has(ReckonerError::DoseAlreadyCalculated));
  EXPECT_EQ(monitor.withNumber(ReckonerError::DoseAlreadyCalculated)[0].Source, "Main|ProcessResult|Reckoner");

  // Marks the result finished with a known count, so the next call can show what it leaves alone.
  execute("UPDATE Results SET Res_Status = 20, Res_CorrectedCPS = 777 WHERE Res_ID = ?", {resultId});
  // On a finished result, only the temperature status is written: the status and the count do not
  // change.
  main->UpdateCorrectedCPSResult(resultId, 255, TEMP_LUMINOMETER_TOO_COLD);
  EXPECT_EQ(result(resultId, "Res_TempStatus").toInt(), 100);
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 20);
  EXPECT_EQ(result(resultId, "Res_CorrectedCPS").toInt(), 777);
  // A result id with no row is reported as missing rather than written.
  main->UpdateCorrectedCPSResult(999999, 255, TEMP_OK);
  EXPECT_EQ(monitor.seen.back().Number, ReckonerError::ResultMissing);
  EXPECT_EQ(monitor.seen.back().Source, "Main|UpdateCorrectedCPSResult|Reckoner");
}

TEST_F(ResultReplay, TheDarkCountMeanLimitIsTheOneMainWasMadeWith) {
  // Demo limit 200: a dark count of 100 is taken off every reading.
  execute("UPDATE VarenluxConfiguration SET IC_DarkCntMeanLimit = 0");
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 72, 72, "P-72");
  const int32_t resultId = order(sampleId, kKitTSH);
  Measurement m = tsh(72, 72, 5000);
  m.darkCount = 100;
  replay({m});
  // 5000 - 100 = 4900: the dark count passed under the limit Main was made with and was taken off.
  EXPECT_EQ(result(resultId, "Res_CorrectedCPS").toInt(), 4900);
  EXPECT_EQ(main->CurrentDarkCount(), 100);
}

TEST_F(ResultReplay, OnlyFinishedResultsWithADoseInRangeArePaired) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 73, 73, "P-73");
  const int32_t free1 = order(sampleId, kKitFPSA);
  const int32_t total1 = order(sampleId, kKitTPSA);
  const int32_t free2 = order(sampleId, kKitFPSA);
  // Each result is set by hand: status, dose, total dilution and time analysed, which orders the
  // candidates.
  execute("UPDATE Results SET Res_Status = ?, Res_CalcAnswer = ?, Res_TotalDilution = 1, Res_TimeAnalyzed = ? "
          "WHERE Res_ID = ?",
          {38, 50.0, 1.0, free1});  // at the top of the free PSA range, status 38: a candidate
  // A total dilution of 2 against the free PSA's 1 still forms a pair, with status 10.
  execute("UPDATE Results SET Res_Status = ?, Res_CalcAnswer = ?, Res_TotalDilution = 2, Res_TimeAnalyzed = ? "
          "WHERE Res_ID = ?",
          {20, 4.0, 2.0, total1});  // another total dilution
  // Status 39 excludes free2, so it is left unpaired.
  execute("UPDATE Results SET Res_Status = ?, Res_CalcAnswer = ?, Res_TotalDilution = 1, Res_TimeAnalyzed = ? "
          "WHERE Res_ID = ?",
          {39, 1.0, 3.0, free2});  // 39: not a candidate
  main->ProcessRatioTests(sampleId);
  // Exactly one pair, free1 with total1.
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 1);
  EXPECT_EQ(scalar("SELECT RR_Test1ResID FROM RatioResults").toInt(), free1);
  EXPECT_EQ(scalar("SELECT RR_Status FROM RatioResults").toInt(), 10);
  EXPECT_EQ(result(free2, "Res_RatioResult").toInt(), 0);

  // Just outside the range: no candidate, no pair. A second call adds its pairs again.
  execute("UPDATE Results SET Res_CalcAnswer = 50.1 WHERE Res_ID = ?", {free1});
  main->ProcessRatioTests(sampleId);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 1);
  // Back in range, the next walk stores the pair again, so rows count up to 2.
  execute("UPDATE Results SET Res_CalcAnswer = 0.02 WHERE Res_ID = ?", {free1});
  main->ProcessRatioTests(sampleId);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 2);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();

  // A sample id with no results is reported under its number.
  main->ProcessRatioTests(999999);
  EXPECT_EQ(monitor.seen.back().Number, ReckonerError::RatioSampleWithoutResults);
  EXPECT_EQ(monitor.seen.back().AdditionalString, "999999");
}

// The tests that ratio definitions name are read again only when another connection has committed
// since (the data version): result calculation's own connection never writes RatioDefConfiguration
// (only the configuration programs do, through connections of their own), so no change of its own
// is waited for. A change made here through another connection stands for those programs.
TEST_F(ResultReplay, ADefinitionChangedByAnotherProgramDecidesTheNextCallsPairs) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 74, 74, "P-74");
  const int32_t tshResult = order(sampleId, kKitTSH);
  const int32_t ft4Result = order(sampleId, kKitFT4);
  // Each result is set finished, undiluted, with its time analysed equal to its id and a dose
  // halfway through its test's assay range.
  for (const auto& [resultId, testId] : {std::pair{tshResult, kTSH}, std::pair{ft4Result, kFT4}})
    execute("UPDATE Results SET Res_Status = 20, Res_TotalDilution = 1, Res_TimeAnalyzed = Res_ID,"
            " Res_CalcAnswer = (SELECT (Tests_AssayMin + Tests_AssayMax) / 2 FROM Tests WHERE Tests_ID = ?)"
            " WHERE Res_ID = ?",
            {testId, resultId});
  // The demo definitions still name free and total PSA, so nothing is paired for TSH and FT4.
  main->ProcessRatioTests(sampleId);  // free and total PSA: nothing of this sample
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 0);

  // Changed through the test database, a connection other than Main's, so Main reads the
  // definitions again on the next call.
  execute("UPDATE RatioDefConfiguration SET RDC_Test1 = ?, RDC_Test2 = ? WHERE RDC_ID = 1", {kTSH, kFT4});
  main->ProcessRatioTests(sampleId);
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 1);
  EXPECT_EQ(scalar("SELECT RR_Test1ResID FROM RatioResults").toInt(), tshResult);
  EXPECT_EQ(scalar("SELECT RR_Test2ResID FROM RatioResults").toInt(), ft4Result);

  // Named again as before: the sample forms nothing more.
  execute("UPDATE RatioDefConfiguration SET RDC_Test1 = ?, RDC_Test2 = ? WHERE RDC_ID = 1", {kFPSA, kTPSA});
  main->ProcessRatioTests(sampleId);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 1);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

// A stopped run's sample left in process and a new run's sample numbered alike (sequence and cup): the
// measurement goes to the one whose tube the holder follows, and is refused on neither row otherwise.
TEST_F(ResultReplay, AMeasurementOfTwoSamplesInProcessGoesToTheFollowedTubeOrIsRefusedAndPublished) {
  enum Follow { Older, Newer, Neither, Both, NoFollower };
  const struct {
    const char* name;
    Follow follow;
  } cases[] = {{"the newer sample's tube is followed", Newer},
               {"the older sample's tube is followed", Older},
               {"no tube followed", Neither},
               {"both followed", Both},
               {"no follower set", NoFollower}};
  int16_t cup = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++cup;
    // Both samples use sequence 1 and the same cup, so a single record matches both of them.
    const int32_t older = registerSample(SAMPLE_PATIENT, 1, cup, QStringLiteral("OLD-%1").arg(cup));
    const int32_t olderResult = order(older, kKitTSH);
    const int32_t newer = registerSample(SAMPLE_PATIENT, 1, cup, QStringLiteral("NEW-%1").arg(cup));
    const int32_t newerResult = order(newer, kKitTSH);
    // An empty follower function means nothing is followed.
    if (c.follow == NoFollower)
      main->setTubeFollower({});
    else
      main->setTubeFollower([&](int32_t sampleId) {
        // Answers which sample's tube is followed: true for the chosen sample, or for every sample
        // in the Both case.
        return c.follow == Both || (c.follow == Older && sampleId == older) || (c.follow == Newer && sampleId == newer);
      });
    monitor.seen.clear();
    // Events and reports from earlier cases are cleared, so each case is checked on its own.
    home->events.clear();

    replay({tsh(1, cup, countForDose(kKitTSH, kSlope, kIntercept, 2.0))});
    // Only when exactly one sample's tube is followed can the measurement be assigned.
    const bool decided = c.follow == Older || c.follow == Newer;
    // Without a decision, stored and other name the two pending rows, and both are expected
    // untouched.
    const int32_t stored = c.follow == Older ? olderResult : newerResult;
    const int32_t other = c.follow == Older ? newerResult : olderResult;
    if (decided) {
      EXPECT_EQ(result(stored, "Res_Status").toInt(), STATUS_FINISHED);
      EXPECT_GT(result(stored, "Res_CorrectedCPS").toInt(), 0);
      EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
    } else {
      // Nothing on either row, nothing announced, and the log keeps the raw counts with both samples.
      EXPECT_EQ(result(stored, "Res_Status").toInt(), STATUS_IN_PROCESS);
      EXPECT_EQ(result(stored, "Res_CorrectedCPS").toInt(), 0);
      EXPECT_TRUE(home->events.empty());
      ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
      EXPECT_EQ(monitor.seen[0].Number, ReckonerError::MeasurementOfSeveralSamples);
      EXPECT_EQ(monitor.seen[0].Source, "Main|InstrumentDataRetrieval-Several samples");
      const QString text = monitor.seen[0].AdditionalString;
      // The report names the cup, the sequence and both sample ids, then the raw record.
      EXPECT_TRUE(text.startsWith(QStringLiteral("cup %1, sequence 1: samples %2, %3 in process | raw: cup %1, ")
                                      .arg(cup)
                                      .arg(older)
                                      .arg(newer)))
          << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral(", counts "))) << text.toStdString();
    }
    // The row not chosen stays in process, with no count and no reagent lot, in every case.
    EXPECT_EQ(result(other, "Res_Status").toInt(), STATUS_IN_PROCESS);
    EXPECT_EQ(result(other, "Res_CorrectedCPS").toInt(), 0);
    EXPECT_EQ(result(other, "Res_ReagentLot").toInt(), 0);
    // A measurement refused is not a failure of the road: the analyser's message is answered.
    EXPECT_EQ(main->handlingFailures(), 0u);
  }
}

// The demo FT4 (formula 2, logit-log, adjustment slope 0.96 and intercept -800) and cortisol (formula 3,
// zero calibrator measured at 262500) kits read their counts as their curves give them, worked by hand:
// FT4 y = P1 + P2 / (1 + e^-(P3 + P4 ln dose)); cortisol count / 262500 = P2 + (1 - P2) / (1 + dose / P3).
TEST_F(ResultReplay, TheDemoFT4AndCortisolKitsReadTheirCurves) {
  const struct {
    const char* what;
    int32_t kit, test;
    int32_t count;
    double dose;
  } cases[] = {
      {"FT4 at the count of 8 pmol/L", kKitFT4, kFT4, 1053812, 7.999999911},
      {"FT4 at the count of 40 pmol/L", kKitFT4, kFT4, 398473, 39.99997836},
      {"cortisol at half the zero calibrator's count", kKitCORT, kCORT, 131250, 250.0 * 0.5 / 0.48},
      {"cortisol at a fifth of it", kKitCORT, kCORT, 52500, 250.0 * 0.8 / 0.18},
  };
  int16_t cup = 80;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, cup, cup, QStringLiteral("P-%1").arg(cup));
    const int32_t resultId = order(sampleId, c.kit);
    // The kit's own unit and reagent lots are used, so the record matches the FT4 or cortisol kit
    // ordered above.
    replay({{cup, cup, static_cast<int16_t>(c.test), unitLotOf(c.kit), reagentLotOf(c.kit), c.count}});
    EXPECT_EQ(result(resultId, "Res_Status").toInt(), STATUS_FINISHED);
    // The tolerance is relative: for 8 pmol/L the dose may differ by at most 8e-7.
    EXPECT_NEAR(result(resultId, "Res_CalcAnswer").toDouble(), c.dose, c.dose * 1e-7);
    ++cup;
  }
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}
