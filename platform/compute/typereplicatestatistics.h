#pragma once
// Mean and spread of an adjustor's replicate counts.
#include <cstdint>

namespace platform::compute {

struct typeReplicateStatistics {
  double dMean = 0.0;
  double dCV = 0.0;           // percent, the unit of the tests' CV limits
  int16_t nDroppedIndex = 0;  // 1-based index of the replicate left out; 0 when none was
};

}  // namespace platform::compute
