#pragma once
// Dose and qualitative flag of one corrected count, by the formula number of the test.
//
// Quantitative formulas (1, 2, 10, 26, 27) read the kit's curve from its parameters P1 to P4, in the
// meaning the kit curve owns (platform/compute/kitcurve.h: the curve the adjustors' gold counts were
// computed on), and undo the kit's two-point adjustment first: the instrument measures count = slope *
// master signal + intercept, so the master signal is (count - intercept) / slope. The dose on the curve
// is then multiplied by the sample's total dilution. The doses are not clipped to the assay range: the
// result formatter compares them with the range itself, and a clipped dose would read as a measured value.
//
// Formula 3 reads the count relative to the adjustor count (the measured zero calibrator) on the kit
// curve's relative form from P2 to P4.
//
// Index formulas (8, 9, 21, 22) compare the count with a cut-off of P1 times the adjustor count and
// classify the index by the grey zone P2 to P3: below P2 negative, from P3 up positive, between
// indeterminate.
//
// Every formula raises the runtime's errors instead of returning NaN or infinity: 11 for a zero
// divisor (slope, adjustor count, cut-off, power of 0), 6 for an overflow, 5 for an argument outside a
// function's domain (a signal beyond the curve's high-dose end, a total dilution of 0 or below, a curve
// middle of 0 or below, a negative count, adjustor count or cut-off, a grey zone of 0 or below); 9 when
// fewer kit parameters are passed than the formula reads. The source names the formula
// ("|DoseCalculator::Formula1").
#include <cstdint>
#include <span>

#include "globals/varenluxglobals.h"

namespace platform::compute {

class DoseCalculator {
 public:
  // The kit curve's four-parameter logistic: y = P2 + (P1 - P2) / (1 + (x / P3)^P4).
  double Formula1(int32_t count, std::span<const double> kitParams, double assayMax, double slope, double intercept,
                  double totalDilution) const;
  // The kit curve's logit-log: y = P1 + P2 / (1 + e^-(P3 + P4 ln x)).
  double Formula2(int32_t count, std::span<const double> kitParams, double assayMax, double slope, double intercept,
                  double totalDilution) const;
  // Competitive, against the zero calibrator: count / adjustor count = P2 + (1 - P2) / (1 + (x / P3)^P4),
  // with kitParams starting at P2 (P1 is the zero calibrator's default count, the adjustor's).
  // The total dilution is 1 by the caller's rule.
  double Formula3(int32_t count, std::span<const double> kitParamsFromP2, double adjustorCount) const;
  // Cut-off index of a signal that rises with the analyte: count / (P1 * adjustor). Returns the flag.
  int32_t Formula8(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // Cut-off index of a signal that falls with the analyte (competitive): (P1 * adjustor) / count.
  int32_t Formula9(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // The kit curve's four-parameter logistic, as formula 1.
  double Formula10(int32_t count, std::span<const double> kitParams, double assayMax, double slope, double intercept,
                   double totalDilution) const;
  // Formula 8 with the index returned as the dose.
  globals::typeDoseResult Formula21(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // Formula 9 with the index returned as the dose.
  globals::typeDoseResult Formula22(int32_t count, std::span<const double> kitParams, double adjustorCount) const;
  // The dose of formula 1 with a flag: positive when the dose reaches the cut-off dose p6, negative below
  // it. p5 is not read: the dose follows the kit's curve alone, as the adjustors' gold counts do.
  globals::typeDoseResult Formula26(int32_t count, std::span<const double> kitParams, double assayMax, double slope,
                                    double intercept, double totalDilution, double p5, double p6) const;
  // The dose of formula 2 with the flag of formula 26.
  globals::typeDoseResult Formula27(int32_t count, std::span<const double> kitParams, double assayMax, double slope,
                                    double intercept, double totalDilution, double p5, double p6) const;
};

}  // namespace platform::compute
