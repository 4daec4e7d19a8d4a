#pragma once
// One kit matched to a reagent carousel position; all 0 until matched.
#include <cstdint>

namespace frontdesk {

struct LotInfo {
  int32_t KitID = 0;
  int16_t AssayLot = 0;
  int16_t KitLot = 0;
  int16_t ReagentLot = 0;
};

}  // namespace frontdesk
