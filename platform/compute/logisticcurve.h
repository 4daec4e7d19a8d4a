#pragma once
// The master curve of an assay: the five-parameter logistic of Gottschalk & Dunn (2005),
//   y = d + (a - d) / (1 + (x / c)^b)^g,
// which with g = 1 is the four-parameter logistic of Rodbard (1975). x is the dose, y the signal.
// a is the signal at dose 0 when b > 0 (d when b < 0), c the dose at the curve's centre (> 0), b the
// steepness and g the asymmetry (> 0). The other published parameterisations are mapped onto this one.
// Every operation raises 11, 6 or 5 (CheckedMath) instead of returning a non-finite value.

namespace platform::compute {

class LogisticCurve {
 public:
  // Rodbard (1975) four-parameter logistic; with g other than 1 the Gottschalk & Dunn (2005) 5PL.
  static LogisticCurve rodbard(double a, double b, double c, double d, double g = 1.0);
  // Four-parameter logistic in log dose, Pinheiro & Bates (2000, R's SSfpl):
  //   y = A + (B - A) / (1 + exp((xmid - ln x) / scal)).
  static LogisticCurve logDose(double lowDoseA, double highDoseB, double xmid, double scal);
  // Log-logistic model of Ritz et al. (2015, R package drc, LL.4 and with f other than 1 LL.5):
  //   y = c + (d - c) / (1 + exp(b (ln x - ln e)))^f.
  static LogisticCurve logLogistic(double b, double c, double d, double e, double f = 1.0);

  // Signal of a dose (dose >= 0).
  double signal(double dose) const;
  // Dose of a signal. A signal at or beyond the zero-dose end of the curve gives dose 0 (below the
  // curve's reach); a signal at the other asymptote has no finite dose (11), one beyond it none at
  // all (5).
  double dose(double signal) const;

 private:
  LogisticCurve(double a, double b, double c, double d, double g) : m_a(a), m_b(b), m_c(c), m_d(d), m_g(g) {}
  // Raises when the parameters describe no invertible sigmoid.
  void checkShape() const;
  double zeroDoseSignal() const { return m_b > 0.0 ? m_a : m_d; }
  double infiniteDoseSignal() const { return m_b > 0.0 ? m_d : m_a; }

  double m_a;
  double m_b;
  double m_c;
  double m_d;
  double m_g;
};

}  // namespace platform::compute
