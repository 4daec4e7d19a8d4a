/*
 * Decides from a result's current, requested and temperature status whether the status column
 * changes and what it then holds.
 */
#include "results/resultstatusrule.h"

#include "globals/varenluxglobals.h"

namespace reckoner {

ResultStatusRule::Decision ResultStatusRule::decide(int32_t current, int32_t requested, int32_t temperatureStatus) {
  if (requested == kInProcess && current == kWaitingForAdjustment) return {true, kInProcess, false};
  // Current 3 with requested 3 or 1: nothing is written and 3 stays.
  if (requested <= current) return {false, current, false};
  const bool finishedWithDose = requested >= globals::kFirstFinishedStatus && requested <= 29;
  return {true, finishedWithDose && temperatureStatus != 0 ? kTemperatureCondition : requested, true};
}

}  // namespace reckoner
