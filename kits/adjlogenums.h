#pragma once
// The enumerations of the adjustment log library's interface. The data member numbers are those of
// the data access library, so a value passes to the data object unchanged.
#include <cstdint>

namespace calibledger {

enum AdjLogDataMembers : int32_t {
  CONFIGURATION_ALL = 20,
  ADJUSTMENTS_DATA = 60,
  TESTS_WITH_ADJUSTMENTS = 61,
  ADJUSTMENT_DETAILS = 62,
  PRIOR_ADJUSTMENT = 112,
};

enum enumDecimalFormat : int32_t { US_DECIMAL = 1, EUROPEAN_DECIMAL = 2 };
enum enumDateFormat : int32_t { US_DATE = 1, EUROPEAN_DATE = 2, ISO_DATE = 3 };
enum enumTimeFormat : int32_t { STANDARD_TIME = 1, MILITARY_TIME = 2 };

}  // namespace calibledger
