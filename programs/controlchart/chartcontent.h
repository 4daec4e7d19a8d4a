#pragma once
// The fixed furniture of a Levey-Jennings chart from its target mean m and SD s: eight one-SD bands
// from m − 4s to m + 4s, three red constant lines (two limits and the mean), and the value axis.
#include "programs/controlchart/chartmodel.h"

#include <QString>
#include <array>

namespace trendscope {

// Band i runs from m − 4s + i·s to m − 4s + (i + 1)·s.
std::vector<ChartBand> standardBands(double mean, double sd);
// The band colours from the lowest band up.
const std::array<QColor, 8>& bandColors();

// Lines 0, 1 and 2: limit 1, limit 2 and the mean, red, with their labels.
std::vector<ChartLine> constantLines(double limit1, double limit2, double mean, const std::array<QString, 3>& labels);

// Value axis from m − 4s to m + 4s, one SD a step.
void setValueAxis(ChartModel& model, double mean, double sd);

}  // namespace trendscope
