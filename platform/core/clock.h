#pragma once
// The one clock of the system. Everything that stamps a time (records, database defaults, the event
// log) asks here, so tests can fix the time.
#include <functional>

namespace platform {

class Clock {
 public:
  // Local wall time as a day count (see OleDate).
  static double now();
  static double today();
  static void setFixed(double dayCount);
  static void setSource(std::function<double()> source);
  static void reset();
};

}  // namespace platform
