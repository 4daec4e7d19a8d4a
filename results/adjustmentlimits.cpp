/*
 * Checks slope and intercept against their limits and returns false at the first limit that is
 * broken.
 */
#include "results/adjustmentlimits.h"

#include <cmath>

namespace reckoner {

bool AdjustmentLimits::CheckAdjustmentLimits(double slope, double maxSlope, double minSlope, double intercept, double maxIntercept) {
  if (maxSlope != 0.0 && slope > maxSlope) return false;
  if (minSlope != 0.0 && slope < minSlope) return false;
  // For example, intercept -3 with maximum 2 fails because its absolute value 3 exceeds 2, while
  // slope 1.2 with maximum 1.2 passes.
  if (maxIntercept != 0.0 && std::fabs(intercept) > maxIntercept) return false;
  return true;
}

}  // namespace reckoner
