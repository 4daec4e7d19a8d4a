#pragma once
// How long a connection trusts, outside a transaction of its own, the data version it last asked (see
// ChangeStamp in connection.h): Connection::kVersionKeptUs, process-wide. A test widens it so that a
// check which only the window would otherwise cover decides every time, however slow the machine.
#include <cstdint>

namespace platform::db {

class VersionTrustWindow {
 public:
  static int64_t microseconds();
  static void setMicroseconds(int64_t microseconds);
};

}  // namespace platform::db
