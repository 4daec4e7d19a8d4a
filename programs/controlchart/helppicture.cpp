/*
 * Paints the help dialog's picture and places its four call-out labels, all from places given in
 * twips of the 13575 × 8625 frame. The sample chart's points are computed from twips through
 * pointAt, so that they fall where the pointer lines of kPointers start. paintBuiltIn draws that
 * chart into samplePlotTwips with a sample grid beneath it. paintEvent shows either the loaded
 * image or the built-in picture, then the pointer lines. resizeEvent re-places the labels through
 * scaled, which stretches twips to the widget's current width and height separately.
 */
#include "programs/controlchart/helppicture.h"

#include "platform/core/textserver.h"

#include "programs/controlchart/chartcontent.h"
#include "programs/controlchart/chartpainter.h"
#include "programs/controlchart/chartrules.h"

#include <QApplication>
#include <QLabel>
#include <QFontMetricsF>
#include <QPainter>

namespace trendscope {

namespace {

// A pointer line from the sample feature it marks (from) to the call-out it leads to (to), in
// frame twips.
struct Segment {
  QPointF from, to;
};
// The pointer lines, twips of the frame.
const Segment kPointers[] = {
    {{9240, 1560}, {9960, 1680}},                                                      // +4 SD
    {{4920, 3960}, {4800, 4320}},                                                      // -4 SD
    {{9600, 2520}, {9600, 3240}}, {{8760, 2040}, {9600, 3240}}, {{8280, 2400}, {9600, 3240}},  // shape change
    {{6240, 2880}, {5160, 3000}}, {{5640, 1680}, {5160, 3000}},                         // colour change
};
// Call-out places (left, top, width or 0 for sized to its text, height or 0).
const QRectF kCallOuts[] = {{9960, 1560, 0, 0}, {3240, 4230, 0, 0}, {8700, 3300, 0, 0}, {2760, 3000, 3825, 600}};

// The plot spans mean - 4 SD to mean + 4 SD (60 to 140) over 30 days.
constexpr double kMean = 100, kSD = 10, kDays = 30;
const QColor kFirstLot(0, 0, 255), kSecondLot(0, 150, 0);

// The day and value of a place of the frame inside the sample plotting area.
ChartPoint pointAt(double xTwips, double yTwips) {
  // The plot is 11400 × 2400 twips from (1500, 1560); x 4920 gives day (4920 - 1500) / 11400 × 30
  // = 9, y 3960 (the bottom) gives 60 and y 1560 (the top) gives 140.
  const QRectF plot = HelpPicture::samplePlotTwips();
  const double day = (xTwips - plot.left()) / plot.width() * kDays;
  const double value = kMean - 4 * kSD + (plot.bottom() - yTwips) / plot.height() * 8 * kSD;
  return {day, value};
}

}  // namespace

HelpPicture::HelpPicture(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("imgHelp"));
  setMinimumSize(600, 380);
  // One label for each entry of kCallOuts; placeCallOuts walks them in that same order.
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("lblHelp%1").arg(i));
    // On the system's window colour, whatever the dialog's own background.
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
    label->setPalette(colours);
    // Only the fourth call-out has a fixed width in kCallOuts, so only it wraps; the others take
    // their text's size.
    label->setWordWrap(i == 3);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    label->setFont(font);
    m_callOuts[static_cast<size_t>(i)] = label;
  }
}

QSize HelpPicture::sizeHint() const {
  // 905 × 575 pixels: the frame at 15 twips per pixel.
  return QSize(static_cast<int>(kFrameWidth / 15), static_cast<int>(kFrameHeight / 15));
}

void HelpPicture::setPicture(const QImage& picture) {
  // A null image brings back the built-in picture at the next paint.
  m_picture = picture;
  update();
}

// The pointer lines start on points placed inside this rectangle, so the two must change together.
QRectF HelpPicture::samplePlotTwips() { return QRectF(QPointF(1500, 1560), QPointF(12900, 3960)); }

ChartModel HelpPicture::sampleChart() {
  ChartModel model;
  model.topTitle = QStringLiteral("TSH  Control  Lot 1  Level 1");
  model.bottomTitle = QStringLiteral("Date");
  model.valueTitle = QStringLiteral("Result");
  model.bands = standardBands(kMean, kSD);
  // The lines carry their names, as in the graph window.
  QString lineNames[3];
  const int32_t lineTexts[3] = {253, 322, 534};
  const platform::TextServer texts;
  for (int i = 0; i < 3; ++i) {
    // Any failure to fetch a name leaves it empty and the line unnamed, rather than failing the
    // picture.
    try {
      lineNames[i] = texts.GetText(lineTexts[i]);
    } catch (...) {
    }
  }
  model.lines = constantLines(kMean - 2 * kSD, kMean + 2 * kSD, kMean, {lineNames[0], lineNames[1], lineNames[2]});
  setValueAxis(model, kMean, kSD);
  const XAxisScale scale = xAxisScale(static_cast<int64_t>(kDays));
  model.xMaximum = scale.maximum;
  model.xStep = scale.step;
  // Labels count days from 1, so position 0 reads 1.
  for (int day : xLabelPositions(scale.step)) model.xLabels[day] = QString::number(day + 1);
  // Nine labels, 60 to 140, one at every whole SD from -4 to +4.
  for (int i = 0; i <= 8; ++i) model.yLabels.push_back({kMean + (i - 4) * kSD, QString::number(kMean + (i - 4) * kSD)});

  const QRectF plot = samplePlotTwips();
  ChartPlotSeries firstLot{kFirstLot, 1, {}};
  for (double x : {1900.0, 2500.0, 3100.0, 3700.0, 4300.0}) {
    // Alternates around the plot's middle (y 2760) by the parity of x / 600: x 1900 gives 3 (odd),
    // y 2980, value about 92.7; x 2500 gives 4 (even), y 2500, value about 108.7.
    const double y = plot.center().y() + ((static_cast<int>(x) / 600) % 2 ? 220 : -260);
    firstLot.points.push_back(pointAt(x, y));
  }
  // Only the day comes from the twips; the value is pinned at 60, on the lower edge where the -4
  // SD pointer starts (4920, 3960).
  firstLot.points.push_back({pointAt(4920, 0).x, kMean - 4 * kSD});  // outside: on the lower edge
  ChartPlotSeries secondLot{kSecondLot, 1, {pointAt(5640, 1680), pointAt(6240, 2880), pointAt(7000, 2600), pointAt(7650, 2950)}};
  // The second lot's colour but 2 instead of 1 in the second field: the change the three
  // shape-change pointers start from.
  ChartPlotSeries adjusted{kSecondLot, 2, {pointAt(8280, 2400), pointAt(8760, 2040)}};
  // Pinned at 140, on the upper edge where the +4 SD pointer starts (9240, 1560).
  adjusted.points.push_back({pointAt(9240, 0).x, kMean + 4 * kSD});  // outside: on the upper edge
  for (const QPointF& place : {QPointF(9600, 2520), QPointF(10400, 2900), QPointF(11200, 2500), QPointF(12000, 2750)})
    adjusted.points.push_back(pointAt(place.x(), place.y()));
  model.series = {firstLot, secondLot, adjusted};
  model.insetDays = false;
  return model;
}

void HelpPicture::paintBuiltIn(QPainter& painter, const QRectF& frame) {
  // Twips-to-pixel factors for each axis; for the 905 × 575 picture both are 1/15.
  const double sx = frame.width() / kFrameWidth, sy = frame.height() / kFrameHeight;
  painter.fillRect(frame, QColor(236, 236, 236));
  const QRectF plot = samplePlotTwips();
  const QRectF plotPixels(frame.left() + plot.left() * sx, frame.top() + plot.top() * sy, plot.width() * sx,
                          plot.height() * sy);
  // outerFor is given the plotting area's pixels, so the plotting area itself lands on
  // samplePlotTwips, under the pointer starts.
  paintChart(painter, ChartGeometry::outerFor(plotPixels), sampleChart());
  // A few grid rows under the chart, as the graph window shows them: the headings, the points with
  // their values, an excluded point in red.
  const QRectF grid(frame.left() + 600 * sx, frame.top() + 5200 * sy, 12400 * sx, 3000 * sy);
  painter.fillRect(grid, Qt::white);
  // One heading row and seven sample rows; at 1/15 each row is 3000 / 8 / 15 = 25 pixels.
  const int rows = 8;
  const double rowHeight = grid.height() / rows;
  painter.fillRect(QRectF(grid.left(), grid.top(), grid.width(), rowHeight), QColor(255, 255, 0));
  // The fourth row, the third sample (the excluded one marked -), filled red.
  painter.fillRect(QRectF(grid.left(), grid.top() + rowHeight * 3, grid.width(), rowHeight), QColor(255, 0, 0));
  painter.setPen(QColor(160, 160, 160));
  for (int r = 0; r <= rows; ++r) {
    const double y = grid.top() + rowHeight * r;
    painter.drawLine(QPointF(grid.left(), y), QPointF(grid.right(), y));
  }
  // Columns as the grid's design sizes them (the indicator, then time, result, z, kit lot, reagent lot,
  // adjustment time, operator, comment), stretched to the picture's grid.
  const double widths[9] = {200, 1950, 950, 750, 700, 800, 1950, 1150, 2750};
  // The design widths sum to 11200; at 1/15 the first column gets 826.7 × 200 / 11200, about 14.8
  // pixels.
  double designWidth = 0;
  for (double width : widths) designWidth += width;
  QString headings[9];
  // Entry 0 is never fetched: the loop starts at 1, so the indicator column has no heading.
  const int32_t headingTexts[9] = {0, 1270, 455, 628, 1182, 70, 159, 375, 115};
  const platform::TextServer texts;
  for (int c = 1; c < 9; ++c) {
    try {
      headings[c] = texts.GetText(headingTexts[c]);
    } catch (...) {
    }
  }
  const QStringList sample[rows - 1] = {
      {"+", "10/02/2026 08:14", "98.4", "-0.16", "1", "1", "10/01/2026 07:30", "LAB1", ""},
      {"+", "10/03/2026 08:20", "104.9", "0.49", "1", "1", "10/01/2026 07:30", "LAB1", ""},
      {"-", "10/04/2026 08:11", "131.0", "3.10", "1", "1", "10/01/2026 07:30", "LAB2", "Excluded"},
      {"+", "10/05/2026 08:16", "95.2", "-0.48", "1", "1", "10/01/2026 07:30", "LAB1", ""},
      {"+", "10/09/2026 08:09", "102.7", "0.27", "2", "1", "10/08/2026 07:45", "LAB2", "New lot"},
      {"+", "10/10/2026 08:18", "91.8", "-0.82", "2", "1", "10/08/2026 07:45", "LAB1", ""},
      {"+", "10/11/2026 08:12", "107.3", "0.73", "2", "1", "10/08/2026 07:45", "LAB1", ""},
  };
  QFont cellFont = painter.font();
  // Small enough for the headings to fit their columns at any size of the picture.
  cellFont.setPixelSize(std::max(6, static_cast<int>(std::min(rowHeight * 0.5, grid.width() / 95))));
  painter.setFont(cellFont);
  double left = grid.left();
  for (int c = 0; c < 9; ++c) {
    const double width = grid.width() * widths[c] / designWidth;
    const QRectF heading(left + 2, grid.top(), width - 4, rowHeight);
    QFont bold = cellFont;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    // A text longer than its cell ends in an ellipsis instead of running into the next column.
    painter.drawText(heading, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(bold).elidedText(headings[c], Qt::ElideRight, heading.width()));
    painter.setFont(cellFont);
    for (int r = 1; r < rows; ++r) {
      const QRectF cell(left + 2, grid.top() + rowHeight * r, width - 4, rowHeight);
      painter.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetricsF(cellFont).elidedText(sample[r - 1].value(c), Qt::ElideRight, cell.width()));
    }
    painter.setPen(QColor(160, 160, 160));
    // The column's left border, drawn grey before the next column's heading sets the pen black
    // again.
    painter.drawLine(QPointF(left, grid.top()), QPointF(left, grid.bottom()));
    left += width;
  }
}

QPointF HelpPicture::scaled(double xTwips, double yTwips) const {
  // Each axis scales on its own, so a widget of another shape stretches the twips unevenly, as it
  // does the loaded picture.
  return {xTwips * width() / kFrameWidth, yTwips * height() / kFrameHeight};
}

void HelpPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_picture.isNull())
    painter.drawImage(QRectF(rect()), m_picture);
  else
    paintBuiltIn(painter, QRectF(rect()));
  // The pointer lines go over whichever picture was drawn.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Qt::black, 2));
  for (const Segment& segment : kPointers)
    painter.drawLine(scaled(segment.from.x(), segment.from.y()), scaled(segment.to.x(), segment.to.y()));
}

void HelpPicture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The call-outs' places follow the widget's size through scaled, so every resize re-places them.
  placeCallOuts();
}

void HelpPicture::placeCallOuts() {
  // Relies on kCallOuts having one entry for each of the four labels.
  for (size_t i = 0; i < m_callOuts.size(); ++i) {
    const QRectF& place = kCallOuts[i];
    QLabel* label = m_callOuts[i];
    const QPointF topLeft = scaled(place.left(), place.top());
    if (place.width() > 0) {
      const QPointF size = scaled(place.width(), place.height());
      // At least the scaled height, taller if the wrapped text needs it; for the fourth call-out
      // at 1/15: 255 × 40 pixels at (184, 200).
      label->setGeometry(QRect(topLeft.toPoint(), QSize(static_cast<int>(size.x()), std::max(static_cast<int>(size.y()), label->heightForWidth(static_cast<int>(size.x()))))));
    } else {
      // A call-out without a width takes its text's size, so it needs placing again after its text
      // changes.
      label->adjustSize();
      label->move(topLeft.toPoint());
    }
  }
}

}  // namespace trendscope
