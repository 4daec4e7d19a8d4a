/*
 * Implements DoseCalculator's formulas with three shared helpers. kitCurveDose reads the kit curve
 * and undoes the two-point adjustment. cutoffIndex computes a signal-to-cut-off index and
 * classifies it by the grey zone. doseWithCutoff flags a quantitative dose against a cut-off dose.
 * Each public formula wraps its body in CheckedMath::guarded, which adds the class and procedure
 * to the trail of any error raised underneath. All division and multiplication goes through
 * CheckedMath, so zero divisors and non-finite values leave as run-time errors instead of numbers.
 */
#include "platform/compute/dosecalculator.h"

#include "platform/compute/checkedmath.h"
#include "platform/compute/kitcurve.h"

namespace platform::compute {

namespace {

// Checked by requireValues before kitParams[0], [1] and [2] are read.
constexpr size_t kIndexParams = 3;  // cut-off factor, grey zone low, grey zone high

// finite runs first because NaN < 0 is false: a NaN would otherwise pass the sign test. It now
// raises 5, and an infinity raises 6.
void requireNotNegative(double value) {
  CheckedMath::finite(value);
  if (value < 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);
}

// Dose of a count on the kit's curve of the formula, after undoing the two-point adjustment, times the
// dilution.
double kitCurveDose(int32_t formula, std::span<const double> kitParams, int32_t count, double slope, double intercept,
                    double totalDilution) {
  const KitCurve curve = KitCurve::ofFormula(formula, kitParams);
  // A dilution of 0 would report every sample as dose 0: refuse it like any other impossible value.
  if (totalDilution <= 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  // With count 1050, intercept 50 and slope 2, the master signal is 500. A slope of 0 raises 11 in
  // divide.
  const double masterSignal = CheckedMath::divide(static_cast<double>(count) - intercept, slope);
  // A curve dose of 3.2 at a total dilution of 5 reports 16.
  return CheckedMath::multiply(curve.dose(masterSignal), totalDilution);
}

// Flag of an index by its grey zone [low, high); low == high is a single cut-off.
int32_t classify(double index, double greyLow, double greyHigh) {
  // The negated test also refuses a NaN low bound. With low 0.9 and high 1.1: an index of 0.85 is
  // negative, 1.0 is indeterminate and 1.1 is positive. With low equal to high, no index is
  // indeterminate.
  if (!(greyLow > 0.0) || greyHigh < greyLow) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  if (index < greyLow) return globals::RESULT_FLAG_NEGATIVE;
  if (index >= greyHigh) return globals::RESULT_FLAG_POSITIVE;
  return globals::RESULT_FLAG_INDETERMINATE;
}

enum class SignalDirection { RisesWithAnalyte, FallsWithAnalyte };

// Signal-to-cut-off index (rising) or its reciprocal (falling) with its flag.
globals::typeDoseResult cutoffIndex(int32_t count, std::span<const double> kitParams, double adjustorCount,
                                    SignalDirection direction) {
  CheckedMath::requireValues(kitParams, kIndexParams);
  // The int32 count converts to double here, and a negative count raises 5.
  requireNotNegative(count);
  requireNotNegative(adjustorCount);
  // P1 of 0.5 and an adjustor count of 2000 give a cut-off of 1000. A count of 1500 then gives a
  // relative value of 1.5. A cut-off of 0 passes requireNotNegative but makes the next divide
  // raise 11.
  const double cutoff = CheckedMath::multiply(kitParams[0], adjustorCount);
  requireNotNegative(cutoff);
  const double relative = CheckedMath::divide(count, cutoff);
  // Falling signals invert the ratio: 1.5 becomes about 0.667. A count of 0 makes the relative
  // value 0, and 1 / 0 raises 11.
  const double index = direction == SignalDirection::RisesWithAnalyte ? relative : CheckedMath::divide(1.0, relative);
  return {index, classify(index, kitParams[1], kitParams[2])};
}

// Quantitative dose with a positive flag at or above the cut-off dose.
globals::typeDoseResult doseWithCutoff(double dose, double cutoffDose) {
  // A cut-off dose of 0 passes this check, but the divide below raises 11 for it.
  requireNotNegative(cutoffDose);
  const double index = CheckedMath::divide(dose, cutoffDose);
  // Bounds of 1.0 and 1.0 turn the grey zone into a single cut-off. An index below 1 is negative
  // and any other index is positive, so this path never yields indeterminate.
  return {dose, classify(index, 1.0, 1.0)};
}

}  // namespace

// The assay maximum is part of the callers' signature; see the class comment for why doses are
// not clipped to it.
double DoseCalculator::Formula1(int32_t count, std::span<const double> kitParams, double /*assayMax*/, double slope,
                                double intercept, double totalDilution) const {
  // The formula number passed to kitCurveDose is what KitCurve::ofFormula uses to choose the
  // curve.
  return CheckedMath::guarded("DoseCalculator", "Formula1", [&] {
    return kitCurveDose(1, kitParams, count, slope, intercept, totalDilution);
  });
}

double DoseCalculator::Formula2(int32_t count, std::span<const double> kitParams, double /*assayMax*/, double slope,
                                double intercept, double totalDilution) const {
  return CheckedMath::guarded("DoseCalculator", "Formula2", [&] {
    return kitCurveDose(2, kitParams, count, slope, intercept, totalDilution);
  });
}

double DoseCalculator::Formula3(int32_t count, std::span<const double> kitParamsFromP2, double adjustorCount) const {
  return CheckedMath::guarded("DoseCalculator", "Formula3", [&] {
    // A count of 800 against an adjustor count of 1000 is read on the relative curve as 0.8. An
    // adjustor count of 0 raises 11 and a negative one raises 5.
    const KitCurve curve = KitCurve::relativeToZeroCalibrator(kitParamsFromP2);
    requireNotNegative(adjustorCount);
    return curve.dose(CheckedMath::divide(count, adjustorCount));
  });
}

int32_t DoseCalculator::Formula8(int32_t count, std::span<const double> kitParams, double adjustorCount) const {
  return CheckedMath::guarded("DoseCalculator", "Formula8", [&] {
    // Only the flag is returned; the index computed with it is dropped.
    return cutoffIndex(count, kitParams, adjustorCount, SignalDirection::RisesWithAnalyte).lFlag;
  });
}

int32_t DoseCalculator::Formula9(int32_t count, std::span<const double> kitParams, double adjustorCount) const {
  return CheckedMath::guarded("DoseCalculator", "Formula9", [&] {
    return cutoffIndex(count, kitParams, adjustorCount, SignalDirection::FallsWithAnalyte).lFlag;
  });
}

double DoseCalculator::Formula10(int32_t count, std::span<const double> kitParams, double /*assayMax*/, double slope,
                                 double intercept, double totalDilution) const {
  return CheckedMath::guarded("DoseCalculator", "Formula10", [&] {
    return kitCurveDose(10, kitParams, count, slope, intercept, totalDilution);
  });
}

globals::typeDoseResult DoseCalculator::Formula21(int32_t count, std::span<const double> kitParams,
                                                  double adjustorCount) const {
  return CheckedMath::guarded("DoseCalculator", "Formula21", [&] {
    return cutoffIndex(count, kitParams, adjustorCount, SignalDirection::RisesWithAnalyte);
  });
}

globals::typeDoseResult DoseCalculator::Formula22(int32_t count, std::span<const double> kitParams,
                                                  double adjustorCount) const {
  return CheckedMath::guarded("DoseCalculator", "Formula22", [&] {
    return cutoffIndex(count, kitParams, adjustorCount, SignalDirection::FallsWithAnalyte);
  });
}

globals::typeDoseResult DoseCalculator::Formula26(int32_t count, std::span<const double> kitParams, double /*assayMax*/,
                                                  double slope, double intercept, double totalDilution, double /*p5*/,
                                                  double p6) const {
  return CheckedMath::guarded("DoseCalculator", "Formula26", [&] {
    // The dose is computed before p6 is checked, so errors from the curve or the dilution are
    // raised ahead of errors from the cut-off dose.
    return doseWithCutoff(kitCurveDose(26, kitParams, count, slope, intercept, totalDilution), p6);
  });
}

globals::typeDoseResult DoseCalculator::Formula27(int32_t count, std::span<const double> kitParams, double /*assayMax*/,
                                                  double slope, double intercept, double totalDilution, double /*p5*/,
                                                  double p6) const {
  return CheckedMath::guarded("DoseCalculator", "Formula27", [&] {
    return doseWithCutoff(kitCurveDose(27, kitParams, count, slope, intercept, totalDilution), p6);
  });
}

}  // namespace platform::compute
