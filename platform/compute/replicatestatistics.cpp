/*
 * Computes replicate statistics and the two-point adjustment line, each public method wrapping its
 * arithmetic in CheckedMath::guarded so that a fault carries the method's name. The plain path and
 * the dropping path both end in statisticsOf, which reuses meanOf. The dropping path first finds
 * the replicate farthest from the mean of all counts, computes the statistics of the rest, and
 * records that replicate's one-based position in nDroppedIndex.
 */
#include "platform/compute/replicatestatistics.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/compute/checkedmath.h"

namespace platform::compute {

namespace {

// Two replicates are always equally far from their mean, so a drop needs at least three.
constexpr size_t kFewestForADrop = 3;

double meanOf(std::span<const int32_t> counts) {
  double sum = 0.0;
  for (int32_t count : counts) sum += count;
  // The sum is kept in double, so adding many large int32 counts cannot overflow integer
  // arithmetic.
  return CheckedMath::divide(sum, static_cast<double>(counts.size()));
}

typeReplicateStatistics statisticsOf(std::span<const int32_t> counts) {
  const double mean = meanOf(counts);
  double squares = 0.0;
  for (int32_t count : counts) squares += (count - mean) * (count - mean);
  // A single replicate gives SD 0 instead of dividing by n - 1 = 0. Example: counts 10, 20 and 30
  // give mean 20, squares 200, SD sqrt(200 / 2) = 10 and CV 50.
  const double sd = counts.size() > 1 ? CheckedMath::squareRoot(squares / static_cast<double>(counts.size() - 1)) : 0.0;
  const double cv = CheckedMath::multiply(100.0, CheckedMath::divide(sd, std::fabs(mean)));
  // nDroppedIndex 0 means no replicate was left out; the dropping path overwrites it after a drop.
  return {mean, cv, 0};
}

}  // namespace

double ReplicateStatistics::CalculateSlope(double lowGoldCount, double highGoldCount, double lowMean,
                                           double highMean) const {
  // Both differences pass through finite before the division, so an overflowing difference raises
  // 6 before dividing. Example: gold counts 2000 and 20000 with means 2350 and 22150 give 19800 /
  // 18000 = 1.1.
  return CheckedMath::guarded("ReplicateStatistics", "CalculateSlope", [&] {
    return CheckedMath::divide(CheckedMath::finite(highMean - lowMean),
                               CheckedMath::finite(highGoldCount - lowGoldCount));
  });
}

double ReplicateStatistics::CalculateIntercept(double slope, double goldCount, double mean) const {
  return CheckedMath::guarded("ReplicateStatistics", "CalculateIntercept",
                              [&] { return CheckedMath::finite(mean - CheckedMath::multiply(slope, goldCount)); });
}

typeReplicateStatistics ReplicateStatistics::CalculateStatistics(std::span<const int32_t> replicateCounts) const {
  return CheckedMath::guarded("ReplicateStatistics", "CalculateStatistics",
                              [&] { return statisticsOf(replicateCounts); });
}

typeReplicateStatistics ReplicateStatistics::CalculateStatisticsDroppingOne(
    std::span<const int32_t> replicateCounts) const {
  return CheckedMath::guarded("ReplicateStatistics", "CalculateStatisticsDroppingOne", [&] {
    if (replicateCounts.size() < kFewestForADrop) return statisticsOf(replicateCounts);
    if (replicateCounts.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
      throw Error::runtime(RuntimeError::Overflow);  // the index would not fit its 16 bits

    const double mean = meanOf(replicateCounts);
    size_t farthest = 0;
    // The strict > keeps the first of equal distances. Example: 10, 20, 30 and 100 have mean 40
    // and distances 30, 20, 10 and 60, so i = 3 is dropped and nDroppedIndex becomes 4.
    for (size_t i = 1; i < replicateCounts.size(); ++i) {
      if (std::fabs(replicateCounts[i] - mean) > std::fabs(replicateCounts[farthest] - mean)) farthest = i;
    }
    // The drop works on a copy, so the caller's counts are left untouched.
    std::vector<int32_t> kept(replicateCounts.begin(), replicateCounts.end());
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(farthest));
    typeReplicateStatistics statistics = statisticsOf(kept);
    // The index is one-based so that 0 stays free for "nothing dropped". The size check above
    // keeps farthest + 1 at or below 32767.
    statistics.nDroppedIndex = static_cast<int16_t>(farthest + 1);
    return statistics;
  });
}

}  // namespace platform::compute
