/*
 * Checks that IntervalClock::within answers true only when sure the limit was not passed: a
 * zero-length interval is within 1, while 3 ms later 2000 is exceeded, reversed ends and longAgo()
 * are refused.
 */
#include "platform/db/intervalclock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace platform::db {
namespace {

TEST(IntervalClock, AnIntervalIsNeverTakenForShorterThanItWas) {
  const int64_t start = IntervalClock::now();
  EXPECT_TRUE(IntervalClock::within(start, start, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  const int64_t end = IntervalClock::now();
  EXPECT_FALSE(IntervalClock::within(start, end, 2000));
  EXPECT_FALSE(IntervalClock::within(end, start, 1000000));  // backwards: unsure
  EXPECT_FALSE(IntervalClock::within(IntervalClock::longAgo(), end, 1000000));
}

}  // namespace
}  // namespace platform::db
