#pragma once
// The rules behind the QC graph's numbers: the status of a point against the level's targets, and the
// mean, SD (sample SD, n - 1) and CV of the included points.
#include <cstdint>
#include <vector>

namespace trendscope {

struct QCStatistics {
  int32_t n = 0;
  double mean = 0;
  double sd = 0;
  double cv = 0;  // per cent of the mean
  bool hasMean() const { return n >= 1; }
  bool hasSD() const { return n >= 2; }
  bool hasCV() const { return n >= 2 && mean != 0; }
};

class QCRules {
 public:
  // Outside the target mean +/- 4 target SD (strictly) is status 3 whatever the flag says; otherwise the
  // QC flag decides between included (1) and excluded (2). A target SD of 0 or less puts no point
  // outside.
  static int32_t pointStatus(double value, bool usedForQC, double targetMean, double targetSD);
  static bool outsideLimits(double value, double targetMean, double targetSD);
  // Two passes (mean first, then the squared deviations) so that large values close together keep
  // their digits.
  static QCStatistics statistics(const std::vector<double>& values);
};

}  // namespace trendscope
