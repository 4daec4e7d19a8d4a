#pragma once
// A clock for short intervals that is cheap to read: the processor's time-stamp counter where it ticks
// at one constant rate (an invariant counter, as every x86-64 processor of the last decade has),
// otherwise the steady clock. A recordset walk asks it on every move (is the kept data version still
// young enough?), and in a virtual machine the steady clock costs several times as much as the counter.
// The counter's rate is measured once against the steady clock; intervals are judged against the
// lowest rate that measurement allows, so an interval is never taken for shorter than it was.
#include <cstdint>

namespace platform::db {

class IntervalClock {
 public:
  // An instant, comparable only with another instant of this clock in this process.
  static int64_t now();
  // The instant a whole interval ago: whatever `since` judges against it has passed the interval.
  static int64_t longAgo();
  // Whether less than `microseconds` has certainly passed from `start` to `end` (false when unsure,
  // as when the counter of another core was behind).
  static bool within(int64_t start, int64_t end, int64_t microseconds);
};

}  // namespace platform::db
