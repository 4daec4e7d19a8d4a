#include "platform/compute/logisticcurve.h"

#include "platform/compute/checkedmath.h"

namespace platform::compute {

LogisticCurve LogisticCurve::rodbard(double a, double b, double c, double d, double g) {
  return LogisticCurve(a, b, c, d, g);
}

LogisticCurve LogisticCurve::logDose(double lowDoseA, double highDoseB, double xmid, double scal) {
  // exp((xmid - ln x) / scal) = (e^xmid / x)^(1/scal): Rodbard's form with c = e^xmid, b = 1/scal.
  return LogisticCurve(lowDoseA, CheckedMath::divide(1.0, scal), CheckedMath::exp(xmid), highDoseB, 1.0);
}

LogisticCurve LogisticCurve::logLogistic(double b, double c, double d, double e, double f) {
  // exp(b (ln x - ln e)) = (x / e)^b: the drc form is Gottschalk & Dunn's with a and d swapped.
  return LogisticCurve(d, b, e, c, f);
}

void LogisticCurve::checkShape() const {
  // Steepness and asymmetry are divisors of the inverse: 0 fails as a division by zero.
  CheckedMath::divide(1.0, m_b);
  CheckedMath::divide(1.0, m_g);
  if (m_c <= 0.0 || m_g < 0.0 || m_a == m_d) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  CheckedMath::finite(m_a);
  CheckedMath::finite(m_c);
  CheckedMath::finite(m_d);
}

double LogisticCurve::signal(double dose) const {
  checkShape();
  if (dose < 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  if (dose == 0.0) return zeroDoseSignal();
  const double scaled = CheckedMath::power(CheckedMath::divide(dose, m_c), m_b);
  const double spread = CheckedMath::power(1.0 + scaled, m_g);
  return CheckedMath::finite(m_d + CheckedMath::divide(m_a - m_d, spread));
}

double LogisticCurve::dose(double signal) const {
  checkShape();
  CheckedMath::finite(signal);
  const double atZero = zeroDoseSignal();
  const double atInfinity = infiniteDoseSignal();
  const double towardsInfinity = atInfinity > atZero ? 1.0 : -1.0;
  if ((signal - atZero) * towardsInfinity <= 0.0) return 0.0;
  if (signal == atInfinity) throw Error::runtime(RuntimeError::DivisionByZero);
  if ((signal - atInfinity) * towardsInfinity > 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);

  // (1 + (x/c)^b)^g = (a - d) / (y - d); between the asymptotes the ratio exceeds 1.
  const double ratio = CheckedMath::divide(m_a - m_d, signal - m_d);
  double scaled = CheckedMath::power(ratio, CheckedMath::divide(1.0, m_g)) - 1.0;
  if (scaled < 0.0) scaled = 0.0;  // rounding just beside the zero-dose signal
  return CheckedMath::multiply(m_c, CheckedMath::power(scaled, CheckedMath::divide(1.0, m_b)));
}

}  // namespace platform::compute
