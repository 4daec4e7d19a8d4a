#pragma once
// What withdrawing one adjustor sample does to its adjustment, by the adjustment's status and the
// withdrawn sample's level (0 single, 1 low, 2 high).
#include <cstdint>
#include <optional>

namespace reckoner {

class AdjustmentWithdrawalRule {
 public:
  // The adjustment's new status, or nothing when it stays as it is.
  static std::optional<int32_t> newStatus(int32_t adjustmentStatus, int32_t level);
};

}  // namespace reckoner
