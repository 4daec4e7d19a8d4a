#include "results/controljudgement.h"

#include "platform/core/error.h"

#include <cmath>

namespace reckoner {

bool ControlJudgement::GetQCRedLine(double dose, double mean, double sd) {
  // Written so that a dose that is not a number fails both comparisons.
  return mean - 4.0 * sd <= dose && dose <= mean + 4.0 * sd;
}

std::optional<double> ControlJudgement::zScore(double dose, double mean, double sd) {
  if (dose == kNoDose || !(sd > 0.0)) return std::nullopt;
  const double z = (dose - mean) / sd;
  // A tiny SD must not put an infinite z-score into the control row.
  if (!std::isfinite(z)) throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return z;
}

}  // namespace reckoner
