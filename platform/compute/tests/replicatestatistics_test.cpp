/*
 * Checks ReplicateStatistics, which turns a set of replicate counts into a mean and a percent CV.
 * It also gives the two-point slope and intercept relating measured means to gold counts.
 * CalculateStatisticsDroppingOne first leaves out the replicate farthest from the mean and reports
 * that replicate's one-based index, or 0 when nothing was left out. Faults raise runtime errors
 * rather than yielding NaN or infinity: a zero mean, an empty set, equal gold counts or a result
 * past double range.
 */
#include "platform/compute/replicatestatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/core/testing/errorcapture.h"

using namespace platform::compute;
using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;
namespace RuntimeError = platform::RuntimeError;

namespace {

// One instance serves every test, and each method used is called on it as const.
const ReplicateStatistics statistics;

// Chooses which of the two statistics methods a case runs.
enum class Computation { WholeSet, DroppingOne };

}  // namespace

TEST(ReplicateStatistics, MeanCvAndTheReplicateLeftOut) {
  struct Case {
    const char* what;
    Computation computation;
    std::vector<int32_t> counts;
    double mean;
    double cv;  // percent: 100 * sample SD / |mean|
    // One-based index of the replicate left out, 0 when none was.
    int16_t dropped;
  };
  constexpr auto whole = Computation::WholeSet;
  constexpr auto drop = Computation::DroppingOne;
  // Worked drop: in 1000, 1010, 1500, 990 the mean is 1125 and 1500 lies farthest, at 375, so
  // index 3 counting from 1 goes. The rest have mean 1000 and SD 10, a CV of 1. When 990 and 1010
  // are both 10 from the mean 1000, the lower index, 1, goes. Two replicates or fewer are never
  // thinned.
  const Case cases[] = {
      {"four close replicates", whole, {1000, 1010, 990, 1005}, 1001.25, 100.0 * 8.539125638299666 / 1001.25, 0},
      {"identical replicates", whole, {1000, 1000, 1000}, 1000.0, 0.0, 0},
      {"two replicates", whole, {100, 200}, 150.0, 100.0 * 70.71067811865476 / 150.0, 0},
      {"a single replicate has no spread", whole, {100}, 100.0, 0.0, 0},
      {"a negative mean gives a positive CV", whole, {-1000, -1010, -990}, -1000.0, 1.0, 0},
      {"largest counts", whole, {2147483647, 2147483647}, 2147483647.0, 0.0, 0},
      {"drop: an outlier above", drop, {1000, 1010, 1500, 990}, 1000.0, 1.0, 3},
      {"drop: an outlier below", drop, {400, 1000, 1010, 990}, 1000.0, 1.0, 1},
      {"drop: no outlier, the farthest goes all the same",
       drop,
       {1000, 1010, 990, 1005},
       1005.0,
       100.0 * 5.0 / 1005.0,
       3},
      {"drop: equal distances, the lowest index",
       drop,
       {990, 1010, 1000},
       1005.0,
       100.0 * 7.0710678118654755 / 1005.0,
       1},
      {"drop: two replicates, nothing dropped", drop, {100, 200}, 150.0, 100.0 * 70.71067811865476 / 150.0, 0},
      {"drop: one replicate, nothing dropped", drop, {100}, 100.0, 0.0, 0},
  };
  for (const Case& c : cases) {
    // The largest-counts case sums 2147483647 twice, past the int32 range, yet expects that exact
    // mean, so the sum must not wrap.
    const typeReplicateStatistics actual = c.computation == whole ? statistics.CalculateStatistics(c.counts)
                                                                  : statistics.CalculateStatisticsDroppingOne(c.counts);
    EXPECT_NEAR(actual.dMean, c.mean, 1e-9) << c.what;
    // One replicate gets CV 0 rather than a division by n - 1 = 0. A negative mean is taken by
    // magnitude, so -1000 with SD 10 gives 1.
    EXPECT_NEAR(actual.dCV, c.cv, 1e-9) << c.what;
    EXPECT_EQ(actual.nDroppedIndex, c.dropped) << c.what;
  }
}

TEST(ReplicateStatistics, DroppingAnOutlierBringsTheCvDown) {
  const std::vector<int32_t> counts = {1000, 1010, 990, 1500};
  const auto all = statistics.CalculateStatistics(counts);
  const auto dropped = statistics.CalculateStatisticsDroppingOne(counts);
  // With 1500 kept the sample SD is about 250 on a mean of 1125, a CV near 22. Without it the CV
  // is 1.
  EXPECT_GT(all.dCV, 20.0);
  EXPECT_LT(dropped.dCV, 1.5);
  // The outlier 1500 is the fourth count, hence 4.
  EXPECT_EQ(dropped.nDroppedIndex, 4);
}

TEST(ReplicateStatistics, FaultsRaiseInsteadOfStoringNaN) {
  struct Case {
    const char* what;
    std::function<double()> run;
    int32_t number;
  };
  const std::vector<int32_t> zeroMean = {5, -5, 10, -10};
  const std::vector<int32_t> allZero = {0, 0, 0};
  const std::vector<int32_t> none;
  const std::vector<int32_t> zeroMeanAfterTheDrop = {0, 0, 7};
  // Mean 0 makes the CV divide by zero, and {0, 0, 7} loses 7 to leave mean 0. An empty set fails
  // on the mean itself. The slope divides by highGold - lowGold, which is 0 when they match. 1e300
  // / 1e-300 and 0 - 1e300 x 1e300 exceed double range.
  const Case cases[] = {
      {"CV of mean 0", [&] { return statistics.CalculateStatistics(zeroMean).dCV; }, RuntimeError::DivisionByZero},
      {"CV of all-zero counts", [&] { return statistics.CalculateStatistics(allZero).dCV; },
       RuntimeError::DivisionByZero},
      {"CV of mean 0 after the drop",
       [&] { return statistics.CalculateStatisticsDroppingOne(zeroMeanAfterTheDrop).dCV; },
       RuntimeError::DivisionByZero},
      {"empty set", [&] { return statistics.CalculateStatistics(none).dMean; }, RuntimeError::DivisionByZero},
      {"slope of equal gold counts", [] { return statistics.CalculateSlope(5000.0, 5000.0, 4000.0, 9000.0); },
       RuntimeError::DivisionByZero},
      {"slope overflows", [] { return statistics.CalculateSlope(0.0, 1e-300, 0.0, 1e300); }, RuntimeError::Overflow},
      {"intercept overflows", [] { return statistics.CalculateIntercept(1e300, 1e300, 0.0); }, RuntimeError::Overflow},
  };
  for (const Case& c : cases) EXPECT_EQ(caughtErrorNumber(c.run), c.number) << c.what;
}

TEST(ReplicateStatistics, TwoPointSlopeAndIntercept) {
  struct Case {
    const char* what;
    double lowGold, highGold, lowMean, highMean;
    double slope, intercept;
  };
  const Case cases[] = {
      {"instrument reads 1.1 m + 150", 2000.0, 20000.0, 2350.0, 22150.0, 1.1, 150.0},
      {"identity", 1000.0, 9000.0, 1000.0, 9000.0, 1.0, 0.0},
      {"means crossed: negative slope", 1000.0, 3000.0, 5000.0, 1000.0, -2.0, 7000.0},
  };
  for (const Case& c : cases) {
    // The slope is (highMean - lowMean) / (highGold - lowGold) and the intercept is lowMean -
    // slope x lowGold. So (22150 - 2350) / 18000 = 1.1 and 2350 - 1.1 x 2000 = 150; crossed means
    // give -4000 / 2000 = -2 and 5000 + 2000 = 7000.
    const double slope = statistics.CalculateSlope(c.lowGold, c.highGold, c.lowMean, c.highMean);
    EXPECT_NEAR(slope, c.slope, 1e-12) << c.what;
    EXPECT_NEAR(statistics.CalculateIntercept(slope, c.lowGold, c.lowMean), c.intercept, 1e-9) << c.what;
  }
}

TEST(ReplicateStatistics, ErrorsNameTheOperation) {
  // Two zeros give mean 0, and the raised error's source names the class and method after a
  // leading bar.
  EXPECT_EQ(expectedError([] { statistics.CalculateStatistics(std::vector<int32_t>{0, 0}); }).source(),
            "|ReplicateStatistics::CalculateStatistics");
}
