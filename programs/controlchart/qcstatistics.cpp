#include "programs/controlchart/qcstatistics.h"

#include "programs/controlchart/graphtypes.h"

#include <algorithm>
#include <cmath>

namespace trendscope {

bool QCRules::outsideLimits(double value, double targetMean, double targetSD) {
  if (!(targetSD > 0)) return false;
  // A value on the limit is inside it, also when the subtraction leaves a last-digit excess (0.66 - 0.5
  // is 0.16000000000000003): a margin far below any result's digits absorbs that.
  const double limit = 4.0 * targetSD;
  const double margin = 1e-9 * std::max(limit, std::fabs(targetMean));
  return std::fabs(value - targetMean) > limit + margin;
}

int32_t QCRules::pointStatus(double value, bool usedForQC, double targetMean, double targetSD) {
  if (outsideLimits(value, targetMean, targetSD)) return POINT_OUTSIDE_4SD;
  return usedForQC ? POINT_INCLUDED : POINT_EXCLUDED;
}

QCStatistics QCRules::statistics(const std::vector<double>& values) {
  QCStatistics result;
  result.n = static_cast<int32_t>(values.size());
  if (values.empty()) return result;
  // About the first value: equal values give their value as the mean and an SD of exactly 0, where
  // the plain sum leaves a rounding residue (three times 0.1 sum to 0.30000000000000004).
  const double first = values.front();
  double offsets = 0;
  for (double value : values) offsets += value - first;
  result.mean = first + offsets / static_cast<double>(values.size());
  if (values.size() < 2) return result;
  double squares = 0;
  for (double value : values) squares += (value - result.mean) * (value - result.mean);
  result.sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
  if (result.mean != 0) result.cv = 100.0 * result.sd / std::fabs(result.mean);
  return result;
}

}  // namespace trendscope
