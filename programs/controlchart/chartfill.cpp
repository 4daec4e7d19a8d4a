/*
 * Copies a ChartFrame into the model through the content and rule helpers, then lays each series'
 * points and the axis labels into it. fillFrame must run before fillPoints, because fillPoints
 * reads the X step that fillFrame sets.
 */
#include "programs/controlchart/chartfill.h"

#include "programs/controlchart/chartcontent.h"
#include "programs/controlchart/chartrules.h"

namespace trendscope {

void fillFrame(ChartModel& model, const ChartFrame& frame) {
  model.lines = constantLines(frame.limit1, frame.limit2, frame.mean, frame.lineLabels);
  model.bands = standardBands(frame.mean, frame.sd);
  model.topTitle = frame.topTitle;
  model.bottomTitle = frame.bottomTitle;
  model.valueTitle = frame.valueTitle;
  const XAxisScale scale = xAxisScale(frame.spanDays);
  model.xMaximum = scale.maximum;
  model.xStep = scale.step;
  setValueAxis(model, frame.mean, frame.sd);
}

void fillPoints(ChartModel& model, const std::vector<typeGraphSeries>& series, int32_t n, double mean, double sd,
                const std::function<QString(int32_t)>& xLabel, const std::function<QString(double)>& yLabel) {
  // Points outside ±4 SD are pinned to these two edges by plottedValue.
  const double hi = mean + 4 * sd, lo = mean - 4 * sd;
  model.series.clear();
  for (const typeGraphSeries& one : series) {
    // The data's nShape counts from zero, while marker numbers start at 1.
    ChartPlotSeries plotted{colorFromLong(one.lColor), one.nShape + 1, {}};
    for (int32_t i = 0; i < n; ++i) {
      if (static_cast<size_t>(i) < one.atPoints.size()) {
        const typeGraphPoint& point = one.atPoints[static_cast<size_t>(i)];
        plotted.points.push_back({static_cast<double>(point.lDayOffset), plottedValue(point.lStatus, point.dResult, hi, lo)});
      } else {
        plotted.points.push_back({0, std::nullopt});
      }
    }
    model.series.push_back(std::move(plotted));
  }
  model.xLabels.clear();
  for (int position : xLabelPositions(model.xStep)) model.xLabels[position] = xLabel(position);
  model.yLabels.clear();
  // There are nine labels, one on each band edge: for mean 100 and SD 5 they sit at 80, 85, and so
  // on up to 120.
  for (int i = 0; i <= 8; ++i) model.yLabels.push_back({lo + i * sd, yLabel(lo + i * sd)});
}

}  // namespace trendscope
