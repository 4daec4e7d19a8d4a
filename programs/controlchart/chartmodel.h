#pragma once
// What one Levey-Jennings chart shows, as plain values: titles, constant lines, one-SD bands, axis
// ranges and labels, and the series of points (a point without a value is hidden). The graph window
// fills it from the chart data; paintChart draws it on any paint device.
#include <QColor>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace trendscope {

struct ChartLine {
  double value = 0;
  QString label;
  QColor color = Qt::red;
};

struct ChartBand {
  double from = 0;
  double to = 0;
  QColor color = Qt::white;
};

struct ChartPoint {
  double x = 0;                  // day offset
  std::optional<double> value;   // nothing: not drawn
};

struct ChartPlotSeries {
  QColor color = Qt::blue;
  int marker = 1;  // 1 square, 2 circle, 3 triangle, 4 diamond, 5 triangle down, 6 cross; then again
  std::vector<ChartPoint> points;
};

struct ChartModel {
  QString topTitle;
  QString bottomTitle;
  QString valueTitle;
  std::vector<ChartLine> lines;
  std::vector<ChartBand> bands;
  double xMaximum = 1;
  int xStep = 0;
  double yMinimum = 0;
  double yMaximum = 1;
  double yStep = 0;
  std::map<int, QString> xLabels;                   // day offset -> label
  std::vector<std::pair<double, QString>> yLabels;  // value -> label
  std::vector<ChartPlotSeries> series;
  // The days run inside the frame, clear of it and of the lines' labels; a picture that places its
  // points by positions of its own frame (the help picture) runs them from frame to frame instead.
  bool insetDays = true;
};

}  // namespace trendscope
