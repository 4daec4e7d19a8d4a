#pragma once
// The limits an adjustment must meet: slope within the test's minimum and maximum, absolute intercept
// not above the maximum. A limit of 0 is not checked; a value equal to a limit passes.
namespace reckoner {

class AdjustmentLimits {
 public:
  static bool CheckAdjustmentLimits(double slope, double maxSlope, double minSlope, double intercept, double maxIntercept);
};

}  // namespace reckoner
