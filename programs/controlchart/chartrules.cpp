/*
 * Holds the chart's stateless arithmetic as free functions: the axis scale from a day span, the
 * label positions, where a point plots by its status, a linear value-to-pixel mapping and the
 * conversion of BGR colour numbers.
 */
#include "programs/controlchart/chartrules.h"

#include <cmath>

namespace trendscope {

XAxisScale xAxisScale(int64_t spanDays) {
  if (spanDays <= 0) return {1, 0};
  // nearbyint rounds half to even under the default rounding mode, as the axis step has always been.
  const double tenth = std::nearbyint(static_cast<double>(spanDays) / 10.0);
  const int step = tenth < 1.0 ? 1 : static_cast<int>(tenth);
  return {static_cast<int>(spanDays), step};
}

std::vector<int> xLabelPositions(int step) {
  if (step <= 0) return {0};
  std::vector<int> positions;
  for (int i = 0; i <= 15; ++i) positions.push_back(step * i);
  return positions;
}

std::optional<double> plottedValue(int32_t status, double result, double hi, double lo) {
  switch (status) {
    case kStatusIncluded: return result;
    case kStatusOutside4SD: return result >= hi ? hi : lo;
    default: return std::nullopt;
  }
}

double valueToPixel(double value, double from, double to, double pixelFrom, double pixelTo) {
  if (to == from) return pixelFrom;
  return pixelFrom + (value - from) / (to - from) * (pixelTo - pixelFrom);
}

QColor colorFromLong(int32_t bgr) {
  const auto value = static_cast<uint32_t>(bgr);
  return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu), static_cast<int>((value >> 16) & 0xFFu));
}

}  // namespace trendscope
