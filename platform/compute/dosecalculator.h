#pragma once
// Dose and qualitative flag of one corrected count, by the formula number of the test.
//
// Quantitative formulas (1, 2, 10, 26, 27) read the master curve from the kit parameters P1 to P4 and
// undo the kit's two-point adjustment first: the instrument measures count = slope * master signal +
// intercept, so the master signal is (count - intercept) / slope. The dose on the master curve is then
// multiplied by the sample's total dilution. The doses are not clipped to the assay range: the result
// formatter compares them with the range itself, and a clipped dose would read as a measured value.
//
// Index formulas (8, 9, 21, 22) compare the count with a cut-off of P1 times the adjustor count and
// classify the index by the grey zone P2 to P3: below P2 negative, from P3 up positive, between
// indeterminate.
//
// Every formula raises the runtime's errors instead of returning NaN or infinity: 11 for a zero
// divisor (slope, adjustor count, cut-off, steepness or asymmetry of 0), 6 for an overflow, 5 for an
// argument outside a function's domain (a signal beyond the curve's top asymptote, a total dilution
// of 0 or below, a curve centre of 0 or below, a negative count, adjustor count or cut-off, a grey
// zone of 0 or below); 9 when fewer kit parameters are passed than the formula reads. The source names the formula
// ("|DoseCalculator::Formula1").
#include <cstdint>
#include <span>

#include "globals/varenluxglobals.h"

namespace platform::compute {

class DoseCalculator {
 public:
  // 4PL, Rodbard (1975): y = d + (a - d) / (1 + (x / c)^b), with P1..P4 = a, b, c, d.
  double Formula1(int32_t count, std::span<const double> kitParams, double assayMax, double slope, double intercept,
                  double totalDilution) const;
  // 4PL in log dose, Pinheiro & Bates (2000): y = A + (B - A) / (1 + exp((xmid - ln x) / scal)),
  // with P1..P4 = A (signal at dose 0), B, xmid, scal.
  double Formula2(int32_t count, std::span<const double> kitParams, double assayMax, double slope, double intercept,
                  double totalDilution) const;
  // Three-parameter log-logistic of the count relative to the adjustor count (Rodbard's 4PL with
  // a = 0): count / adjustor = d / (1 + (c / x)^b), with kitParams starting at P2: P2..P4 = b, c, d.
  // The total dilution is 1 by the caller's rule.
  double Formula3(int32_t count, std::span<const double> kitParamsFromP2, double adjustorCount) const;
  // Cut-off index of a signal that rises with the analyte: count / (P1 * adjustor). Returns the flag.
  int32_t Formula8(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // Cut-off index of a signal that falls with the analyte (competitive): (P1 * adjustor) / count.
  int32_t Formula9(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // 4PL in the log-logistic form of Ritz et al. (2015, drc LL.4): y = c + (d - c) / (1 + exp(b (ln x -
  // ln e))), with P1..P4 = b, c, d, e (c is the signal at dose 0 when b < 0, the usual sandwich case).
  double Formula10(int32_t count, std::span<const double> kitParams, double assayMax, double slope, double intercept,
                   double totalDilution) const;
  // Formula 8 with the index returned as the dose.
  globals::typeDoseResult Formula21(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // Formula 9 with the index returned as the dose.
  globals::typeDoseResult Formula22(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // 5PL, Gottschalk & Dunn (2005): y = d + (a - d) / (1 + (x / c)^b)^g, with P1..P4 = a, b, c, d and
  // g = p5; the flag is positive when the dose reaches the cut-off p6, negative below it.
  globals::typeDoseResult Formula26(int32_t count, std::span<const double> kitParams, double assayMax, double slope,
                                    double intercept, double totalDilution, double p5, double p6) const;
  // 5PL in the log-logistic form of Ritz et al. (2015, drc LL.5), P1..P4 = b, c, d, e and f = p5;
  // flag by the cut-off p6 as formula 26.
  globals::typeDoseResult Formula27(int32_t count, std::span<const double> kitParams, double assayMax, double slope,
                                    double intercept, double totalDilution, double p5, double p6) const;
};

}  // namespace platform::compute
