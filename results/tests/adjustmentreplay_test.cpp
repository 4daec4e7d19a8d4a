// Kit adjustments replayed through Main: adjustor replicates measured one after the other, the
// adjustment computed when the last one is in, held results released. Accepted and failed, one and
// two levels.
#include "results/reckonererror.h"
#include "results/tests/replayfixture.h"
#include "kits/tests/kitlabels.h"

#include <cmath>

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {
class AdjustmentReplay : public ReplayFixture {
 protected:
  AdjustmentReplay() {
    // The demo tests keep a CV limit of 0 for single and low adjustors; give them a working one.
    execute("UPDATE Tests SET Tests_CVLow = 5");
  }

  // The home screen layer's set-up of one adjustor sample at its first replicate and after its last.
  void setUp(int32_t sampleId, int32_t adjustmentId) {
    main->UpdateAdjustorStatus(0, ADJUSTOR_SETUP, sampleId, adjustmentId);
  }
  void loaded(int32_t sampleId) { main->UpdateAdjustorStatus(0, ADJUSTOR_MEASURING, sampleId, 0); }

  std::vector<Measurement> replicates(int16_t sequence, int16_t cup, int32_t kitId, std::vector<int32_t> counts) {
    const int16_t test = static_cast<int16_t>(column("Kits", "Kits_TestsID", "Kits_ID", kitId).toInt());
    std::vector<Measurement> list;
    for (int32_t count : counts) list.push_back({sequence, cup, test, unitLotOf(kitId), reagentLotOf(kitId), count});
    return list;
  }
  QVariant adjustorSampleColumn(int32_t sampleId, const char* column) {
    return scalar(QStringLiteral("SELECT %1 FROM AdjustorSamples WHERE AS_SamplesID = ?").arg(column), {sampleId});
  }
  // Both levels of a two-level kit loaded into one adjustment, as the home screen layer does it.
  struct TwoLevels {
    int32_t low = 0, high = 0, adjustmentId = 0;
  };
  TwoLevels loadTwoLevels(int32_t kitId, int32_t lowAdjustor, int32_t highAdjustor, int16_t lowSequence,
                          int16_t highSequence, int replicates) {
    TwoLevels loaded;
    loaded.low = registerAdjustor(lowAdjustor, kitId, lowSequence, lowSequence, replicates);
    loaded.high = registerAdjustor(highAdjustor, kitId, highSequence, highSequence, replicates);
    loaded.adjustmentId = main->CreateAdjustment(kitId, CALIBRATION_SETUP_LEVEL1);
    setUp(loaded.low, loaded.adjustmentId);
    main->UpdateAdjustmentStatus(loaded.adjustmentId, CALIBRATION_LEVEL1_ONLY);
    this->loaded(loaded.low);
    setUp(loaded.high, loaded.adjustmentId);
    main->UpdateAdjustmentStatus(loaded.adjustmentId, CALIBRATION_TWO_LEVEL_MEASURING);
    this->loaded(loaded.high);
    return loaded;
  }
  QStringList briefsOf(RecordedEvent::Kind kind) {
    QStringList list;
    for (const auto& event : home->ofKind(kind)) list << event.brief();
    return list;
  }
};

// One-level kit: the cortisol kit, adjustor 9 (default count 260000), two replicates, slope 0.8 to 1.2.
class OneLevelAdjustment : public AdjustmentReplay {
 protected:
  OneLevelAdjustment() {
    adjustor = registerAdjustor(9, kKitCORT, 40, 40, 2);
    adjustmentId = main->CreateAdjustment(kKitCORT, CALIBRATION_SETUP_LEVEL1);
    setUp(adjustor, adjustmentId);
    main->UpdateAdjustmentStatus(adjustmentId, CALIBRATION_ONE_LEVEL_MEASURING);
    loaded(adjustor);
  }
  int32_t adjustor = 0;
  int32_t adjustmentId = 0;
};

// Two-level kit: the TSH kit, adjustors 1 (gold 4150) and 2 (gold 605000), three replicates each; a
// patient result waits for the adjustment.
class TwoLevelAdjustment : public AdjustmentReplay {
 protected:
  TwoLevelAdjustment() {
    const TwoLevels levels = loadTwoLevels(kKitTSH, 1, 2, 41, 42, 3);
    low = levels.low;
    high = levels.high;
    adjustmentId = levels.adjustmentId;
    patient = registerSample(SAMPLE_PATIENT, 43, 43, "P-43");
    waiting = order(patient, kKitTSH, STATUS_PENDING);
    main->UpdateResultStatus(waiting, STATUS_WAITING_FOR_ADJUSTMENT, adjustmentId);
  }
  // The patient is measured while both levels run: it is held.
  void measurePatient(int32_t count) { replay({{43, 43, static_cast<int16_t>(kTSH), 11, 21, count}}); }

  int32_t low = 0, high = 0, adjustmentId = 0, patient = 0, waiting = 0;
};
}  // namespace

TEST_F(OneLevelAdjustment, AcceptedSlopeIsStoredAnnouncedAndUsed) {
  replay(replicates(40, 40, kKitCORT, {262000, 263000}));
  const auto results = scalar("SELECT GROUP_CONCAT(Res_ID) FROM Results WHERE Res_SamplesID = ?", {adjustor}).toString().split(',');
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(home->briefs(), (QStringList{"T" + results[0], "R" + results[0] + "/20", "T" + results[1],
                                         "R" + results[1] + "/20", QStringLiteral("S%1/20").arg(adjustor),
                                         QStringLiteral("A%1").arg(adjustmentId)}));
  // An adjustor result carries its count as the dose.
  EXPECT_EQ(home->ofKind(RecordedEvent::ResultComplete).at(1).dose.dDose, 263000.0);

  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 10);
  EXPECT_NEAR(adjustment(adjustmentId, "AdjHist_Slope").toDouble(), 262500.0 / 260000.0, 1e-12);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_Intercept").toDouble(), 0.0);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_AdjustorCPS").toDouble(), 262500.0);  // 262500.5 half to even
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationDate").toDouble(), kNow);
  EXPECT_EQ(adjustorSampleColumn(adjustor, "AS_Status").toInt(), 10);
  EXPECT_EQ(adjustorSampleColumn(adjustor, "AS_Mean").toDouble(), 262500.0);
  EXPECT_NEAR(adjustorSampleColumn(adjustor, "AS_CV").toDouble(), 100.0 * std::sqrt(500000.0) / 262500.0, 1e-9);
  ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::AdjustmentAccepted);
  EXPECT_EQ(monitor.seen[0].Source, "Main|AdjustKit");
  EXPECT_EQ(monitor.seen[0].AdditionalString, "CORT 25");

  // A cortisol patient measured afterwards is computed against the new adjustment.
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 44, 44, "P-44");
  const int32_t resultId = order(sampleId, kKitCORT);
  replay({{44, 44, static_cast<int16_t>(kCORT), 15, 25, 130000}});
  EXPECT_EQ(result(resultId, "Res_AdjustmentHistoriesID").toInt(), adjustmentId);
  EXPECT_EQ(result(resultId, "Res_Status").toInt(), 20);
}

TEST_F(OneLevelAdjustment, ASlopeOutsideTheLimitsFailsWithoutAnnouncement) {
  replay(replicates(40, 40, kKitCORT, {330000, 331000}));  // slope 1.27 above 1.2
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  EXPECT_NEAR(adjustment(adjustmentId, "AdjHist_Slope").toDouble(), 330500.0 / 260000.0, 1e-12);
  EXPECT_EQ(briefsOf(RecordedEvent::AdjustmentComplete), QStringList{QStringLiteral("A%1").arg(adjustmentId)});
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(OneLevelAdjustment, ScatteredReplicatesFailTheAdjustorAndTheAdjustment) {
  replay(replicates(40, 40, kKitCORT, {200000, 320000}));
  EXPECT_EQ(adjustorSampleColumn(adjustor, "AS_Status").toInt(), 22);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  EXPECT_TRUE(briefsOf(RecordedEvent::AdjustmentComplete).isEmpty());
  ASSERT_TRUE(monitor.has(ReckonerError::OutsideLimits));
  EXPECT_EQ(monitor.withNumber(ReckonerError::OutsideLimits)[0].Source, "Main|CalculateMeanAndCV");
}

TEST_F(OneLevelAdjustment, AWarmReplicateFailsTheAdjustment) {
  // A counted replicate on a warm tube is stored at 33, which is no usable replicate status: the
  // adjustment passes 12 (temperature) and ends at 11, and the adjustor sample fails.
  const int32_t first = scalar("SELECT MIN(Res_ID) FROM Results WHERE Res_SamplesID = ?", {adjustor}).toInt();
  home->tubeTemperature[first] = TEMP_LUMINOMETER_TOO_WARM;
  replay(replicates(40, 40, kKitCORT, {262000, 263000}));
  EXPECT_EQ(result(first, "Res_Status").toInt(), 33);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  EXPECT_EQ(adjustorSampleColumn(adjustor, "AS_Status").toInt(), 21);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_Slope").toDouble(), 0.0);
  EXPECT_TRUE(briefsOf(RecordedEvent::AdjustmentComplete).isEmpty());
}

TEST_F(OneLevelAdjustment, AReplicateBelowTheMinimumCountFailsTheAdjustment) {
  replay(replicates(40, 40, kKitCORT, {262000, 10}));
  EXPECT_EQ(adjustorSampleColumn(adjustor, "AS_Status").toInt(), 21);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
}

TEST_F(OneLevelAdjustment, AnAdjustorWithoutDefaultCountEndsItsAdjustmentFailed) {
  execute("UPDATE Adjustors SET Adj_DefaultCPS = 0 WHERE Adj_ID = 9");
  replay(replicates(40, 40, kKitCORT, {262000, 263000}));
  ASSERT_TRUE(monitor.has(ReckonerError::AdjustorCountNotPositive)) << monitor.lines().join("\n").toStdString();
  EXPECT_TRUE(monitor.withNumber(ReckonerError::AdjustorCountNotPositive)[0].Source.startsWith("Main|AdjustKit|"));
  // Not left in measurement for ever.
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  EXPECT_TRUE(briefsOf(RecordedEvent::AdjustmentComplete).isEmpty());
}

TEST_F(OneLevelAdjustment, ARemeasuredAdjustorIsJudgedOnItsNewReplicates) {
  // An earlier measurement of the same sample left finished replicates 1 and 2 with other counts.
  execute("UPDATE Results SET Res_Status = 20, Res_CorrectedCPS = 100000, Res_ReplicateNum = Res_ReplicateNum "
          "WHERE Res_SamplesID = ?",
          {adjustor});
  order(adjustor, kKitCORT);
  order(adjustor, kKitCORT);
  replay(replicates(40, 40, kKitCORT, {262000, 263000}));
  EXPECT_EQ(adjustorSampleColumn(adjustor, "AS_Mean").toDouble(), 262500.0);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 10);
}

TEST_F(TwoLevelAdjustment, AcceptedAdjustmentReleasesTheHeldResultWithTheNewSlope) {
  const int32_t patientCount = 60000;
  measurePatient(patientCount);
  EXPECT_EQ(result(waiting, "Res_Status").toInt(), 3);
  EXPECT_EQ(home->briefs(), (QStringList{QStringLiteral("T%1").arg(waiting), QStringLiteral("R%1/3").arg(waiting)}));

  // Slope 1.05 and intercept 150 against the gold counts.
  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  EXPECT_EQ(adjustorSampleColumn(low, "AS_Status").toInt(), 10);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 4);  // waits for the other level
  replay(replicates(42, 42, kKitTSH, {635300, 635400, 635500}));

  const double lowMean = (4500 + 4510 + 4512) / 3.0;
  const double slope = (635400.0 - lowMean) / (605000.0 - 4150.0);
  const double intercept = lowMean - slope * 4150.0;
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 10);
  EXPECT_NEAR(adjustment(adjustmentId, "AdjHist_Slope").toDouble(), slope, 1e-9);
  EXPECT_NEAR(adjustment(adjustmentId, "AdjHist_Intercept").toDouble(), intercept, 1e-6);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_AdjustorCPS").toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(adjustment(adjustmentId, "AdjHist_InterceptGuideline").toDouble(), 1245.0);  // 0.3 x 4150
  // Earlier accepted adjustments of TSH kits: 0.97 and 1.04.
  EXPECT_DOUBLE_EQ(adjustment(adjustmentId, "AdjHist_AvgAssaySlope").toDouble(), 1.005);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_NumAssayDataPoints").toInt(), 2);
  EXPECT_GT(adjustment(adjustmentId, "AdjHist_NumInstrumentDataPoints").toInt(), 0);

  // The held result, computed with the new adjustment after the announcement.
  EXPECT_EQ(result(waiting, "Res_Status").toInt(), 20);
  EXPECT_EQ(result(waiting, "Res_AdjustmentHistoriesID").toInt(), adjustmentId);
  EXPECT_NEAR(result(waiting, "Res_CalcAnswer").toDouble(), doseOf(kKitTSH, patientCount, slope, intercept), 1e-9);
  const QStringList tail = home->briefs().mid(home->briefs().size() - 4);
  EXPECT_EQ(tail, (QStringList{QStringLiteral("S%1/20").arg(high), QStringLiteral("A%1").arg(adjustmentId),
                               QStringLiteral("R%1/20").arg(waiting), QStringLiteral("S%1/20").arg(patient)}));
  ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
  EXPECT_EQ(monitor.seen[0].Number, ReckonerError::AdjustmentAccepted);
  EXPECT_EQ(monitor.seen[0].AdditionalString, "TSH 21");
}

TEST_F(TwoLevelAdjustment, AFailedAdjustmentReleasesTheHeldResultOnThePreviousOne) {
  measurePatient(60000);
  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  replay(replicates(42, 42, kKitTSH, {900000, 900100, 900200}));  // slope about 1.49, above 1.3
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  EXPECT_EQ(briefsOf(RecordedEvent::AdjustmentComplete), QStringList{QStringLiteral("A%1").arg(adjustmentId)});
  ASSERT_TRUE(monitor.has(ReckonerError::OutsideLimits));
  EXPECT_EQ(monitor.withNumber(ReckonerError::OutsideLimits)[0].Source, "Main|AdjustKitTwo");
  EXPECT_FALSE(monitor.has(ReckonerError::AdjustmentAccepted));
  // The kit's previous accepted adjustment (8) serves the held result.
  EXPECT_EQ(result(waiting, "Res_Status").toInt(), 20);
  EXPECT_EQ(result(waiting, "Res_AdjustmentHistoriesID").toInt(), 8);
  EXPECT_NEAR(result(waiting, "Res_CalcAnswer").toDouble(), doseOf(kKitTSH, 60000, 1.04, 120), 1e-9);
  EXPECT_EQ(sample(patient, "Sam_Status").toInt(), 20);
}

TEST_F(TwoLevelAdjustment, ARunTimeFailureStillReleasesTheHeldResults) {
  execute("UPDATE Adjustors SET Adj_GoldCount = 4150 WHERE Adj_ID = 2");  // equal gold counts: no slope
  measurePatient(60000);
  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  replay(replicates(42, 42, kKitTSH, {635300, 635400, 635500}));
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  ASSERT_TRUE(monitor.has(ReckonerError::AdjustmentRunTimeFailure)) << monitor.lines().join("\n").toStdString();
  EXPECT_TRUE(monitor.withNumber(ReckonerError::AdjustmentRunTimeFailure)[0].Source.startsWith("Main|AdjustKitTwo|"));
  EXPECT_TRUE(briefsOf(RecordedEvent::AdjustmentComplete).isEmpty());
  // Released, not held for ever; the sample completes.
  EXPECT_EQ(result(waiting, "Res_Status").toInt(), 20);
  EXPECT_EQ(sample(patient, "Sam_Status").toInt(), 20);
  EXPECT_EQ(home->briefs().last(), QStringLiteral("S%1/20").arg(patient));
}

// The last adjustor replicate ends without a count (an analyser code, or an on-line dilution that an
// adjustor never takes): the adjustment cannot be computed, so it fails and releases what it held.
class AdjustorReplicateWithoutCount : public TwoLevelAdjustment,
                                      public ::testing::WithParamInterface<std::pair<int16_t, int32_t>> {};

TEST_P(AdjustorReplicateWithoutCount, FailsTheAdjustmentAndReleasesTheHeldResults) {
  const auto [controlByte, replicateStatus] = GetParam();
  measurePatient(60000);
  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  std::vector<Measurement> high = replicates(42, 42, kKitTSH, {635300, 635400, 635500});
  high.back().control = controlByte;
  replay(high);
  const int32_t last = scalar("SELECT MAX(Res_ID) FROM Results WHERE Res_SamplesID = ?", {this->high}).toInt();
  EXPECT_EQ(result(last, "Res_Status").toInt(), replicateStatus);
  EXPECT_EQ(adjustorSampleColumn(this->high, "AS_Status").toInt(), 21);
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  EXPECT_TRUE(briefsOf(RecordedEvent::AdjustmentComplete).isEmpty());
  // Released on the kit's previous adjustment; the patient's sample completes.
  EXPECT_EQ(result(waiting, "Res_Status").toInt(), 20);
  EXPECT_EQ(result(waiting, "Res_AdjustmentHistoriesID").toInt(), 8);
  EXPECT_EQ(sample(patient, "Sam_Status").toInt(), 20);
}

INSTANTIATE_TEST_SUITE_P(AnalyserCodeOrDilution, AdjustorReplicateWithoutCount,
                         ::testing::Values(std::pair<int16_t, int32_t>{246, 43}, std::pair<int16_t, int32_t>{32, 60}),
                         [](const auto& info) {
                           return "ControlByte" + std::to_string(info.param.first) + "_ReplicateStatus" +
                                  std::to_string(info.param.second);
                         });

TEST_F(TwoLevelAdjustment, AnAdjustmentThatCannotBeStoredIsNotAnnouncedAsAccepted) {
  measurePatient(60000);
  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  execute("CREATE TRIGGER refuse_acceptance BEFORE UPDATE ON AdjustmentHistories WHEN NEW.AdjHist_CalibrationStatus = 10 "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  replay(replicates(42, 42, kKitTSH, {635300, 635400, 635500}));
  EXPECT_FALSE(monitor.has(ReckonerError::AdjustmentAccepted)) << monitor.lines().join("\n").toStdString();
  EXPECT_TRUE(monitor.seen.front().Source.startsWith("Main|UpdateAdjustment|"));
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
  EXPECT_EQ(result(waiting, "Res_AdjustmentHistoriesID").toInt(), 8);
  EXPECT_EQ(result(waiting, "Res_Status").toInt(), 20);
}

TEST_F(TwoLevelAdjustment, AWithdrawnLevelEndsTheAdjustmentAt16) {
  EXPECT_TRUE(main->KillAdjustment(high));  // back to level 1 only
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 2);
  measurePatient(60000);  // not held: the adjustment no longer runs both levels
  EXPECT_EQ(result(waiting, "Res_Status").toInt(), 20);
  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 16);
  ASSERT_TRUE(monitor.has(ReckonerError::AdjustorLevelMissing));
  EXPECT_EQ(monitor.withNumber(ReckonerError::AdjustorLevelMissing)[0].AdditionalString, "TSH");
  EXPECT_TRUE(briefsOf(RecordedEvent::AdjustmentComplete).isEmpty());
}

TEST_F(TwoLevelAdjustment, HeldResultsAreProcessedInOrderAndEachSampleCompletesOnce) {
  const int32_t secondWaiting = order(patient, kKitTSH, STATUS_PENDING);
  main->UpdateResultStatus(secondWaiting, STATUS_WAITING_FOR_ADJUSTMENT, adjustmentId);
  const int32_t other = registerSample(SAMPLE_PATIENT, 45, 45, "P-45");
  const int32_t otherWaiting = order(other, kKitTSH, STATUS_PENDING);
  main->UpdateResultStatus(otherWaiting, STATUS_WAITING_FOR_ADJUSTMENT, adjustmentId);
  measurePatient(60000);
  measurePatient(61000);
  replay({{45, 45, static_cast<int16_t>(kTSH), 11, 21, 62000}});
  for (int32_t held : {waiting, secondWaiting, otherWaiting}) EXPECT_EQ(result(held, "Res_Status").toInt(), 3);

  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  replay(replicates(42, 42, kKitTSH, {635300, 635400, 635500}));
  const QStringList tail = home->briefs().mid(home->briefs().size() - 6);
  EXPECT_EQ(tail, (QStringList{QStringLiteral("A%1").arg(adjustmentId), QStringLiteral("R%1/20").arg(waiting),
                               QStringLiteral("R%1/20").arg(secondWaiting), QStringLiteral("R%1/20").arg(otherWaiting),
                               QStringLiteral("S%1/20").arg(patient), QStringLiteral("S%1/20").arg(other)}));
}

// Two samples finish in the unit that releases their held results; the first has a free and a total PSA
// finished before, the second nothing a ratio names: each completion event's walk answers for its own sample.
TEST_F(TwoLevelAdjustment, SamplesFinishedInOneUnitEachGetTheirOwnRatioWalk) {
  const int32_t free = order(patient, kKitFPSA);
  const int32_t total = order(patient, kKitTPSA);
  replay({{43, 43, static_cast<int16_t>(kFPSA), 14, 24, countForDose(kKitFPSA, 0.99, 45, 0.8)},
          {43, 43, static_cast<int16_t>(kTPSA), 13, 23, countForDose(kKitTPSA, 1.02, 60, 4.0)}});
  ASSERT_EQ(result(free, "Res_Status").toInt(), 20);
  ASSERT_EQ(result(total, "Res_Status").toInt(), 20);
  const int32_t other = registerSample(SAMPLE_PATIENT, 45, 45, "P-45");
  const int32_t otherWaiting = order(other, kKitTSH, STATUS_PENDING);
  main->UpdateResultStatus(otherWaiting, STATUS_WAITING_FOR_ADJUSTMENT, adjustmentId);
  measurePatient(60000);
  replay({{45, 45, static_cast<int16_t>(kTSH), 11, 21, 62000}});
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM RatioResults").toInt(), 0);

  replay(replicates(41, 41, kKitTSH, {4500, 4510, 4512}));
  replay(replicates(42, 42, kKitTSH, {635300, 635400, 635500}));
  ASSERT_EQ(scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?", {other}).toInt(), 20);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults WHERE RR_SampleID = ? AND RR_Test1ResID = ? AND RR_Test2ResID = ?",
                   {patient, free, total}).toInt(), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM RatioResults WHERE RR_SampleID = ?", {other}).toInt(), 0);
}

TEST_F(AdjustmentReplay, FreeT4KitGetsItsGuidelineFromP1AndANegativeSlopeIsTurnedRound) {
  // Free T4: formula 2, low adjustor gold 1157081, high adjustor gold 238057, guideline 0.02 x P1.
  struct Case {
    int32_t lowCount, highCount;
    bool negative;
  };
  const Case cases[] = {{1157081, 238057, false}, {238057, 1157081, true}};
  int16_t sequence = 60;
  for (const Case& c : cases) {
    monitor.seen.clear();
    const TwoLevels levels = loadTwoLevels(kKitFT4, 3, 4, sequence, static_cast<int16_t>(sequence + 1), 3);
    replay(replicates(sequence, sequence, kKitFT4, {c.lowCount, c.lowCount, c.lowCount}));
    replay(replicates(static_cast<int16_t>(sequence + 1), static_cast<int16_t>(sequence + 1), kKitFT4,
                      {c.highCount, c.highCount, c.highCount}));
    EXPECT_EQ(adjustment(levels.adjustmentId, "AdjHist_CalibrationStatus").toInt(), 10) << c.negative;
    EXPECT_DOUBLE_EQ(adjustment(levels.adjustmentId, "AdjHist_Slope").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(adjustment(levels.adjustmentId, "AdjHist_InterceptGuideline").toDouble(), 36000.0);
    QStringList numbers;
    for (const auto& e : monitor.seen) numbers << QString::number(static_cast<uint32_t>(e.Number), 16);
    const QStringList expectedNumbers =
        c.negative ? QStringList{"800477b2", "800477b3"} : QStringList{"800477b3"};
    EXPECT_EQ(numbers, expectedNumbers);
    if (c.negative) {
      EXPECT_EQ(monitor.seen[0].Source, "Main|AdjustKitTwo");
    }
    sequence = static_cast<int16_t>(sequence + 2);
  }
}

// A kit that comes in from its four labels (the kit layer's AddNewKit), adjusted with its two adjustors
// measured at the gold counts the kit layer wrote for them: a sample that measures like an adjustor reads
// that adjustor's dose, and any other count the dose its labels' curve gives, worked by hand from
// y = CP2 + (CP1 - CP2) / (1 + (dose / CP3)^CP4).
TEST_F(AdjustmentReplay, AKitEnteredFromItsLabelsReadsItsAdjustorsDosesOnceAdjusted) {
  execute("UPDATE Kits SET Kits_Active = 0 WHERE Kits_TestsID = ?", {kTSH});
  // TSH lot 501 with the lots the harness gives kit 7 (test unit 17, reagent 27): CP1 1200, CP2 2400000,
  // CP3 18.5, CP4 1.12; adjustors 0.50 and 7.00 mIU/L.
  const reagentry::testing::KitLabels labels = reagentry::testing::tshLabels(kTSH, 501, 17, 27);
  {
    reagentry::KitCollaborator kits;
    reagentry::testing::decode(kits, labels);
    ASSERT_TRUE(kits.AddNewKit());
  }
  constexpr int32_t kLabelKit = 7;
  ASSERT_EQ(scalar("SELECT Kits_ID FROM Kits WHERE Kits_TestsID = ? AND Kits_LotNum = 501", {kTSH}).toInt(), kLabelKit);
  const auto goldOf = [&](int level) {
    return scalar("SELECT Adj_GoldCount FROM Adjustors WHERE Adj_KitsID = ? AND Adj_Level = ?", {kLabelKit, level}).toInt();
  };
  const auto adjustorOf = [&](int level) {
    return scalar("SELECT Adj_ID FROM Adjustors WHERE Adj_KitsID = ? AND Adj_Level = ?", {kLabelKit, level}).toInt();
  };
  ASSERT_EQ(goldOf(1), 42511);
  ASSERT_EQ(goldOf(2), 605467);
  makeMain();

  const TwoLevels levels = loadTwoLevels(kLabelKit, adjustorOf(1), adjustorOf(2), 50, 51, 3);
  replay(replicates(50, 50, kLabelKit, {42511, 42511, 42511}));
  replay(replicates(51, 51, kLabelKit, {605467, 605467, 605467}));
  ASSERT_EQ(adjustment(levels.adjustmentId, "AdjHist_CalibrationStatus").toInt(), 10);
  EXPECT_NEAR(adjustment(levels.adjustmentId, "AdjHist_Slope").toDouble(), 1.0, 1e-12);
  EXPECT_NEAR(adjustment(levels.adjustmentId, "AdjHist_Intercept").toDouble(), 0.0, 1e-6);

  const struct {
    const char* what;
    int32_t count;
    double dose;
  } patients[] = {
      {"like the low adjustor", 42511, 0.5000020187},
      {"like the high adjustor", 605467, 6.999999414},
      {"between them", 200000, 2.162834286},
  };
  int16_t sequence = 52;
  for (const auto& p : patients) {
    SCOPED_TRACE(p.what);
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, sequence, sequence, QStringLiteral("L-%1").arg(sequence));
    const int32_t resultId = order(sampleId, kLabelKit);
    replay({{sequence, sequence, static_cast<int16_t>(kTSH), 17, 27, p.count}});
    EXPECT_EQ(result(resultId, "Res_Status").toInt(), STATUS_FINISHED);
    EXPECT_NEAR(result(resultId, "Res_CalcAnswer").toDouble(), p.dose, p.dose * 1e-7);
    ++sequence;
  }
  // Nothing said but the accepted adjustment.
  ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
  EXPECT_EQ(static_cast<uint32_t>(monitor.seen[0].Number), 0x800477B3u);
}
