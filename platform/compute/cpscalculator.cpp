/*
 * Averages the twelve PMT readings, subtracts a background and scales what remains by the hardware
 * factor, the attenuation and the PMT multiplier. The background is the mean of the latest eight
 * dark counts, capped at the dark-count mean limit. SetDarkCount feeds that window, so each
 * CalculateCorrectedCPS uses the dark counts given before it.
 */
#include "platform/compute/cpscalculator.h"

#include <algorithm>
#include <numeric>

#include "platform/compute/checkedmath.h"

namespace platform::compute {

void CpsCalculator::SetDarkCountMeanLimit(int16_t limit) { m_darkCountMeanLimit = limit; }

void CpsCalculator::SetDarkCount(int32_t darkCount) {
  m_recentDarkCounts.push_back(darkCount);
  // A ninth dark count pushes out the oldest, so the window never holds more than kDarkCountWindow
  // values.
  if (m_recentDarkCounts.size() > static_cast<size_t>(kDarkCountWindow)) m_recentDarkCounts.pop_front();
}

double CpsCalculator::background() const {
  if (m_recentDarkCounts.empty() || m_darkCountMeanLimit <= 0) return 0.0;
  const double sum = std::accumulate(m_recentDarkCounts.begin(), m_recentDarkCounts.end(), 0.0);
  const double mean = sum / static_cast<double>(m_recentDarkCounts.size());
  // With a limit of 50, a mean of 80 subtracts only 50; a negative mean clamps to 0 and subtracts
  // nothing.
  return std::clamp(mean, 0.0, static_cast<double>(m_darkCountMeanLimit));
}

double CpsCalculator::CalculateCorrectedCPS(const std::array<int32_t, kPmtReadings>& pmtCounts, double pmtMultiplier,
                                            int32_t hardwareFactor, int16_t attenuation) const {
  return CheckedMath::guarded("CpsCalculator", "CalculateCorrectedCPS", [&] {
    const double sum = std::accumulate(pmtCounts.begin(), pmtCounts.end(), 0.0);
    // The dark current comes from the tube itself, not through the attenuator: subtract it first.
    const double light = std::max(sum / kPmtReadings - background(), 0.0);
    // The factor and the attenuation are multiplied as doubles, so their int32 by int16 product
    // cannot overflow an integer.
    const double scale = CheckedMath::multiply(static_cast<double>(hardwareFactor) * attenuation, pmtMultiplier);
    if (scale < 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);  // no light gives a negative count
    return CheckedMath::multiply(light, scale);
  });
}

}  // namespace platform::compute
