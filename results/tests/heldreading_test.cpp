// A reading of a result whose kit the holder still waits for (the analyser had not reported its carousel
// when the tube entered the incubator): kept on its row with its count and moment, and calculated once
// the kit is found, to what a reading on its kit gives.
#include "results/tests/replayfixture.h"

#include "results/reckonererror.h"

namespace reckoner::testing {
namespace {

using namespace globals;

class HeldReadings : public ReplayFixture {
 protected:
  // Holds the reading of one waiting TSH result, once.
  struct Holder : KitWaitHolder {
    int32_t waiting = 0;
    std::optional<HeldReading> held;
    int32_t resultAwaitingKit(int32_t, int16_t testId, int16_t) override {
      return !held && testId == kTSH ? waiting : 0;
    }
    void readingHeld(int32_t resultId, HeldReading reading) override {
      EXPECT_EQ(resultId, waiting);
      held = reading;
    }
  } holder;
};

TEST_F(HeldReadings, AReadingOfAResultWaitingForItsKitIsKeptWithItsCountAndCalculatedWhenTheKitIsFound) {
  main->setKitWaitHolder(&holder);
  const int32_t count = countForDose(kKitTSH, kSlope, kIntercept, 1.0);
  holder.waiting = order(registerSample(SAMPLE_PATIENT, 61, 61, "W"), 0);
  const int32_t onItsKit = order(registerSample(SAMPLE_PATIENT, 62, 62, "K"), kKitTSH);
  replay({tsh(61, 61, count), tsh(62, 62, count)});
  ASSERT_TRUE(holder.held) << monitor.lines().join("\n").toStdString();
  // Stored with its count and moment, still in process and without a kit.
  EXPECT_EQ(result(holder.waiting, "Res_Status").toInt(), STATUS_IN_PROCESS);
  EXPECT_EQ(result(holder.waiting, "Res_KitsID").toInt(), 0);
  EXPECT_EQ(result(holder.waiting, "Res_CorrectedCPS").toInt(), count);
  const double analysed = result(holder.waiting, "Res_TimeAnalyzed").toDouble();
  EXPECT_GT(analysed, 0);
  EXPECT_EQ(holder.held->correctedCPS, count);
  EXPECT_EQ(result(onItsKit, "Res_Status").toInt(), STATUS_FINISHED);

  ASSERT_TRUE(main->AssignKit(holder.waiting, kKitTSH, 21));
  main->CalculateHeldReading(holder.waiting, *holder.held);
  EXPECT_EQ(result(holder.waiting, "Res_Status").toInt(), STATUS_FINISHED) << monitor.lines().join("\n").toStdString();
  EXPECT_EQ(result(holder.waiting, "Res_KitsID").toInt(), kKitTSH);
  EXPECT_DOUBLE_EQ(result(holder.waiting, "Res_CalcAnswer").toDouble(), result(onItsKit, "Res_CalcAnswer").toDouble());
  EXPECT_NE(result(holder.waiting, "Res_CalcAnswer").toDouble(), -999);
  EXPECT_DOUBLE_EQ(result(holder.waiting, "Res_TimeAnalyzed").toDouble(), analysed);
  EXPECT_FALSE(monitor.has(ReckonerError::KitOrResultNotMatched)) << monitor.lines().join("\n").toStdString();
}

// Without a holder, or with none waiting, a reading without its kit is refused and said as before.
TEST_F(HeldReadings, AReadingNoResultWaitsForIsNotHeld) {
  main->setKitWaitHolder(&holder);
  const int32_t pending = order(registerSample(SAMPLE_PATIENT, 63, 63, "N"), 0);
  replay({tsh(63, 63, countForDose(kKitTSH, kSlope, kIntercept, 1.0))});
  EXPECT_FALSE(holder.held);
  EXPECT_EQ(result(pending, "Res_CorrectedCPS").toInt(), 0);
  EXPECT_TRUE(monitor.has(ReckonerError::KitOrResultNotMatched)) << monitor.lines().join("\n").toStdString();
}

}  // namespace
}  // namespace reckoner::testing
