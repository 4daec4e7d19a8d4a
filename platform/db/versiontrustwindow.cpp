#include "platform/db/versiontrustwindow.h"

#include "platform/db/connection.h"

#include <atomic>
#include <ctime>

namespace platform::db {

namespace {
std::atomic<int64_t> window{Connection::kVersionKeptUs};

int64_t microsecondsOf(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1'000; }
}  // namespace

int64_t VersionTrustWindow::microseconds() { return window.load(std::memory_order_relaxed); }

void VersionTrustWindow::setMicroseconds(int64_t microseconds) { window.store(microseconds, std::memory_order_relaxed); }

int64_t VersionTrustWindow::nowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return microsecondsOf(now);
}

int64_t VersionTrustWindow::longestMicroseconds() {
  timespec tick{};
  clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
  // A tick below a microsecond still moves the count by one.
  return microseconds() + microsecondsOf(tick) + 1;
}

}  // namespace platform::db
