// The chart filled from chart data: every series carries all n positions (spare ones hidden at X 0),
// points placed by status, colours and markers from the series, labels at every step and band
// boundary, and the frame's axes from the date range.
#include "programs/controlchart/chartfill.h"

#include <gtest/gtest.h>

using namespace trendscope;

namespace {

// Builds a point with only the day, status and result set; every other field keeps
// typeGraphPoint's defaults.
typeGraphPoint at(int32_t day, int32_t status, double result) {
  typeGraphPoint p;
  p.lDayOffset = day;
  p.lStatus = status;
  p.dResult = result;
  return p;
}

}  // namespace

TEST(FillPoints, GivesEverySeriesAllPositionsAndPlacesPointsByStatus) {
  typeGraphSeries first{0, 0xFF0000, {at(1, 1, 101), at(2, 2, 95), at(3, 3, 190)}};
  typeGraphSeries second{1, 0x00FF00, {at(4, 1, 99), at(5, 3, 20), at(6, 3, 140), at(7, 1, 104), at(8, 1, 97)}};
  ChartModel model;
  // Mean 100 and SD 10 put the ±4 SD edges at 60 and 140, which the expected values below rely on.
  fillFrame(model, ChartFrame{100, 10, 130, 70, {"H", "L", "M"}, "top", "bottom", "value", 25});
  // With n at 8, each series is padded to eight positions, so the three-point first series gets
  // five padding points.
  fillPoints(model, {first, second}, 8, 100, 10, [](int32_t day) { return QStringLiteral("d%1").arg(day); },
             [](double value) { return QString::number(value); });

  ASSERT_EQ(model.series.size(), 2u);
  struct Expected {
    double x;
    std::optional<double> value;
  };
  // Status 2 has no value, status 3 sits on the nearer edge (190 at 140, 20 at 60), and padding
  // positions sit at X 0 without a value.
  const std::vector<Expected> one = {{1, 101}, {2, std::nullopt}, {3, 140}, {0, std::nullopt}, {0, std::nullopt},
                                     {0, std::nullopt}, {0, std::nullopt}, {0, std::nullopt}};
  const std::vector<Expected> two = {{4, 99}, {5, 60}, {6, 140}, {7, 104}, {8, 97}, {0, std::nullopt}, {0, std::nullopt}, {0, std::nullopt}};
  for (size_t s = 0; s < 2; ++s) {
    const auto& expected = s == 0 ? one : two;
    ASSERT_EQ(model.series[s].points.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(testing::Message() << "series " << s << " point " << i);
      EXPECT_EQ(model.series[s].points[i].x, expected[i].x);
      EXPECT_EQ(model.series[s].points[i].value, expected[i].value);
    }
  }
  // The colour integer is read with red in its low byte, so 0xFF0000 comes out blue; markers
  // number the series from 1.
  EXPECT_EQ(model.series[0].color, QColor(0, 0, 255));
  EXPECT_EQ(model.series[0].marker, 1);
  EXPECT_EQ(model.series[1].color, QColor(0, 255, 0));
  EXPECT_EQ(model.series[1].marker, 2);

  // 25 days: step 2, sixteen X labels from 0 to 30; Y labels on the nine band boundaries.
  EXPECT_EQ(model.xMaximum, 25);
  // Sixteen labels at step 2 are 0, 2, up to 30, so key 30 holds the day formatter's text.
  EXPECT_EQ(model.xStep, 2);
  ASSERT_EQ(model.xLabels.size(), 16u);
  EXPECT_EQ(model.xLabels.at(30), QStringLiteral("d30"));
  ASSERT_EQ(model.yLabels.size(), 9u);
  // Nine Y labels run from 60 to 140 in steps of 10; the fifth is the mean.
  EXPECT_EQ(model.yLabels.front().first, 60);
  EXPECT_EQ(model.yLabels.back().first, 140);
  EXPECT_EQ(model.yLabels[4].second, QStringLiteral("100"));
  EXPECT_EQ(model.yMinimum, 60);
  EXPECT_EQ(model.yMaximum, 140);
  EXPECT_EQ(model.yStep, 10);
  ASSERT_EQ(model.lines.size(), 3u);
  EXPECT_EQ(model.lines[0].value, 130);
  EXPECT_EQ(model.lines[0].label, QStringLiteral("H"));
  EXPECT_EQ(model.lines[2].value, 100);
  EXPECT_EQ(model.bands.size(), 8u);
}

// With no points and a zero-day range, the axis still spans one day, with step 0 and a single
// label at day 0.
TEST(FillPoints, ARangeWithinOneDayHasOneXLabel) {
  ChartModel model;
  fillFrame(model, ChartFrame{100, 10, 130, 70, {}, {}, {}, {}, 0});
  fillPoints(model, {}, 0, 100, 10, [](int32_t) { return QStringLiteral("x"); }, [](double) { return QString(); });
  EXPECT_EQ(model.xMaximum, 1);
  EXPECT_EQ(model.xStep, 0);
  EXPECT_EQ(model.xLabels.size(), 1u);
  EXPECT_TRUE(model.xLabels.count(0));
}
