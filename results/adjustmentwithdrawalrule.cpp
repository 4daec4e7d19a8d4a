#include "results/adjustmentwithdrawalrule.h"

namespace reckoner {

namespace {
constexpr int32_t kFailed = 11;
}

std::optional<int32_t> AdjustmentWithdrawalRule::newStatus(int32_t adjustmentStatus, int32_t level) {
  switch (adjustmentStatus) {
    case 1:
    case 9: return kFailed;
    case 2:  // only level 1 is loaded: losing it ends the adjustment
      if (level == 1) return kFailed;
      return std::nullopt;
    case 3:  // only level 2 is loaded
      if (level == 2) return kFailed;
      return std::nullopt;
    case 4:  // both loaded: the adjustment falls back to the level that stays
      if (level == 2) return 2;
      if (level == 1) return 3;
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace reckoner
