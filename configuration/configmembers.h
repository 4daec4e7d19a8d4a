#pragma once
// The data members the configuration layer works with. The values are the data layer's member
// numbers; the key name in each line is the name under which the data object keeps the member's rows
// and under which a bound class of this library binds to it.
#include <cstdint>

namespace setupdesk {

enum enumConfigMembers : int32_t {
  CONFIGURATION_ALL = 20,  // "Configuration": the one row of VarenluxConfiguration (MainConfig, LISConfig)
  TEST_LIST = 35,          // "Tests" (TestList)
  TESTS_RANGES = 71,       // "TestRanges" (TestRanges)
  LABEL_CONFIG = 100,      // "LabelConfigurations" (LabelConfig)
  RATIO_DEFS = 114,        // "RatioDefConfiguration" (RatioDefsConfig)
  RATIO_TESTS = 115,       // "RatioTests": RatioTests with the name of each row's test (RatioTests)
};

}  // namespace setupdesk
