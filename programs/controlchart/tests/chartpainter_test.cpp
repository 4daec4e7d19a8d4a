// The painted chart, probed pixel by pixel at positions computed from its geometry: the eight bands in
// their colours, the three red lines at their values, markers of each series at their values (an
// included point at its result, an outside point on its edge, an excluded point nowhere), the same
// picture at another size, and the point under the mouse.
#include "programs/controlchart/chartcontent.h"
#include "programs/controlchart/chartpainter.h"
#include "programs/controlchart/chartrules.h"

#include "platform/core/testing/screenshotfolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using namespace trendscope;

// One suppression for the whole test program: fontconfig keeps its caches for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int argc = 1;
char programName[] = "chartpainter_tests";
char* argv[] = {programName, nullptr};

constexpr double kMean = 100, kSD = 10;

ChartModel sampleChart() {
  ChartModel model;
  model.topTitle = QStringLiteral("TSH  Control 1  Lot 42");
  model.bottomTitle = QStringLiteral("Days");
  model.valueTitle = QStringLiteral("Result uIU/mL");
  model.bands = standardBands(kMean, kSD);
  model.lines = constantLines(kMean - 2 * kSD, kMean + 2 * kSD, kMean, {QStringLiteral("-2SD"), QStringLiteral("+2SD"), QStringLiteral("Mean")});
  setValueAxis(model, kMean, kSD);
  model.xMaximum = 30;
  model.xStep = 3;
  for (int day : xLabelPositions(3)) model.xLabels[day] = QString::number(day);
  for (int i = 0; i <= 8; ++i) model.yLabels.push_back({kMean - 4 * kSD + i * kSD, QString::number(kMean - 4 * kSD + i * kSD)});
  const double hi = kMean + 4 * kSD, lo = kMean - 4 * kSD;
  ChartPlotSeries blue{QColor(0, 0, 255), 1, {}};
  blue.points.push_back({5, plottedValue(kStatusIncluded, 107.5, hi, lo)});
  blue.points.push_back({10, plottedValue(kStatusOutside4SD, 140, hi, lo)});  // exactly +4 SD: top edge
  blue.points.push_back({15, plottedValue(kStatusOutside4SD, 30, hi, lo)});
  blue.points.push_back({20, plottedValue(kStatusExcluded, 85, hi, lo)});
  ChartPlotSeries green{QColor(0, 128, 0), 2, {}};
  green.points.push_back({25, plottedValue(kStatusIncluded, 92.5, hi, lo)});
  green.points.push_back({0, std::nullopt});
  model.series = {blue, green};
  return model;
}

QImage paint(const ChartModel& model, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), model);
  painter.end();
  return image;
}

QColor pixel(const QImage& image, double x, double y) {
  return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

class ChartPainter : public ::testing::TestWithParam<QSize> {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

}  // namespace

TEST_P(ChartPainter, PaintsBandsLinesAndMarkersWhereTheirValuesAre) {
  const QSize size = GetParam();
  const ChartModel model = sampleChart();
  const QImage image = paint(model, size);
  image.save(platform::testing::screenshotPath(QStringLiteral("ljchart-%1x%2.png").arg(size.width()).arg(size.height())));
  const ChartGeometry geometry(QRectF(QPointF(0, 0), QSizeF(size)), model);

  // Each band in its colour, probed half way up the band, left of the points and the line labels.
  const double bandX = geometry.xPixel(2.5);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const double from = kMean - 4 * kSD + i * kSD;
    // Bands 2 and 5 hold the ±2 SD lines at their edges; probe a third of the way in.
    const double y = geometry.yPixel(from + kSD / 3);
    EXPECT_EQ(pixel(image, bandX, y), bandColors()[static_cast<size_t>(i)]);
  }
  // The three red lines, each at its value.
  for (double value : {kMean - 2 * kSD, kMean + 2 * kSD, kMean}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(pixel(image, bandX, geometry.yPixel(value)), QColor(255, 0, 0));
  }
  // A band boundary without a line carries no red.
  EXPECT_NE(pixel(image, bandX, geometry.yPixel(kMean + kSD)), QColor(255, 0, 0));

  // Markers at their values; the +4 SD point on the top edge, the far-low point on the bottom edge.
  EXPECT_EQ(pixel(image, geometry.xPixel(5), geometry.yPixel(107.5)), QColor(0, 0, 255));
  EXPECT_EQ(pixel(image, geometry.xPixel(10), geometry.plot().top() + 1), QColor(0, 0, 255));
  EXPECT_NE(pixel(image, geometry.xPixel(10), geometry.plot().bottom() - 1), QColor(0, 0, 255));
  EXPECT_EQ(pixel(image, geometry.xPixel(15), geometry.plot().bottom() - 1), QColor(0, 0, 255));
  EXPECT_EQ(pixel(image, geometry.xPixel(25), geometry.yPixel(92.5)), QColor(0, 128, 0));
  // The excluded point leaves its band's colour alone (the join passes elsewhere).
  EXPECT_EQ(pixel(image, geometry.xPixel(20), geometry.yPixel(85)), bandColors()[2]);
  // The padding point at X 0 is hidden: the lower-left corner keeps its band.
  EXPECT_EQ(pixel(image, geometry.xPixel(0) + 4, geometry.plot().bottom() - 4), bandColors()[0]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChartPainter, ::testing::Values(QSize(860, 430), QSize(2400, 1500)));

TEST(ChartGeometryHit, FindsTheDrawnPointUnderTheMouseOnly) {
  const ChartModel model = sampleChart();
  const ChartGeometry geometry(QRectF(0, 0, 860, 430), model);
  const auto hit = geometry.pointUnder(QPointF(geometry.xPixel(25) + 1, geometry.yPixel(92.5) - 1));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->series, 1);
  EXPECT_EQ(hit->point, 0);
  const auto top = geometry.pointUnder(QPointF(geometry.xPixel(10), geometry.plot().top()));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->series, 0);
  EXPECT_EQ(top->point, 1);
  // Nothing where the excluded point would be, nor in an empty corner.
  EXPECT_FALSE(geometry.pointUnder(QPointF(geometry.xPixel(20), geometry.yPixel(85))));
  EXPECT_FALSE(geometry.pointUnder(QPointF(5, 5)));
}

TEST(ChartGeometryOuter, IsTheInverseOfThePlot) {
  const QRectF outer(10, 20, 900, 500);
  const QRectF back = ChartGeometry::outerFor(ChartGeometry::plotFor(outer));
  EXPECT_NEAR(back.left(), outer.left(), 1e-9);
  EXPECT_NEAR(back.top(), outer.top(), 1e-9);
  EXPECT_NEAR(back.width(), outer.width(), 1e-9);
  EXPECT_NEAR(back.height(), outer.height(), 1e-9);
}

class ChartDays : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

TEST_F(ChartDays, TodaysPointsStayInsideTheFrameAndClearOfTheLineLabels) {
  // Points on the mean at the first and at the last day of the range, drawn at a few sizes.
  ChartModel model = sampleChart();
  ChartPlotSeries ends{QColor(0, 0, 255), 1, {}};
  ends.points.push_back({0, kMean});
  ends.points.push_back({30, kMean});
  model.series = {ends};
  for (const QSize size : {QSize(420, 260), QSize(800, 500), QSize(1600, 900)}) {
    SCOPED_TRACE(size.width());
    const ChartGeometry geometry(QRectF(QPointF(0, 0), QSizeF(size)), model);
    const QRectF plot = geometry.plot();
    const double r = geometry.markerRadius();
    EXPECT_GT(geometry.xPixel(0) - r, plot.left());
    EXPECT_LT(geometry.xPixel(model.xMaximum) + r, plot.right());
    // The mean's label sits at the right end above its line: the last day's marker ends left of it.
    QFont labelFont;
    labelFont.setPixelSize(std::max(7, static_cast<int>(std::lround(size.height() * 0.026))));
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(QStringLiteral("Mean"));
    EXPECT_LT(geometry.xPixel(model.xMaximum) + r, plot.right() - labelWidth);
    // And a click on that marker finds it.
    const auto hit = geometry.pointUnder(QPointF(geometry.xPixel(model.xMaximum), geometry.yPixel(kMean)));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->point, 1);
  }
}
