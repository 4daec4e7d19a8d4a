#include "platform/compute/dosecalculator.h"

#include "platform/compute/checkedmath.h"
#include "platform/compute/logisticcurve.h"

namespace platform::compute {

namespace {

constexpr size_t kCurveParams = 4;       // P1..P4
constexpr size_t kRatioCurveParams = 3;  // P2..P4
constexpr size_t kIndexParams = 3;       // cut-off factor, grey zone low, grey zone high

void requireParams(std::span<const double> params, size_t count) {
  if (params.size() < count) throw Error::runtime(RuntimeError::SubscriptOutOfRange);
}

void requireNotNegative(double value) {
  CheckedMath::finite(value);
  if (value < 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);
}

// The master curves of the quantitative formulas, built from P1..P4 and an asymmetry (1 for a 4PL).
LogisticCurve rodbardCurve(std::span<const double> p, double asymmetry) {
  return LogisticCurve::rodbard(p[0], p[1], p[2], p[3], asymmetry);
}
LogisticCurve logDoseCurve(std::span<const double> p, double /*asymmetry*/) {
  return LogisticCurve::logDose(p[0], p[1], p[2], p[3]);
}
LogisticCurve logLogisticCurve(std::span<const double> p, double asymmetry) {
  return LogisticCurve::logLogistic(p[0], p[1], p[2], p[3], asymmetry);
}
using CurveFromParams = LogisticCurve (*)(std::span<const double>, double);

// Dose of a count on a master curve, after undoing the two-point adjustment, times the dilution.
double masterCurveDose(CurveFromParams curveFrom, std::span<const double> kitParams, double asymmetry, int32_t count,
                       double slope, double intercept, double totalDilution) {
  requireParams(kitParams, kCurveParams);
  const LogisticCurve curve = curveFrom(kitParams, asymmetry);
  // A dilution of 0 would report every sample as dose 0: refuse it like any other impossible value.
  if (totalDilution <= 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  const double masterSignal = CheckedMath::divide(static_cast<double>(count) - intercept, slope);
  return CheckedMath::multiply(curve.dose(masterSignal), totalDilution);
}

// Flag of an index by its grey zone [low, high); low == high is a single cut-off.
int32_t classify(double index, double greyLow, double greyHigh) {
  if (!(greyLow > 0.0) || greyHigh < greyLow) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  if (index < greyLow) return globals::RESULT_FLAG_NEGATIVE;
  if (index >= greyHigh) return globals::RESULT_FLAG_POSITIVE;
  return globals::RESULT_FLAG_INDETERMINATE;
}

enum class SignalDirection { RisesWithAnalyte, FallsWithAnalyte };

// Signal-to-cut-off index (rising) or its reciprocal (falling) with its flag.
globals::typeDoseResult cutoffIndex(int32_t count, std::span<const double> kitParams, double adjustorCount,
                                    SignalDirection direction) {
  requireParams(kitParams, kIndexParams);
  requireNotNegative(count);
  requireNotNegative(adjustorCount);
  const double cutoff = CheckedMath::multiply(kitParams[0], adjustorCount);
  requireNotNegative(cutoff);
  const double relative = CheckedMath::divide(count, cutoff);
  const double index = direction == SignalDirection::RisesWithAnalyte ? relative : CheckedMath::divide(1.0, relative);
  return {index, classify(index, kitParams[1], kitParams[2])};
}

// Quantitative dose with a positive flag at or above the cut-off dose.
globals::typeDoseResult doseWithCutoff(double dose, double cutoffDose) {
  requireNotNegative(cutoffDose);
  const double index = CheckedMath::divide(dose, cutoffDose);
  return {dose, classify(index, 1.0, 1.0)};
}

}  // namespace

// The assay maximum is part of the callers' signature; see the class comment for why doses are
// not clipped to it.
double DoseCalculator::Formula1(int32_t count, std::span<const double> kitParams, double /*assayMax*/, double slope,
                                double intercept, double totalDilution) const {
  return CheckedMath::guarded("DoseCalculator", "Formula1", [&] {
    return masterCurveDose(rodbardCurve, kitParams, 1.0, count, slope, intercept, totalDilution);
  });
}

double DoseCalculator::Formula2(int32_t count, std::span<const double> kitParams, double /*assayMax*/, double slope,
                                double intercept, double totalDilution) const {
  return CheckedMath::guarded("DoseCalculator", "Formula2", [&] {
    return masterCurveDose(logDoseCurve, kitParams, 1.0, count, slope, intercept, totalDilution);
  });
}

double DoseCalculator::Formula3(int32_t count, std::span<const double> kitParamsFromP2, double adjustorCount) const {
  return CheckedMath::guarded("DoseCalculator", "Formula3", [&] {
    requireParams(kitParamsFromP2, kRatioCurveParams);
    requireNotNegative(adjustorCount);
    const double relative = CheckedMath::divide(count, adjustorCount);
    const auto curve = LogisticCurve::rodbard(0.0, kitParamsFromP2[0], kitParamsFromP2[1], kitParamsFromP2[2]);
    return curve.dose(relative);
  });
}

int32_t DoseCalculator::Formula8(int32_t count, std::span<const double> kitParams, double adjustorCount) const {
  return CheckedMath::guarded("DoseCalculator", "Formula8", [&] {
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
    return masterCurveDose(logLogisticCurve, kitParams, 1.0, count, slope, intercept, totalDilution);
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
                                                  double slope, double intercept, double totalDilution, double p5,
                                                  double p6) const {
  return CheckedMath::guarded("DoseCalculator", "Formula26", [&] {
    return doseWithCutoff(masterCurveDose(rodbardCurve, kitParams, p5, count, slope, intercept, totalDilution), p6);
  });
}

globals::typeDoseResult DoseCalculator::Formula27(int32_t count, std::span<const double> kitParams, double /*assayMax*/,
                                                  double slope, double intercept, double totalDilution, double p5,
                                                  double p6) const {
  return CheckedMath::guarded("DoseCalculator", "Formula27", [&] {
    return doseWithCutoff(masterCurveDose(logLogisticCurve, kitParams, p5, count, slope, intercept, totalDilution), p6);
  });
}

}  // namespace platform::compute
