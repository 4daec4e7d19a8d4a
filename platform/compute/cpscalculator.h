#pragma once
// Turns the photomultiplier readings of one measurement into the corrected count (counts per
// second): the mean of the twelve readings less the dark-current background, scaled back by the
// attenuation that was in the light path and by the instrument's hardware factor and PMT multiplier.
#include <array>
#include <cstdint>
#include <deque>

namespace platform::compute {

class CpsCalculator {
 public:
  static constexpr int kPmtReadings = 12;
  // The background is the mean of the latest dark counts, so one noisy reading moves it little.
  static constexpr int kDarkCountWindow = 8;

  // Upper bound of the background that is subtracted: a drifting dark current can never eat more
  // than this many counts of a reading. 0 or below switches the subtraction off.
  void SetDarkCountMeanLimit(int16_t limit);
  // The dark count of every instrument record that passed the dark-count limit.
  void SetDarkCount(int32_t darkCount);

  // pmtCounts[i] holds reading i + 1. Returns a count of 0 or above; a negative factor raises 5, a
  // non-finite product 6 or 5 (CheckedMath). The caller rounds the result to 32 bits.
  double CalculateCorrectedCPS(const std::array<int32_t, kPmtReadings>& pmtCounts, double pmtMultiplier,
                               int32_t hardwareFactor, int16_t attenuation) const;

 private:
  double background() const;

  int16_t m_darkCountMeanLimit = 0;
  std::deque<int32_t> m_recentDarkCounts;
};

}  // namespace platform::compute
