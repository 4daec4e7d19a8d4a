#pragma once
// Fills the chart model from the chart data, as the graph window draws it: the whole chart (lines,
// bands, titles, axes) and then its points, X and Y labels. Every series carries all n point
// positions; positions a series has no point for are hidden at X 0.
#include "programs/controlchart/chartmodel.h"
#include "programs/controlchart/graphtypes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace trendscope {

struct ChartFrame {
  double mean = 0;
  double sd = 0;
  double limit1 = 0;
  double limit2 = 0;
  std::array<QString, 3> lineLabels;  // limit 1, limit 2, mean
  QString topTitle;
  QString bottomTitle;
  QString valueTitle;
  int64_t spanDays = 0;
};

// Lines, bands, titles and both axes' bounds; the points are left as they were.
void fillFrame(ChartModel& model, const ChartFrame& frame);

// The points of `series` (n positions each) placed by status against mean ± 4 SD, and the X labels
// (at every axis step) and Y labels (on every band boundary) from the label functions.
void fillPoints(ChartModel& model, const std::vector<typeGraphSeries>& series, int32_t n, double mean, double sd,
                const std::function<QString(int32_t)>& xLabel, const std::function<QString(double)>& yLabel);

}  // namespace trendscope
