#pragma once
// The state of a kit for a result: adjustment valid (10), kit expired (13, decided last), never
// adjusted (14), adjustment overdue (15, also for an adjustment dated on a later day than now), or an
// adjustment that is not finished (16 to 18); and the final result status that each severity gives.
#include <cstdint>

namespace reckoner {

class ReagentSeverityRule {
 public:
  struct Input {
    int32_t calibrationStatus = 0;
    double calibrationDate = 0.0;       // day count
    int16_t calibrationFrequencyDays = 0;
    double kitExpiryDate = 0.0;         // day count
    double now = 0.0;                   // day count
  };
  struct Outcome {
    double calibrationDate = 0.0;
    double nextDueDate = 0.0;
    int32_t severity = 0;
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
