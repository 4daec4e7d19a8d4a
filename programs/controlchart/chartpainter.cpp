#include "programs/controlchart/chartpainter.h"

#include "programs/controlchart/chartrules.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace trendscope {

namespace {

// Shares of the chart rectangle kept round the plotting area for titles and labels.
constexpr double kLeft = 0.10, kRight = 0.05, kTop = 0.09, kBottom = 0.13;
// Height of the constant lines' labels, as a share of the chart's height.
constexpr double kLineLabelShare = 0.026;

// The painter's font family (a window's font, which the language step may have changed) at a size
// that follows the chart.
QFont fontOfHeight(const QPainter& painter, const QRectF& outer, double share, bool bold = false) {
  QFont font(painter.font().family());
  font.setPixelSize(std::max(7, static_cast<int>(std::lround(outer.height() * share))));
  font.setBold(bold);
  return font;
}

void drawMarker(QPainter& painter, const QPointF& centre, double r, int marker) {
  switch ((std::max(marker, 1) - 1) % 6) {
    case 0: painter.drawRect(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r)); break;
    case 1: painter.drawEllipse(centre, r, r); break;
    case 2:
      painter.drawPolygon(QPolygonF({QPointF(centre.x(), centre.y() - r), QPointF(centre.x() + r, centre.y() + r),
                                     QPointF(centre.x() - r, centre.y() + r)}));
      break;
    case 3:
      painter.drawPolygon(QPolygonF({QPointF(centre.x(), centre.y() - r), QPointF(centre.x() + r, centre.y()),
                                     QPointF(centre.x(), centre.y() + r), QPointF(centre.x() - r, centre.y())}));
      break;
    case 4:
      painter.drawPolygon(QPolygonF({QPointF(centre.x() - r, centre.y() - r), QPointF(centre.x() + r, centre.y() - r),
                                     QPointF(centre.x(), centre.y() + r)}));
      break;
    default: {
      const double t = r / 3;
      QPainterPath cross;
      cross.addRect(QRectF(centre.x() - r, centre.y() - t, 2 * r, 2 * t));
      cross.addRect(QRectF(centre.x() - t, centre.y() - r, 2 * t, 2 * r));
      painter.drawPath(cross.simplified());
      break;
    }
  }
}

}  // namespace

ChartGeometry::ChartGeometry(const QRectF& outer, const ChartModel& model)
    : m_outer(outer), m_plot(plotFor(outer)), m_model(model) {
  // The days run inside the frame: the first and the last day's points keep clear of the frame, and
  // the last day's stay left of the lines' labels at the right end ("Target Mean" and the limits), so
  // today's points are never drawn on the frame or over a label.
  // The labels' width is reckoned from their length (0.7 of the font's height a character, more than
  // any of the fonts in use needs), so the geometry needs no font and a hit test no window system.
  const double labelHeight = std::max(7.0, static_cast<double>(std::lround(outer.height() * kLineLabelShare)));
  double labels = 0;
  for (const ChartLine& line : model.lines) labels = std::max(labels, line.label.size() * labelHeight * 0.7);
  const double marker = model.insetDays ? markerRadius() * 2 : 0;
  if (!model.insetDays) labels = 0;
  m_dayLeft = m_plot.left() + marker;
  m_dayRight = std::max(m_dayLeft + 1, m_plot.right() - std::max(marker, labels + marker));
}

QRectF ChartGeometry::plotFor(const QRectF& outer) {
  return QRectF(outer.left() + outer.width() * kLeft, outer.top() + outer.height() * kTop,
                outer.width() * (1 - kLeft - kRight), outer.height() * (1 - kTop - kBottom));
}

QRectF ChartGeometry::outerFor(const QRectF& plot) {
  const double width = plot.width() / (1 - kLeft - kRight);
  const double height = plot.height() / (1 - kTop - kBottom);
  return QRectF(plot.left() - width * kLeft, plot.top() - height * kTop, width, height);
}

double ChartGeometry::xPixel(double x) const {
  const double maximum = m_model.xMaximum > 0 ? m_model.xMaximum : 1;
  return valueToPixel(x, 0, maximum, m_dayLeft, m_dayRight);
}

double ChartGeometry::yPixel(double value) const {
  return valueToPixel(value, m_model.yMinimum, m_model.yMaximum, m_plot.bottom(), m_plot.top());
}

double ChartGeometry::markerRadius() const { return std::max(3.0, m_outer.height() * 0.009); }

std::optional<ChartGeometry::Hit> ChartGeometry::pointUnder(const QPointF& position) const {
  std::optional<Hit> best;
  double bestDistance = 0;
  const double reach = markerRadius() + 2;
  for (size_t s = 0; s < m_model.series.size(); ++s) {
    const auto& points = m_model.series[s].points;
    for (size_t i = 0; i < points.size(); ++i) {
      if (!points[i].value) continue;
      const double dx = xPixel(points[i].x) - position.x();
      const double dy = yPixel(*points[i].value) - position.y();
      const double distance = std::hypot(dx, dy);
      if (distance <= reach && (!best || distance < bestDistance)) {
        best = Hit{static_cast<int>(s), static_cast<int>(i)};
        bestDistance = distance;
      }
    }
  }
  return best;
}

void paintChart(QPainter& painter, const QRectF& outer, const ChartModel& model) {
  const ChartGeometry geometry(outer, model);
  const QRectF plot = geometry.plot();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(outer, Qt::white);

  // Bands, then the constant lines over them, crisp: their pixels are what a reader (and a test) checks.
  for (const ChartBand& band : model.bands) {
    const double top = std::clamp(geometry.yPixel(std::max(band.from, band.to)), plot.top(), plot.bottom());
    const double bottom = std::clamp(geometry.yPixel(std::min(band.from, band.to)), plot.top(), plot.bottom());
    painter.fillRect(QRectF(plot.left(), top, plot.width(), bottom - top), band.color);
  }
  const double lineWidth = std::max(2.0, outer.height() * 0.004);
  const QFont small = fontOfHeight(painter, outer, kLineLabelShare);
  painter.setFont(small);
  const QFontMetricsF smallMetrics(small);
  for (const ChartLine& line : model.lines) {
    const double y = geometry.yPixel(line.value);
    if (y < plot.top() - 0.5 || y > plot.bottom() + 0.5) continue;
    painter.setPen(QPen(line.color, lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.drawText(QPointF(plot.right() - smallMetrics.horizontalAdvance(line.label) - lineWidth * 2, y - lineWidth * 1.5),
                     line.label);
  }

  // Frame, ticks and labels.
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);
  const double tick = outer.height() * 0.01;
  for (const auto& [value, text] : model.yLabels) {
    const double y = geometry.yPixel(value);
    if (y < plot.top() - 0.5 || y > plot.bottom() + 0.5) continue;
    painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
    const double width = smallMetrics.horizontalAdvance(text);
    painter.drawText(QPointF(plot.left() - tick * 1.5 - width, y + smallMetrics.ascent() / 2.5), text);
  }
  // Every X label gets its tick; a label that would run into the one before it is left out.
  double lastRight = -1e9;
  for (const auto& [day, text] : model.xLabels) {
    if (day < 0 || day > model.xMaximum) continue;
    const double x = geometry.xPixel(day);
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
    const double width = smallMetrics.horizontalAdvance(text);
    if (x - width / 2 < lastRight + smallMetrics.averageCharWidth()) continue;
    painter.drawText(QPointF(x - width / 2, plot.bottom() + tick * 1.5 + smallMetrics.ascent()), text);
    lastRight = x + width / 2;
  }

  // Titles: top, below the X axis, and turned beside the value axis.
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont titleFont = fontOfHeight(painter, outer, 0.04, true);
  painter.setFont(titleFont);
  painter.drawText(QRectF(outer.left(), outer.top(), outer.width(), plot.top() - outer.top()), Qt::AlignCenter,
                   model.topTitle);
  const QFont axisFont = fontOfHeight(painter, outer, 0.03, true);
  painter.setFont(axisFont);
  const double labelsBottom = plot.bottom() + tick * 1.5 + smallMetrics.height();
  painter.drawText(QRectF(plot.left(), labelsBottom, plot.width(), outer.bottom() - labelsBottom), Qt::AlignCenter,
                   model.bottomTitle);
  painter.save();
  painter.translate(outer.left() + QFontMetricsF(axisFont).height() * 0.8, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, -QFontMetricsF(axisFont).height(), plot.height(),
                          QFontMetricsF(axisFont).height() * 1.2),
                   Qt::AlignCenter, model.valueTitle);
  painter.restore();

  // Points: each series joined in its order, markers over the joins.
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double radius = geometry.markerRadius();
  for (const ChartPlotSeries& series : model.series) {
    QPolygonF path;
    for (const ChartPoint& point : series.points)
      if (point.value) path << QPointF(geometry.xPixel(point.x), geometry.yPixel(*point.value));
    painter.setPen(QPen(series.color, std::max(1.0, lineWidth / 2)));
    painter.setBrush(Qt::NoBrush);
    // Segment by segment: one wide polyline is stroked as a single self-crossing outline, which costs
    // far more than its segments do.
    std::vector<QLineF> joins;
    for (qsizetype i = 1; i < path.size(); ++i) joins.emplace_back(path[i - 1], path[i]);
    if (!joins.empty()) painter.drawLines(joins.data(), static_cast<int>(joins.size()));
    painter.setPen(QPen(series.color.darker(160), 1));
    painter.setBrush(series.color);
    for (const QPointF& centre : path) drawMarker(painter, centre, radius, series.marker);
  }
  painter.restore();
}

}  // namespace trendscope
