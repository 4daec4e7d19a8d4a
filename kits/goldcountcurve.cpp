/*
 * Builds the kit curve for the formula from the four stored parameters and evaluates it at the
 * dose. The signal is rounded to a whole count rate, and a result outside the 32-bit range raises
 * Overflow.
 */
#include "kits/goldcountcurve.h"

#include "platform/compute/checkedmath.h"
#include "platform/compute/kitcurve.h"
#include "platform/core/error.h"

#include <array>
#include <cmath>
#include <limits>

namespace reagentry {

using platform::compute::CheckedMath;
using platform::compute::KitCurve;

int32_t GoldCountCurve::DoseToCPS(double dose, int16_t formula) const {
  if (!KitCurve::hasCurve(formula)) return 0;
  const std::array<double, 4> params{m_cp1, m_cp2, m_cp3, m_cp4};
  const double signal = KitCurve::ofFormula(formula, params).signal(dose);
  // Adding 0.5 and flooring rounds halves up: 1234.5 gives 1235, and -2.5 gives -2.
  const double countRate = std::floor(CheckedMath::finite(signal + 0.5));
  if (countRate < std::numeric_limits<int32_t>::min() || countRate > std::numeric_limits<int32_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return static_cast<int32_t>(countRate);
}

}  // namespace reagentry
