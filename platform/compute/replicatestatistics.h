#pragma once
// Statistics of an adjustor's replicate counts and the two-point line of a two-level adjustment.
//
// Mean, sample standard deviation (n - 1 in the denominator; 0 for a single replicate) and the
// coefficient of variation CV = 100 * SD / |mean| in percent. Dropping one replicate leaves out the
// one farthest from the mean of all (the candidate of Grubbs' test, Grubbs 1969; of equal distances
// the lowest index), which is the one whose removal leaves the smallest spread. With fewer than
// three replicates no single one can be told to be the odd one out: nothing is dropped and the
// statistics of the whole set come back with index 0, so a CV above the limit stays above it.
//
// A mean of 0 (CV), an empty set (mean) and equal gold counts (slope) divide by zero (11); results
// beyond the double range raise 6. The source names the operation ("|ReplicateStatistics::...").
#include <cstdint>
#include <span>

#include "platform/compute/typereplicatestatistics.h"

namespace platform::compute {

class ReplicateStatistics {
 public:
  // Slope of the line through (low gold count, low mean) and (high gold count, high mean): the
  // factor by which this instrument and kit read the master counts.
  double CalculateSlope(double lowGoldCount, double highGoldCount, double lowMean, double highMean) const;
  // Intercept of that line through (gold count, mean): mean - slope * gold count.
  double CalculateIntercept(double slope, double goldCount, double mean) const;
  // replicateCounts[i] holds replicate i + 1.
  typeReplicateStatistics CalculateStatistics(std::span<const int32_t> replicateCounts) const;
  typeReplicateStatistics CalculateStatisticsDroppingOne(std::span<const int32_t> replicateCounts) const;
};

}  // namespace platform::compute
