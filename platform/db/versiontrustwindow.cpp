#include "platform/db/versiontrustwindow.h"

#include "platform/db/connection.h"

#include <atomic>

namespace platform::db {

namespace {
std::atomic<int64_t> window{Connection::kVersionKeptUs};
}  // namespace

int64_t VersionTrustWindow::microseconds() { return window.load(std::memory_order_relaxed); }

void VersionTrustWindow::setMicroseconds(int64_t microseconds) { window.store(microseconds, std::memory_order_relaxed); }

}  // namespace platform::db
