#pragma once
// What a kit's four curve parameters mean: P1 to P4 as the kit's labels carry them (CP1 to CP4) and the
// kit row stores them (Kits_P1 to Kits_P4). The one owner of their order: the adjustors' gold counts
// (the count the curve gives for an adjustor's dose) and the dose of a measured count both ask it, so a
// sample that measures like an adjustor reads that adjustor's dose.
//
//   Four-parameter logistic (formulas 1, 10 and 26):
//       y = P2 + (P1 - P2) / (1 + (dose / P3)^P4)
//     P1 the count at dose 0 (for P4 > 0), P2 the count the curve tends to at high doses, P3 the dose at
//     the curve's middle, P4 the power (the steepness). A sandwich assay has P1 < P2, a competitive one
//     P1 > P2.
//   Logit-log (formulas 2 and 27):
//       y = P1 + P2 / (1 + e^-(P3 + P4 ln dose))
//     P1 the count at dose 0 (for P4 > 0), P1 + P2 the count at high doses, P3 the logit at dose 1, P4 the
//     logit's slope in ln dose. A competitive assay has P2 < 0.
//   Formula 3 (competitive, read against the zero calibrator): the four-parameter logistic of the count
//   relative to the zero calibrator's count, P1 being that calibrator's count (its adjustor's default
//   count), so the relative curve starts at 1:
//       count / zero-calibrator count = P2 + (1 - P2) / (1 + (dose / P3)^P4)
//     P2 the fraction of the zero calibrator's count left at high doses (0 to below 1).
//
// `signal` is the curve as written above, `dose` its inverse. Faults raise the runtime's errors instead of
// giving infinity or NaN (CheckedMath): P3 of 0 and a zero denominator 11, a negative dose / P3 to a
// fractional power and a dose of 0 or below under logit-log 5, a value beyond the double range 6.
// `dose` of a count at or beyond the dose-0 end of the curve is 0 (below the curve's reach); at the
// high-dose end it has no finite dose (11), beyond it none at all (5).
#include <cstdint>
#include <span>

namespace platform::compute {

class KitCurve {
 public:
  enum class Form { FourParameterLogistic, LogitLog };

  KitCurve(Form form, double p1, double p2, double p3, double p4) : m_form(form), m_p1(p1), m_p2(p2), m_p3(p3), m_p4(p4) {}
  // The curve of a formula with two adjustors (1, 2, 10, 26, 27) from P1 to P4 (at least four values,
  // else 9); false for any other formula.
  static bool hasCurve(int32_t formula);
  static KitCurve ofFormula(int32_t formula, std::span<const double> p1ToP4);
  // Formula 3's curve of the count relative to the zero calibrator, from P2 to P4 (at least three values).
  static KitCurve relativeToZeroCalibrator(std::span<const double> p2ToP4);

  double signal(double dose) const;
  double dose(double signal) const;

 private:
  Form m_form;
  double m_p1;
  double m_p2;
  double m_p3;
  double m_p4;
};

}  // namespace platform::compute
