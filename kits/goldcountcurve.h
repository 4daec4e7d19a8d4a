#pragma once
// The count rate that a kit's master curve gives for an adjustor's dose: the adjustor's gold count.
// The curve of CP1 to CP4 by formula is the kit curve's (platform/compute/kitcurve.h), the one the dose
// calculation reads back:
//   formulas 1, 10, 26 (four-parameter logistic): y = CP2 + (CP1 - CP2) / (1 + (dose / CP3)^CP4)
//   formulas 2, 27 (logit-log): y = CP1 + CP2 / (1 + e^-(CP3 + CP4 ln dose))
//   the count rate is y + 0.5 rounded down; any other formula gives 0.
// Every fault raises the runtime's error instead of giving infinity or NaN: CP3 of 0 and a zero
// denominator Division by zero (11); a negative dose / CP3 to a fractional power and a dose of 0 or
// below under logit-log Invalid procedure call (5); a count rate beyond 32 bits Overflow (6).
#include <cstdint>

namespace reagentry {

class GoldCountCurve {
 public:
  GoldCountCurve(double cp1, double cp2, double cp3, double cp4) : m_cp1(cp1), m_cp2(cp2), m_cp3(cp3), m_cp4(cp4) {}

  int32_t DoseToCPS(double dose, int16_t formula) const;

 private:
  double m_cp1;
  double m_cp2;
  double m_cp3;
  double m_cp4;
};

}  // namespace reagentry
