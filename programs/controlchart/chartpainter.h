#pragma once
// The one paint routine of the Levey-Jennings chart: the screen, the chart's print-out and the help
// picture all call paintChart, only the paint device and the rectangle differ. Every measure is a
// share of the rectangle, so a page and a window look alike. ChartGeometry is where things land, for
// the painter, for finding the point under the mouse, and for tests that probe the painted pixels.
#include "programs/controlchart/chartmodel.h"

#include <QPointF>
#include <QRectF>
#include <optional>

class QPainter;

namespace trendscope {

class ChartGeometry {
 public:
  ChartGeometry(const QRectF& outer, const ChartModel& model);

  // The plotting area inside a chart rectangle, and the chart rectangle around a plotting area.
  static QRectF plotFor(const QRectF& outer);
  static QRectF outerFor(const QRectF& plot);

  const QRectF& outer() const { return m_outer; }
  const QRectF& plot() const { return m_plot; }
  // Day 0 and the last day (the X axis maximum) lie inside the frame, clear of it and of the lines' labels.
  double xPixel(double x) const;
  double firstDayPixel() const { return m_dayLeft; }
  double lastDayPixel() const { return m_dayRight; }
  double yPixel(double value) const;
  // Half the width of a marker.
  double markerRadius() const;

  struct Hit {
    int series = 0;
    int point = 0;
  };
  // The drawn point nearest to `position` within a marker's reach, or nothing.
  std::optional<Hit> pointUnder(const QPointF& position) const;

 private:
  QRectF m_outer;
  QRectF m_plot;
  const ChartModel& m_model;
  double m_dayLeft = 0;
  double m_dayRight = 0;
};

void paintChart(QPainter& painter, const QRectF& outer, const ChartModel& model);

}  // namespace trendscope
