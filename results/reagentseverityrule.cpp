/*
 * Turns a kit's adjustment, frequency and expiry into a severity, a calibration date and a last
 * valid moment, then maps a severity to a result status.
 */
#include "results/reagentseverityrule.h"

#include "database/kitexpiry.h"

namespace reckoner {

using strongbox::AdjustmentValidity;

ReagentSeverityRule::Outcome ReagentSeverityRule::decide(const Input& input) {
  Outcome outcome;
  const AdjustmentValidity::Adjustment& adjustment = input.adjustment;
  outcome.calibrationDate = adjustment.stampedAt;
  // Every later check, expiry included, uses this one moment, so a result analysed before the kit
  // expired is not judged expired.
  const AdjustmentValidity::Stamp judgedAt = input.analysedAt.value_or(input.now);
  // Its days run out in the zone of the moment judged, as the verdict counts them.
  outcome.nextDueDate = AdjustmentValidity::lastValidMoment(AdjustmentValidity::localInZoneOf(adjustment.stamped(), judgedAt),
                                                            input.calibrationFrequencyDays);
  const auto moment = input.analysedAt ? AdjustmentValidity::Moment::Analysis : AdjustmentValidity::Moment::Now;
  const auto dates = AdjustmentValidity::byDates(adjustment, input.followedByEarlierStamp,
                                                 input.calibrationFrequencyDays, judgedAt, moment);
  // Status 0 wins over the dates: the due date becomes the judged local time and the calibration
  // date 0.
  if (adjustment.status == 0) {
    outcome.nextDueDate = judgedAt.local;
    outcome.calibrationDate = 0.0;
    outcome.severity = kNeverAdjusted;
  } else if (dates != AdjustmentValidity::Verdict::Valid) {
    outcome.severity = kOverdue;
    outcome.ageUnknown = dates == AdjustmentValidity::Verdict::AgeUnknown;
  } else if (adjustment.status == 2) {
    outcome.severity = 16;
  } else if (adjustment.status == 3) {
    outcome.severity = 17;
  } else if (adjustment.status == 1 || adjustment.status == 4) {
    outcome.severity = 18;
  } else {
    outcome.severity = kValid;
  }
  // Checked after every branch, so expiry overrides even 14 or 15: an overdue 15 on an expired kit
  // becomes 13, giving status 31.
  if (strongbox::KitExpiry::expiredAt(input.kitExpiryDate, judgedAt.local)) outcome.severity = kExpired;
  return outcome;
}

int32_t ReagentSeverityRule::resultStatusFor(int32_t severity) {
  switch (severity) {
    case kValid: return 20;
    case kExpired: return 31;
    case kNeverAdjusted: return 30;
    case kOverdue: return 32;
    default: return 40;
  }
}

}  // namespace reckoner
