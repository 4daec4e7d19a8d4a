#include "platform/db/intervalclock.h"

#include <algorithm>
#include <chrono>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VL_HAS_TIME_STAMP_COUNTER 1
#endif

namespace platform::db {

namespace {

int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How the instants of this process are counted.
struct Scale {
  bool counter = false;        // time-stamp counter ticks; else steady nanoseconds
  double ticksPerMicrosecond = 1000;  // at most the true rate
};

#ifdef VL_HAS_TIME_STAMP_COUNTER
bool hasInvariantCounter() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0x80000000, nullptr) < 0x80000007) return false;
  __cpuid(0x80000007, eax, ebx, ecx, edx);
  return (edx & (1u << 8)) != 0;
}

// Counts ticks over a quarter of a millisecond of the steady clock, a few times, once per process.
// Only ticks read between the two clock reads are counted, so each attempt finds at most the true
// rate (a pause of the thread makes it find less: intervals are then judged longer); the highest
// attempt is kept.
Scale measure() {
  if (!hasInvariantCounter()) return {};
  constexpr int64_t kMeasureNs = 250'000;
  double rate = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int64_t startNs = steadyNanoseconds();
    const uint64_t firstTick = __rdtsc();
    uint64_t lastTick = firstTick;
    int64_t endNs = startNs;
    while (endNs - startNs < kMeasureNs) {
      lastTick = __rdtsc();
      endNs = steadyNanoseconds();
    }
    if (lastTick <= firstTick) return {};
    rate = std::max(rate, static_cast<double>(lastTick - firstTick) * 1000.0 / static_cast<double>(endNs - startNs));
  }
  // The steady clock itself may be slewed by a fraction of a percent.
  return {true, rate * 0.98};
}
#else
Scale measure() { return {}; }
#endif

const Scale& scale() {
  static const Scale measured = measure();
  return measured;
}

}  // namespace

int64_t IntervalClock::now() {
#ifdef VL_HAS_TIME_STAMP_COUNTER
  if (scale().counter) return static_cast<int64_t>(__rdtsc() >> 1);  // halved: never negative
#endif
  return steadyNanoseconds();
}

int64_t IntervalClock::longAgo() { return std::numeric_limits<int64_t>::min() / 2; }

bool IntervalClock::within(int64_t start, int64_t end, int64_t microseconds) {
  if (end < start) return false;
  const Scale& s = scale();
  // Ticks were halved when read.
  const double ticks = static_cast<double>(end - start) * (s.counter ? 2.0 : 1.0);
  return ticks < static_cast<double>(microseconds) * s.ticksPerMicrosecond;
}

}  // namespace platform::db
