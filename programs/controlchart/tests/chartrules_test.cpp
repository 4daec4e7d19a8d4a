// The chart's arithmetic from tables of cases: the X axis of a date range, the label positions, where a
// point of each status sits, and value-to-pixel placement.
#include "programs/controlchart/chartrules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace trendscope;

// Each case gives the span and the expected pair. A span of 0 or below gives {1, 0}, and a span of
// 1 gives {1, 1}. From there the second member is a tenth of the span, with halves rounded to the
// even neighbour: 15 gives 1.5 and so 2, 25 gives 2.5 and so 2, 35 gives 3.5 and so 4, 45 gives
// 4.5 and so 4.
TEST(XAxisScale, TakesATenthOfTheSpanRoundedHalfToEvenAndAtLeastOne) {
  struct Case {
    int64_t span;
    XAxisScale expected;
  };
  const Case cases[] = {
      {0, {1, 0}},    {-3, {1, 0}},  {1, {1, 1}},    {4, {4, 1}},    {5, {5, 1}},    {14, {14, 1}},
      {15, {15, 2}},  {25, {25, 2}}, {35, {35, 4}},  {45, {45, 4}},  {36, {36, 4}},  {30, {30, 3}},
      {31, {31, 3}},  {100, {100, 10}}, {365, {365, 36}}, {366, {366, 37}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span);
    // SCOPED_TRACE above puts the failing span in the message, so one bad row among the sixteen
    // can be found.
    EXPECT_EQ(xAxisScale(c.span), c.expected);
  }
}

// A step of 0 gives the single position 0. A step of 2 gives sixteen positions, 0, 2 up to 15 × 2
// = 30.
TEST(XAxisLabels, SitEveryStepSixteenTimesOrOnlyAtZeroWithoutAStep) {
  EXPECT_EQ(xLabelPositions(0), std::vector<int>({0}));
  const std::vector<int> two = xLabelPositions(2);
  ASSERT_EQ(two.size(), 16u);
  EXPECT_EQ(two.front(), 0);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(two.back(), 30);
}

// Status 1 returns the result unchanged, even below the lower edge. Status 3 returns an edge: hi
// at or above 140, lo at or below 60, and lo for NaN. Statuses 2, 0 and 4 return no value.
TEST(PlottedValue, FollowsThePointStatus) {
  const double hi = 140, lo = 60;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t status;
    double result;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"included at its value", 1, 97.5, 97.5},
      {"included below the lower edge stays at its value", 1, 50, 50.0},
      {"excluded is not drawn", 2, 97.5, std::nullopt},
      {"outside above the upper edge sits on it", 3, 150, hi},
      {"outside exactly on +4 SD sits on the upper edge", 3, 140, hi},
      {"outside below the lower edge sits on it", 3, 20, lo},
      {"outside exactly on -4 SD sits on the lower edge", 3, 60, lo},
      {"outside without a number sits on the lower edge", 3, nan, lo},
      {"unknown status is not drawn", 0, 97.5, std::nullopt},
      {"another unknown status is not drawn", 4, 97.5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plottedValue(c.status, c.result, hi, lo), c.expected);
  }
}

TEST(ValueToPixel, PlacesLinearlyAndTurnsTheValueAxisUpsideDown) {
  struct Case {
    double value, from, to, pixelFrom, pixelTo, expected;
  };
  const Case cases[] = {
      {60, 60, 140, 400, 0, 400},   // lower edge at the bottom
      {140, 60, 140, 400, 0, 0},    // upper edge at the top
      {100, 60, 140, 400, 0, 200},  // mean in the middle
      {5, 0, 10, 100, 600, 350},
      {5, 5, 5, 100, 600, 100},     // no span
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_DOUBLE_EQ(valueToPixel(c.value, c.from, c.to, c.pixelFrom, c.pixelTo), c.expected);
  }
}

// The low byte is read as red, the middle byte as green and the high byte as blue. So 0x80C0FF
// gives red FF = 255, green C0 = 192 and blue 80 = 128.
TEST(ColorFromLong, ReadsBlueGreenRed) {
  EXPECT_EQ(colorFromLong(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(colorFromLong(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(colorFromLong(0x80C0FF), QColor(255, 192, 128));
}
