#pragma once
// How long a connection trusts, outside a transaction of its own, the data version it last asked (see
// ChangeStamp in connection.h): Connection::kVersionKeptUs, process-wide, and the clock that measures
// it. A test widens it so that a check which only the window would otherwise cover decides every
// time, however slow the machine.
#include <cstdint>

namespace platform::db {

class VersionTrustWindow {
 public:
  static int64_t microseconds();
  static void setMicroseconds(int64_t microseconds);
  // The clock the window is measured by: the system's coarse monotonic clock, which advances a tick
  // at a time (read in a few nanoseconds; the fine one would cost every move of a walk far more).
  static int64_t nowMicroseconds();
  // The longest a kept answer can be trusted by that clock: the window and one tick of it.
  static int64_t longestMicroseconds();
};

}  // namespace platform::db
