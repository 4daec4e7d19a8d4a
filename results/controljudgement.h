#pragma once
// Judging one control dose against its level's target: the red line (within four SDs of the mean,
// both bounds included) and the z-score (only for a real dose and an SD above 0).
#include <optional>

namespace reckoner {

class ControlJudgement {
 public:
  static constexpr double kNoDose = -999.0;
  static constexpr int kRedLineInside = 1;
  static constexpr int kRedLineOutside = 3;

  static bool GetQCRedLine(double dose, double mean, double sd);
  static std::optional<double> zScore(double dose, double mean, double sd);
};

}  // namespace reckoner
