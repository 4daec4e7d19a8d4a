#include "platform/compute/kitcurve.h"

#include "platform/compute/checkedmath.h"
#include "platform/compute/logisticcurve.h"

#include <cmath>

namespace platform::compute {

bool KitCurve::hasCurve(int32_t formula) {
  return formula == 1 || formula == 2 || formula == 10 || formula == 26 || formula == 27;
}

KitCurve KitCurve::ofFormula(int32_t formula, std::span<const double> p1ToP4) {
  if (!hasCurve(formula)) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  CheckedMath::requireValues(p1ToP4, 4);
  const Form form = formula == 2 || formula == 27 ? Form::LogitLog : Form::FourParameterLogistic;
  return KitCurve(form, p1ToP4[0], p1ToP4[1], p1ToP4[2], p1ToP4[3]);
}

KitCurve KitCurve::relativeToZeroCalibrator(std::span<const double> p2ToP4) {
  CheckedMath::requireValues(p2ToP4, 3);
  return KitCurve(Form::FourParameterLogistic, 1.0, p2ToP4[0], p2ToP4[1], p2ToP4[2]);
}

double KitCurve::signal(double dose) const {
  switch (m_form) {
    case Form::FourParameterLogistic: {
      const double power = CheckedMath::power(CheckedMath::divide(dose, m_p3), m_p4);
      return CheckedMath::finite(m_p2 + CheckedMath::divide(m_p1 - m_p2, 1.0 + power));
    }
    case Form::LogitLog: {
      if (dose <= 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);
      const double logit = CheckedMath::finite(m_p3 + CheckedMath::multiply(m_p4, std::log(dose)));
      return CheckedMath::finite(m_p1 + CheckedMath::divide(m_p2, 1.0 + CheckedMath::exp(-logit)));
    }
  }
  throw Error::runtime(RuntimeError::InvalidProcedureCall);
}

double KitCurve::dose(double signal) const {
  // Both forms are Rodbard's y = d + (a - d) / (1 + (x / c)^b), whose inverse LogisticCurve owns:
  //   four-parameter logistic: a = P1, b = P4, c = P3, d = P2;
  //   logit-log: e^-(P3 + P4 ln x) = (x / c)^-P4 with c = e^(-P3 / P4), so a = P1 + P2, b = -P4, d = P1.
  switch (m_form) {
    case Form::FourParameterLogistic: return LogisticCurve::rodbard(m_p1, m_p4, m_p3, m_p2).dose(signal);
    case Form::LogitLog: {
      const double centre = CheckedMath::exp(CheckedMath::divide(-m_p3, m_p4));
      return LogisticCurve::rodbard(CheckedMath::finite(m_p1 + m_p2), -m_p4, centre, m_p1).dose(signal);
    }
  }
  throw Error::runtime(RuntimeError::InvalidProcedureCall);
}

}  // namespace platform::compute
