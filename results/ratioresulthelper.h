#pragma once
// One candidate of a ratio test: a result and its total dilution as a whole number.
#include <cstdint>

namespace reckoner {

class RatioResultHelper {
 public:
  int32_t ResultID = 0;
  int16_t TotalDil = 0;
};

}  // namespace reckoner
