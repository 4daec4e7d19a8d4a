#pragma once
// Which of a kit's adjustments is the one made last: the last by its key, the order of making. A stamp
// follows the clock, which may have been wrong, so no choice of an adjustment goes by a date. The dose
// calculation, the adjustment records and the kit window choose through this one rule; the stored queries
// qryKitLotNumbers (the worklist's kit status) and qryTestPrevSlope (the adjustment report's previous
// slope) are written from it, and a test holds them to it.
#include <QString>

#include <cstdint>

namespace strongbox {

class LastKitAdjustment {
 public:
  enum class Among {
    Any,               // every adjustment of the kit
    AcceptedOrNew,     // accepted (10) or the row of a kit never adjusted (0): what a dose is computed with
    UpToAccepted,      // any status up to accepted (0 to 10): what a warning about the kit looks at
    Accepted,          // accepted (10): what an adjustment report compares its slope with
    Running,           // measuring or waiting for a level (1 to 3)
  };

  // A condition on AdjustmentHistories whose first row is that adjustment; its one parameter (?) is the
  // kit's key.
  static QString condition(Among among);
};

}  // namespace strongbox
