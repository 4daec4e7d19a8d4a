/*
 * Checks conversions between calendar parts and a day count whose whole part counts days from
 * 1899-12-30 and whose fraction is the time of day. It also checks round trips through QDateTime
 * in whole seconds, and a clock whose reading a test can fix and release.
 */
#include "platform/core/clock.h"
#include "platform/core/oledate.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(OleDate, KnownDayCounts) {
  // Each row is checked both ways. 1899-12-29 06:00 gives -1.25, so before day zero the time
  // fraction pushes the count further from zero instead of being added to -1.
  const struct {
    int y, m, d, hh, mm, ss;
    double count;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},   {1899, 12, 31, 0, 0, 0, 1.0},    {1900, 3, 1, 0, 0, 0, 61.0},
      {1900, 2, 28, 0, 0, 0, 60.0},   {1899, 12, 29, 6, 0, 0, -1.25},  {2000, 2, 29, 12, 0, 0, 36585.5},
      {2024, 2, 29, 0, 0, 0, 45351.0}, {2026, 12, 12, 18, 0, 0, 46368.75},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(OleDate::fromParts(c.y, c.m, c.d, c.hh, c.mm, c.ss), c.count) << c.count;
    const QDateTime back = OleDate::toDateTime(c.count);
    EXPECT_EQ(back.date(), QDate(c.y, c.m, c.d)) << c.count;
    EXPECT_EQ(back.time(), QTime(c.hh, c.mm, c.ss)) << c.count;
  }
}

TEST(OleDate, RoundTripsInWholeSecondsNearMidnight) {
  const double lastSecond = OleDate::fromParts(2024, 2, 28, 23, 59, 59);
  EXPECT_EQ(OleDate::toIsoText(lastSecond), "2024-02-28 23:59:59");
  // Half a second before midnight rounds into the next day, never to 24:00 of the same day.
  EXPECT_EQ(OleDate::toIsoText(OleDate::fromParts(2024, 2, 29) - 0.4 / 86400), "2024-02-29 00:00:00");
  // 0.6 s before midnight is nearer 23:59:59 than the next day, so rounding keeps the earlier
  // date.
  EXPECT_EQ(OleDate::toIsoText(OleDate::fromParts(2024, 2, 29) - 0.6 / 86400), "2024-02-28 23:59:59");
  // Steps of 997 seconds give 87 instants spread across the whole day, each of which must come
  // back unchanged.
  for (int s = 0; s < 86400; s += 997) {
    const double count = OleDate::fromParts(2023, 12, 31) + s / 86400.0;
    EXPECT_DOUBLE_EQ(OleDate::fromDateTime(OleDate::toDateTime(count)), count) << s;
  }
  EXPECT_DOUBLE_EQ(OleDate::datePart(36585.75), 36585.0);
  EXPECT_DOUBLE_EQ(OleDate::timePart(36585.75), 0.75);
}

TEST(Clock, CanBeFixedAndReset) {
  Clock::setFixed(45000.5);
  EXPECT_DOUBLE_EQ(Clock::now(), 45000.5);
  // today() drops the fixed reading's time fraction, so 45000.5 gives 45000.
  EXPECT_DOUBLE_EQ(Clock::today(), 45000.0);
  Clock::reset();
  EXPECT_GT(Clock::now(), 46000.0);
}

TEST(OleDate, TheEndOfASecondHoldsEveryMillisecondOfIt) {
  const double end = OleDate::fromParts(2026, 12, 13, 23, 59, 59);
  const double halfPast = end + 0.5 / 86400.0;
  const double nearlyNext = end + 0.999 / 86400.0;
  EXPECT_DOUBLE_EQ(OleDate::nextSecond(end), OleDate::fromParts(2026, 12, 14));
  EXPECT_LT(halfPast, OleDate::endOfSecond(end));
  EXPECT_LT(nearlyNext, OleDate::endOfSecond(end));
  EXPECT_LT(OleDate::endOfSecond(end), OleDate::fromParts(2026, 12, 14));
  EXPECT_GT(end + 1.0 / 86400.0, OleDate::endOfSecond(end) - 1e-9 / 86400.0);
}
