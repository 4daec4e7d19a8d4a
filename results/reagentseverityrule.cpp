#include "results/reagentseverityrule.h"

#include "platform/core/oledate.h"

namespace reckoner {

ReagentSeverityRule::Outcome ReagentSeverityRule::decide(const Input& input) {
  Outcome outcome;
  outcome.calibrationDate = input.calibrationDate;
  // Calendar days: the time of day of the adjustment stays.
  outcome.nextDueDate = input.calibrationDate + input.calibrationFrequencyDays;
  if (input.calibrationStatus == 0) {
    outcome.nextDueDate = input.now;
    outcome.calibrationDate = 0.0;
    outcome.severity = kNeverAdjusted;
  } else if (input.now > outcome.nextDueDate ||
             platform::OleDate::datePart(input.calibrationDate) > platform::OleDate::datePart(input.now)) {
    // An adjustment dated on a later day than today was stamped by a clock that was ahead: how old it
    // is nobody can tell, so it does not count as recent.
    outcome.severity = kOverdue;
  } else if (input.calibrationStatus == 2) {
    outcome.severity = 16;
  } else if (input.calibrationStatus == 3) {
    outcome.severity = 17;
  } else if (input.calibrationStatus == 1 || input.calibrationStatus == 4) {
    outcome.severity = 18;
  } else {
    outcome.severity = kValid;
  }
  if (input.now > input.kitExpiryDate) outcome.severity = kExpired;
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
