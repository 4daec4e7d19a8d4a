/*
 * Builds the fixed parts of the chart from mean and SD: eight coloured one-SD bands, three red
 * labelled lines and the value axis range. The band colours mirror around the mean, so bands at
 * the same distance above and below it match.
 */
#include "programs/controlchart/chartcontent.h"

namespace trendscope {

const std::array<QColor, 8>& bandColors() {
  static const std::array<QColor, 8> colors = {
      QColor(255, 175, 175), QColor(225, 200, 125), QColor(175, 255, 175), QColor(255, 255, 255),
      QColor(255, 255, 255), QColor(175, 255, 175), QColor(225, 200, 125), QColor(255, 175, 175)};
  return colors;
}

std::vector<ChartBand> standardBands(double mean, double sd) {
  const double lo = mean - 4 * sd;
  std::vector<ChartBand> bands;
  // For mean 100 and SD 5, band 0 runs from 80 to 85 and band 7 from 115 to 120.
  for (int i = 0; i < 8; ++i) bands.push_back({lo + i * sd, lo + (i + 1) * sd, bandColors()[static_cast<size_t>(i)]});
  return bands;
}

std::vector<ChartLine> constantLines(double limit1, double limit2, double mean, const std::array<QString, 3>& labels) {
  const QColor red(255, 0, 0);
  return {{limit1, labels[0], red}, {limit2, labels[1], red}, {mean, labels[2], red}};
}

void setValueAxis(ChartModel& model, double mean, double sd) {
  model.yMinimum = mean - 4 * sd;
  model.yMaximum = mean + 4 * sd;
  model.yStep = sd;
}

}  // namespace trendscope
