/*
 * Implements the checks behind CheckedMath. Each operation first rejects the arguments it can name
 * a specific error for, then passes its result through finite. Whatever is left over is caught
 * there: a NaN becomes error 5 and an infinity becomes error 6.
 */
#include "platform/compute/checkedmath.h"

#include <cmath>

namespace platform::compute {

double CheckedMath::finite(double value) {
  if (std::isnan(value)) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  if (std::isinf(value)) throw Error::runtime(RuntimeError::Overflow);
  return value;
}

double CheckedMath::divide(double numerator, double denominator) {
  // 0 / 0 included: a zero divisor is always the divisor's fault.
  if (denominator == 0.0) throw Error::runtime(RuntimeError::DivisionByZero);
  // A non-zero divisor can still overflow, and finite catches that: 1e308 / 1e-10 is infinity and
  // raises 6.
  return finite(numerator / denominator);
}

double CheckedMath::multiply(double left, double right) { return finite(left * right); }

double CheckedMath::power(double base, double exponent) {
  // std::pow gives NaN for a negative base with a fractional exponent, for example pow(-8, 1/3.0),
  // so this case is refused up front with 5.
  if (base < 0.0 && exponent != std::trunc(exponent)) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  // Without this check pow(0, -1) would give infinity, which finite would report as Overflow (6)
  // rather than DivisionByZero (11).
  if (base == 0.0 && exponent < 0.0) throw Error::runtime(RuntimeError::DivisionByZero);
  return finite(std::pow(base, exponent));
}

double CheckedMath::exp(double exponent) { return finite(std::exp(exponent)); }

double CheckedMath::squareRoot(double value) {
  if (value < 0.0) throw Error::runtime(RuntimeError::InvalidProcedureCall);
  return finite(std::sqrt(value));
}

void CheckedMath::requireValues(std::span<const double> values, size_t count) {
  // Only a lower bound is checked: a span longer than count passes.
  if (values.size() < count) throw Error::runtime(RuntimeError::SubscriptOutOfRange);
}

}  // namespace platform::compute
