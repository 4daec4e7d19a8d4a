#pragma once
// The verdict of one group of z-scores: the high side is tested before the low side.
#include "globals/varenluxglobals.h"

namespace verdictors {

constexpr globals::enumRuleEvaluateStatus ruleVerdict(bool failsHigh, bool failsLow) {
  return failsHigh ? globals::QCR_FAILED_HIGH : failsLow ? globals::QCR_FAILED_LOW : globals::QCR_PASSED;
}

}  // namespace verdictors
