#pragma once
// The arithmetic of the Levey-Jennings chart, apart from any painting: the X axis of a date range,
// where a point sits by its status, the X label positions, and values to pixels. The chart, its
// print-out and the help picture all place what they draw through these.
#include <QColor>
#include <cstdint>
#include <optional>
#include <vector>

namespace trendscope {

// Point statuses of the chart data.
inline constexpr int32_t kStatusIncluded = 1;
inline constexpr int32_t kStatusExcluded = 2;
inline constexpr int32_t kStatusOutside4SD = 3;

struct XAxisScale {
  int maximum = 1;
  int step = 0;  // 0: one label only, at day 0
  bool operator==(const XAxisScale&) const = default;
};

// The X axis of a range of `spanDays` whole days: the axis runs from 0 to the span in steps of a tenth
// of it, rounded half to even and at least 1. A range within one day (or an end before the start, which
// the window refuses but the selection may still hold) gives maximum 1 and step 0.
XAxisScale xAxisScale(int64_t spanDays);

// The day offsets that carry an X label: step·i for i = 0..15 (labels beyond the axis maximum are
// harmless); only 0 with step 0.
std::vector<int> xLabelPositions(int step);

// Where a point of the given status and result sits on the value axis, hi and lo being mean ± 4 SD:
// an included point at its result; a point outside ± 4 SD on the upper edge when its result is at or
// above hi, on the lower edge otherwise; an excluded point (or any other status) is not drawn.
std::optional<double> plottedValue(int32_t status, double result, double hi, double lo);

// Linear placement of `value` of the span [from, to] onto the pixel span [pixelFrom, pixelTo]; a span
// of zero width places everything at pixelFrom.
double valueToPixel(double value, double from, double to, double pixelFrom, double pixelTo);

// A colour value 0xBBGGRR (red in the low byte) as a colour.
QColor colorFromLong(int32_t bgr);

}  // namespace trendscope
