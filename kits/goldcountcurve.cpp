#include "kits/goldcountcurve.h"

#include "platform/compute/checkedmath.h"
#include "platform/core/error.h"

#include <cmath>
#include <limits>

namespace reagentry {

using platform::compute::CheckedMath;

int32_t GoldCountCurve::DoseToCPS(double dose, int16_t formula) const {
  double signal = 0.0;
  switch (formula) {
    case 1:
    case 10:
    case 26: {
      const double power = CheckedMath::power(CheckedMath::divide(dose, m_cp3), m_cp4);
      signal = m_cp2 + CheckedMath::divide(m_cp1 - m_cp2, 1.0 + power);
      break;
    }
    case 2:
    case 27: {
      if (dose <= 0.0) throw platform::Error::runtime(platform::RuntimeError::InvalidProcedureCall);
      const double logit = CheckedMath::finite(m_cp3 + CheckedMath::multiply(m_cp4, std::log(dose)));
      signal = m_cp1 + CheckedMath::divide(m_cp2, 1.0 + CheckedMath::exp(-logit));
      break;
    }
    default: return 0;
  }
  const double countRate = std::floor(CheckedMath::finite(signal + 0.5));
  if (countRate < std::numeric_limits<int32_t>::min() || countRate > std::numeric_limits<int32_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return static_cast<int32_t>(countRate);
}

}  // namespace reagentry
