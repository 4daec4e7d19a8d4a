/*
 * Keeps replaceable local and UTC time sources behind one mutex. Each reader copies its source
 * under the lock and calls it outside the lock. When no source is set, the reader falls back to
 * the system clock.
 */
#include "platform/core/clock.h"

#include "platform/core/oledate.h"

#include <QDateTime>
#include <cmath>
#include <mutex>

namespace platform {

namespace {
std::mutex& clockMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<double()>& clockSource() {
  static std::function<double()> source;
  return source;
}
std::function<int64_t()>& utcSource() {
  static std::function<int64_t()> source;
  return source;
}
}  // namespace

double Clock::now() {
  std::function<double()> source;
  {
    std::lock_guard lock(clockMutex());
    source = clockSource();
  }
  if (source) return source();
  const QDateTime local = QDateTime::currentDateTime();
  // OleDate is handed the local date and time labelled as UTC, with no shift, so 14:00 local
  // reaches it as 14:00.
  return OleDate::fromDateTime(QDateTime(local.date(), local.time(), Qt::UTC));
}

double Clock::today() { return std::floor(now()); }

void Clock::setFixed(double dayCount) {
  setSource([dayCount] { return dayCount; });
}

void Clock::setSource(std::function<double()> source) {
  std::lock_guard lock(clockMutex());
  clockSource() = std::move(source);
}

int64_t Clock::utcSeconds() {
  std::function<int64_t()> utc;
  std::function<double()> local;
  {
    std::lock_guard lock(clockMutex());
    utc = utcSource();
    local = clockSource();
  }
  if (utc) return utc();
  // With no UTC source, a fixed local source also serves as UTC: its day count is turned back
  // through OleDate into seconds since the epoch.
  if (local) return OleDate::toDateTime(local()).toSecsSinceEpoch();
  return QDateTime::currentSecsSinceEpoch();
}

void Clock::setUtcSource(std::function<int64_t()> source) {
  std::lock_guard lock(clockMutex());
  utcSource() = std::move(source);
}

void Clock::reset() {
  setSource({});
  setUtcSource({});
}

}  // namespace platform
