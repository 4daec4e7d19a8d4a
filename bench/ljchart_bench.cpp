// Painting the Levey-Jennings chart of 1,000 points (four series of 250, every point with a marker and
// its join), through the one paint routine the window, the print-out and the help picture share: the
// window's chart size and a full-screen one. Goal: under one 60 Hz frame (16 ms).
#include "bench/guiapplication.h"
#include "programs/controlchart/chartfill.h"
#include "programs/controlchart/chartpainter.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

trendscope::ChartModel thousandPoints() {
  using namespace trendscope;
  const double mean = 0.50, sd = 0.04;
  ChartModel model;
  fillFrame(model, ChartFrame{mean, sd, 0.38, 0.62, {"Low Limit", "High Limit", "Target Mean"}, "TSH - Thyroid Control - Lot TC2411 - Level 1",
                              "Date", "Result (mIU/L)", 365});
  std::vector<typeGraphSeries> series;
  for (int s = 0; s < 4; ++s) {
    typeGraphSeries one{static_cast<int16_t>(s % 2), 0xFF0000 >> (s * 4), {}};
    for (int i = 0; i < 250; ++i) {
      typeGraphPoint point;
      point.lDayOffset = s * 90 + i * 90 / 250;
      // A spread over the whole band, some outside ± 4 SD and some excluded.
      point.dResult = mean + sd * 4.5 * std::sin(i * 0.37 + s);
      point.lStatus = std::abs(point.dResult - mean) > 4 * sd ? 3 : (i % 17 == 0 ? 2 : 1);
      one.atPoints.push_back(point);
    }
    series.push_back(std::move(one));
  }
  fillPoints(model, series, 250, mean, sd, [](int32_t day) { return QStringLiteral("2025/%1").arg(day); },
             [](double value) { return QString::number(value, 'f', 3); });
  return model;
}

void PaintChartOfThousandPoints(benchmark::State& state) {
  vlbench::ensureGuiApplication();
  const trendscope::ChartModel model = thousandPoints();
  QImage image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    trendscope::paintChart(painter, QRectF(image.rect()), model);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["points"] = 1000;
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(PaintChartOfThousandPoints)->Args({860, 430})->Args({1920, 960})->Unit(benchmark::kMillisecond)->UseRealTime();
