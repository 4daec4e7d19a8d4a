// Withdrawal of an adjustor sample, adjustment limits, control judgement.
#include "results/adjustmentlimits.h"
#include "results/adjustmentwithdrawalrule.h"
#include "results/controljudgement.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace reckoner;

// Each row gives a status, a level and the new status expected. std::nullopt marks pairs that get
// no new status, such as status 2 at levels 0 and 2, or any status here outside 1 to 4 except 9 at
// level 2.
TEST(AdjustmentWithdrawalRule, MovesTheAdjustmentByStatusAndLevel) {
  struct Case {
    int32_t status, level;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {1, 0, 11}, {9, 2, 11}, {2, 1, 11}, {2, 2, std::nullopt}, {2, 0, std::nullopt},
      {3, 2, 11}, {3, 1, std::nullopt}, {4, 2, 2}, {4, 1, 3}, {4, 0, std::nullopt},
      {13, 1, std::nullopt}, {14, 2, std::nullopt}, {10, 1, std::nullopt}, {-1, 1, std::nullopt},
      {0, 0, std::nullopt}, {16, 2, std::nullopt},
  };
  // Streaming the pair after the expectation names the failing case in the message.
  for (const Case& c : cases)
    EXPECT_EQ(AdjustmentWithdrawalRule::newStatus(c.status, c.level), c.expected) << c.status << "/" << c.level;
}

TEST(AdjustmentLimits, ZeroLimitsAreNotCheckedAndEqualValuesPass) {
  struct Case {
    double slope, maxSlope, minSlope, intercept, maxIntercept;
    bool passes;
  };
  const Case cases[] = {
      {1.0, 0, 0, 1e9, 0, true},       {1.2, 1.2, 0.8, 0, 0, true}, {0.8, 1.2, 0.8, 0, 0, true},
      {1.21, 1.2, 0.8, 0, 0, false},   {0.79, 1.2, 0.8, 0, 0, false},
      {1.0, 1.2, 0.8, -50, 50, true},  {1.0, 1.2, 0.8, -50.5, 50, false}, {1.0, 1.2, 0.8, 50.5, 50, false},
      {5.0, 0, 0.8, 0, 0, true},       {0.1, 1.2, 0, 0, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdjustmentLimits::CheckAdjustmentLimits(c.slope, c.maxSlope, c.minSlope, c.intercept, c.maxIntercept), c.passes)
        << c.slope << " " << c.intercept;
}

// The accepted band here is 100 minus or plus 4 × 7.5, so 70 and 130 pass and 130.01 fails. With a
// spread of zero, only the mean itself passes.
TEST(ControlJudgement, RedLineBoundsIncludedAndZScoreOnlyForARealDose) {
  EXPECT_TRUE(ControlJudgement::GetQCRedLine(130.0, 100.0, 7.5));
  EXPECT_TRUE(ControlJudgement::GetQCRedLine(70.0, 100.0, 7.5));
  EXPECT_FALSE(ControlJudgement::GetQCRedLine(130.01, 100.0, 7.5));
  EXPECT_TRUE(ControlJudgement::GetQCRedLine(100.0, 100.0, 0.0));
  EXPECT_FALSE(ControlJudgement::GetQCRedLine(100.1, 100.0, 0.0));
  EXPECT_FALSE(ControlJudgement::GetQCRedLine(-999.0, 100.0, 7.5));
  EXPECT_FALSE(ControlJudgement::GetQCRedLine(std::nan(""), 100.0, 7.5));

  // (130 − 100) / 7.5 = 4.0, which is exactly the edge of the band checked above.
  EXPECT_DOUBLE_EQ(*ControlJudgement::zScore(130.0, 100.0, 7.5), 4.0);
  // No score comes back for a dose of -999, nor for a spread of zero, where the division has no
  // finite answer.
  EXPECT_FALSE(ControlJudgement::zScore(-999.0, 100.0, 7.5).has_value());
  EXPECT_FALSE(ControlJudgement::zScore(100.0, 100.0, 0.0).has_value());
  // An infinite z-score never comes back.
  EXPECT_EQ(platform::testing::caughtErrorNumber([] { ControlJudgement::zScore(1e300, -1e300, 1e-300); }),
            platform::RuntimeError::Overflow);
}
