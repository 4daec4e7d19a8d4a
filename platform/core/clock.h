#pragma once
// The one clock of the system. Everything that stamps a time (records, database defaults, the event
// log) asks here, so tests can fix the time.
#include <cstdint>
#include <functional>

namespace platform {

class Clock {
 public:
  // Local wall time as a day count (see OleDate).
  static double now();
  static double today();
  static void setFixed(double dayCount);
  static void setSource(std::function<double()> source);
  // Seconds since the epoch, in UTC: unmoved when the local clock changes (summer time), so that the
  // time between two stamps is the time that passed. A fixed local time (setFixed, setSource) stands
  // for UTC too unless a UTC source of its own is set.
  static int64_t utcSeconds();
  static void setUtcSource(std::function<int64_t()> source);
  // Both sources back to the system's clock.
  static void reset();
};

}  // namespace platform
