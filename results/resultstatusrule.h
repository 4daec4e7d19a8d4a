#pragma once
// The rising-status rule of a result: a status only goes up, except the one step back from waiting for
// an adjustment (2) to in process (1); a finished status from 20 to 29 on a tube with a temperature
// condition is stored as 33.
#include <cstdint>

namespace reckoner {

class ResultStatusRule {
 public:
  struct Decision {
    bool changes = false;             // the status column is written
    int32_t stored = 0;               // the status the row holds afterwards
    bool writesAdjustment = false;    // a given adjustment id is written with it
  };

  static constexpr int32_t kWaitingForAdjustment = 2;
  static constexpr int32_t kInProcess = 1;
  static constexpr int32_t kTemperatureCondition = 33;

  static Decision decide(int32_t current, int32_t requested, int32_t temperatureStatus);
};

}  // namespace reckoner
