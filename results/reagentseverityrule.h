#pragma once
// The state of a kit for a result: adjustment valid (10), kit expired (13, decided last), never
// adjusted (14), adjustment overdue (15: its frequency ran out before the day judged, or its age is
// unknown because it was stamped by a wrong clock), or an adjustment that is not finished (16 to 18);
// and the final result status that each severity gives. Whether the adjustment's dates hold is the
// answer of strongbox::AdjustmentValidity, whether the kit had expired that of strongbox::KitExpiry: the
// same that the report, the LIS and the kit window take, at the same moment.
#include "database/adjustmentvalidity.h"

#include <QVariant>

#include <cstdint>
#include <optional>

namespace reckoner {

class ReagentSeverityRule {
 public:
  struct Input {
    strongbox::AdjustmentValidity::Adjustment adjustment;
    bool followedByEarlierStamp = false;  // stored facts that its stamps are wrong
    int16_t calibrationFrequencyDays = 0;
    QVariant kitExpiryDate;             // the column as stored: a day count, Null for none
    strongbox::AdjustmentValidity::Stamp now;
    // The adjustment and the kit's expiry are judged at the result's analysis, else now.
    std::optional<strongbox::AdjustmentValidity::Stamp> analysedAt;
  };
  struct Outcome {
    double calibrationDate = 0.0;
    double nextDueDate = 0.0;  // the last moment it is valid
    int32_t severity = 0;
    bool ageUnknown = false;   // overdue because its stamps cannot be trusted
  };

  static constexpr int32_t kValid = 10;
  static constexpr int32_t kExpired = 13;
  static constexpr int32_t kNeverAdjusted = 14;
  static constexpr int32_t kOverdue = 15;

  static Outcome decide(const Input& input);
  // 10 gives 20, 13 gives 31, 14 gives 30, 15 gives 32, anything else (a failed look-up too) 40.
  static int32_t resultStatusFor(int32_t severity);
};

}  // namespace reckoner
