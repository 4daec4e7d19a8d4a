/*
 * Checks CpsCalculator's corrected count as the cases work it out. The background, the mean of the
 * recent dark counts held at most to the mean limit, is taken off the readings' mean and the
 * result is floored at 0. That value is then multiplied by the multiplier, hardware factor and
 * attenuation. Impossible factors raise errors that name the operation.
 */
#include "platform/compute/cpscalculator.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/core/testing/errorcapture.h"

using platform::compute::CpsCalculator;
using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;
namespace RuntimeError = platform::RuntimeError;

namespace {

using Readings = std::array<int32_t, CpsCalculator::kPmtReadings>;

// Fills every reading slot with one value, so the readings' mean is that value.
Readings readingsOf(int32_t value) {
  Readings readings;
  readings.fill(value);
  return readings;
}

}  // namespace

TEST(CpsCalculator, CorrectedCountFromReadingsFactorsAndBackground) {
  struct Case {
    const char* what;
    int16_t meanLimit;
    std::vector<int32_t> darkCounts;
    Readings readings;
    double multiplier;
    int32_t hardwareFactor;
    int16_t attenuation;
    double expected;
  };
  // Worked cases: (120 - 20) * 2 * 10 = 2000 shows that the dark count comes off before the
  // factors. With mean limit 12 the dark mean 15 is held to 12, giving 112 - 12 = 100. With limit
  // 0 nothing comes off, leaving 112. The largest int32 reading comes back as the same double.
  const Case cases[] = {
      {"no dark count yet: mean of the readings", 50, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1.0, 1, 1, 6.5},
      {"factors multiply", 50, {}, readingsOf(1000), 1.5, 4, 1, 6000.0},
      {"attenuation scales the light back up", 50, {}, readingsOf(1000), 1.0, 1, 16, 16000.0},
      {"background is the mean of the dark counts", 50, {10, 20}, readingsOf(115), 1.0, 1, 1, 100.0},
      {"background is not attenuated", 50, {20}, readingsOf(120), 1.0, 2, 10, 2000.0},
      {"background held to the mean limit", 12, {10, 20}, readingsOf(112), 1.0, 1, 1, 100.0},
      {"mean limit 0: no subtraction", 0, {10, 20}, readingsOf(112), 1.0, 1, 1, 112.0},
      {"readings below the background give 0", 50, {40}, readingsOf(30), 1.0, 1, 1, 0.0},
      {"hardware factor 0 gives 0", 50, {}, readingsOf(500), 1.0, 0, 1, 0.0},
      {"largest readings stay finite",
       50,
       {},
       readingsOf(std::numeric_limits<int32_t>::max()),
       1.0,
       1,
       1,
       2147483647.0},
  };
  for (const Case& c : cases) {
    // A fresh calculator for each case keeps one case's dark counts out of the next case's
    // background.
    CpsCalculator calculator;
    calculator.SetDarkCountMeanLimit(c.meanLimit);
    for (int32_t dark : c.darkCounts) calculator.SetDarkCount(dark);
    EXPECT_DOUBLE_EQ(calculator.CalculateCorrectedCPS(c.readings, c.multiplier, c.hardwareFactor, c.attenuation),
                     c.expected)
        << c.what;
  }
}

TEST(CpsCalculator, BackgroundFollowsTheLatestDarkCounts) {
  CpsCalculator calculator;
  calculator.SetDarkCountMeanLimit(1000);
  // With limit 1000 the mean is not capped. Had the 500 stayed in the window, the background would
  // exceed 10 and the result would fall below 100.
  calculator.SetDarkCount(500);  // falls out of the window below
  for (int i = 0; i < CpsCalculator::kDarkCountWindow; ++i) calculator.SetDarkCount(10);
  EXPECT_DOUBLE_EQ(calculator.CalculateCorrectedCPS(readingsOf(110), 1.0, 1, 1), 100.0);
}

TEST(CpsCalculator, ImpossibleFactorsRaiseInsteadOfCounting) {
  struct Case {
    const char* what;
    double multiplier;
    int32_t hardwareFactor;
    int16_t attenuation;
    int32_t number;
  };
  // 1e308 * 1000 * 1000 leaves the double range. NaN and negative factors are rejected as invalid
  // calls rather than giving a count.
  const Case cases[] = {
      {"negative multiplier", -1.0, 1, 1, RuntimeError::InvalidProcedureCall},
      {"negative hardware factor", 1.0, -3, 1, RuntimeError::InvalidProcedureCall},
      {"negative attenuation", 1.0, 1, -8, RuntimeError::InvalidProcedureCall},
      {"multiplier overflows the product", 1e308, 1000, 1000, RuntimeError::Overflow},
      {"multiplier not a number", std::numeric_limits<double>::quiet_NaN(), 1, 1, RuntimeError::InvalidProcedureCall},
  };
  // One calculator serves every case, since no case sets dark counts or a limit.
  CpsCalculator calculator;
  for (const Case& c : cases) {
    EXPECT_EQ(caughtErrorNumber([&] {
                return calculator.CalculateCorrectedCPS(readingsOf(100), c.multiplier, c.hardwareFactor, c.attenuation);
              }),
              c.number)
        << c.what;
  }
}

// The source carries the method's name with a leading '|', as CheckedMath::guarded builds it.
TEST(CpsCalculator, ErrorsNameTheOperation) {
  CpsCalculator calculator;
  EXPECT_EQ(expectedError([&] { calculator.CalculateCorrectedCPS(readingsOf(100), -1.0, 1, 1); }).source(),
            "|CpsCalculator::CalculateCorrectedCPS");
}
