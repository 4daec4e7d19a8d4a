// Adjustment and adjustor sample bookkeeping through Main: look-ups, creation, status moves, withdrawal.
#include "results/tests/reckonerfixture.h"

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {
class AdjustmentRecordsTest : public ReckonerFixture {
 protected:
  // An adjustor sample of the adjustor (1 kit 1 level 1, 2 kit 1 level 2, 9 kit 5 level 0).
  int32_t adjustorSample(int32_t adjustorId, int32_t status = 0, int32_t adjustmentId = 0) {
    // The UPDATE expects an AdjustorSamples row that already exists for the new sample, since it
    // only sets the adjustor, status and adjustment link on it; test 61 sees a positive adjustor
    // sample id, so addSample must have created that row.
    const int32_t sampleId = db.addSample(SAMPLE_ADJUSTOR, 1, 30, "ADJ");
    execute("UPDATE AdjustorSamples SET AS_AdjustorsID = ?, AS_Status = ?, AS_AdjustmentHistoriesID = ? "
            "WHERE AS_SamplesID = ?",
            {adjustorId, status, adjustmentId, sampleId});
    // Returns the sample id, not the adjustor sample id, so tests that need the latter read it
    // back through RetrieveAdjustorLevel.
    return sampleId;
  }
};
}  // namespace

TEST_F(AdjustmentRecordsTest, AdjustorLevelOfASampleOnAKit) {
  // Adjustor 2 is kit 1 level 2, so the level comes from the adjustor; the status 21 and
  // adjustment 8 are simply stored and read back.
  const int32_t sampleId = adjustorSample(2, 21, 8);
  const typeAdjustorLevel level = main->RetrieveAdjustorLevel(sampleId, kKitTSH);
  EXPECT_GT(level.lAdjustorSampleID, 0);
  EXPECT_EQ(level.lAdjustorLevel, 2);
  EXPECT_EQ(level.lAdjustorStatus, 21);
  EXPECT_EQ(level.lAdjustmentHistoryID, 8);
  // Asking under a kit the adjustor does not belong to gives the empty answer: id 0 and level -1.
  const typeAdjustorLevel none = main->RetrieveAdjustorLevel(sampleId, kKitFT4);
  EXPECT_EQ(none.lAdjustorSampleID, 0);
  EXPECT_EQ(none.lAdjustorLevel, -1);
}

TEST_F(AdjustmentRecordsTest, AdjustmentsAreCreatedAndFoundByIdOrAsTheKitsNewestInProgress) {
  const int32_t first = main->CreateAdjustment(kKitTSH, CALIBRATION_LEVEL1_ONLY);
  ASSERT_GT(first, 12);
  EXPECT_EQ(adjustment(first, "AdjHist_KitsID").toInt(), kKitTSH);
  EXPECT_EQ(adjustment(first, "AdjHist_CalibrationDate").toDouble(), kNow);
  EXPECT_EQ(adjustment(first, "AdjHist_Slope").toDouble(), 0.0);
  // CALIBRATION_LEVEL1_ONLY is read back as status 2 and CALIBRATION_TWO_LEVEL_MEASURING as 4.
  const int32_t newest = main->CreateAdjustment(kKitTSH, CALIBRATION_TWO_LEVEL_MEASURING);

  // By id the kit and the flag do not count.
  EXPECT_EQ(main->RetrieveAdjustmentStatus(kKitFT4, true, newest).lCalibrationStatus, 4);
  // In progress is 1 to 3: the newest at 4 is passed over for the older one at 2.
  const typeAdjustmentStatus inProgress = main->RetrieveAdjustmentStatus(kKitTSH, true, 0);
  EXPECT_EQ(inProgress.lAdjustmentHistoryID, first);
  EXPECT_EQ(inProgress.lCalibrationStatus, 2);
  // Without the in-progress flag, the kit's newest adjustment is returned whatever its status.
  EXPECT_EQ(main->RetrieveAdjustmentStatus(kKitTSH, false, 0).lAdjustmentHistoryID, newest);
  const typeAdjustmentStatus none = main->RetrieveAdjustmentStatus(kKitFT4, true, 0);
  EXPECT_EQ(none.lAdjustmentHistoryID, 0);
  EXPECT_EQ(none.lCalibrationStatus, -1);

  EXPECT_TRUE(main->UpdateAdjustmentStatus(newest, CALIBRATION_ABANDONED));
  EXPECT_EQ(adjustment(newest, "AdjHist_CalibrationStatus").toInt(), 9);
  // An unknown adjustment id makes the update report false.
  EXPECT_FALSE(main->UpdateAdjustmentStatus(999999, CALIBRATION_FAILED));
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(AdjustmentRecordsTest, AdjustorStatusByItsSampleOrItsOwnIdAndTheLinkIsNeverCleared) {
  const int32_t sampleId = adjustorSample(1);
  const int32_t adjustorSampleId = main->RetrieveAdjustorLevel(sampleId, kKitTSH).lAdjustorSampleID;
  // Adjustor sample 999999 does not exist, but the sample id finds the row; ADJUSTOR_SETUP is
  // stored as 21 and the link as 8.
  EXPECT_TRUE(main->UpdateAdjustorStatus(999999, ADJUSTOR_SETUP, sampleId, 8));  // looked up by sample
  EXPECT_EQ(main->RetrieveAdjustorLevel(sampleId, kKitTSH).lAdjustorStatus, 21);
  EXPECT_TRUE(main->UpdateAdjustorStatus(adjustorSampleId, ADJUSTOR_MEASURING, 0, 0));
  const typeAdjustorLevel after = main->RetrieveAdjustorLevel(sampleId, kKitTSH);
  EXPECT_EQ(after.lAdjustorStatus, 1);
  EXPECT_EQ(after.lAdjustmentHistoryID, 8);
  // Neither a known adjustor sample id nor a sample id: nothing is updated and the call reports
  // false.
  EXPECT_FALSE(main->UpdateAdjustorStatus(999999, ADJUSTOR_MEASURING, 0, 0));
}

TEST_F(AdjustmentRecordsTest, WithdrawingAnAdjustorMovesItsAdjustmentByTheTable) {
  struct Case {
    int32_t adjustorId;  // its level: 1 -> 1, 2 -> 2, 9 -> 0
    int32_t adjustmentStatus;
    bool moved;
    int32_t expectedStatus;
  };
  // Reading the table: status 4 with both levels running falls back to the level that remains, so
  // withdrawing level 2 leaves 2 and withdrawing level 1 leaves 3. A level that the status does
  // not run, and statuses 10, 13 and 14, stay unmoved.
  const Case cases[] = {
      {9, 1, true, 11}, {1, 9, true, 11},  {1, 2, true, 11},  {2, 2, false, 2},  {2, 3, true, 11},
      {1, 3, false, 3}, {2, 4, true, 2},   {1, 4, true, 3},   {9, 4, false, 4},  {1, 13, false, 13},
      {2, 14, false, 14}, {1, 10, false, 10},
  };
  for (const Case& c : cases) {
    // Adjustor 9 belongs to the cortisol kit, so both the adjustment and the level look-up at 129
    // must use that kit.
    const int32_t kit = c.adjustorId == 9 ? kKitCORT : kKitTSH;
    const int32_t adjustmentId = main->CreateAdjustment(kit, c.adjustmentStatus);
    const int32_t sampleId = adjustorSample(c.adjustorId, ADJUSTOR_MEASURING, adjustmentId);
    EXPECT_EQ(main->KillAdjustment(sampleId), c.moved) << c.adjustorId << "/" << c.adjustmentStatus;
    EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), c.expectedStatus)
        << c.adjustorId << "/" << c.adjustmentStatus;
    // A moved adjustment also sets its adjustor sample from 1 to 21; an unmoved one leaves it at
    // 1.
    EXPECT_EQ(main->RetrieveAdjustorLevel(sampleId, kit).lAdjustorStatus, c.moved ? 21 : 1)
        << c.adjustorId << "/" << c.adjustmentStatus;
  }
  EXPECT_FALSE(main->KillAdjustment(999999));
  // An adjustor sample without an adjustment: nothing to move.
  EXPECT_FALSE(main->KillAdjustment(adjustorSample(1)));
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

TEST_F(AdjustmentRecordsTest, BothLevelsWithdrawnOneAfterTheOther) {
  const int32_t adjustmentId = main->CreateAdjustment(kKitTSH, CALIBRATION_TWO_LEVEL_MEASURING);
  const int32_t low = adjustorSample(1, ADJUSTOR_MEASURING, adjustmentId);
  const int32_t high = adjustorSample(2, ADJUSTOR_MEASURING, adjustmentId);
  EXPECT_TRUE(main->KillAdjustment(low));
  // Withdrawing level 1 from 4 leaves 3, and by the table withdrawing level 2 from 3 ends the
  // adjustment at 11.
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 3);
  EXPECT_TRUE(main->KillAdjustment(high));
  EXPECT_EQ(adjustment(adjustmentId, "AdjHist_CalibrationStatus").toInt(), 11);
}
