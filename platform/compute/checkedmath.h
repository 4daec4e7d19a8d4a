#pragma once
// Floating-point arithmetic that fails the way the runtime does instead of yielding NaN or
// infinity: a zero divisor raises Division by zero (11), a result beyond the double range raises
// Overflow (6) and an argument outside a function's domain raises Invalid procedure call (5).
// Callers turn these run-time numbers into result statuses, so no non-finite value is ever stored.
#include <QString>
#include <cstddef>
#include <span>

#include "platform/core/error.h"

namespace platform::compute {

class CheckedMath {
 public:
  // The value itself when finite; infinity raises 6, NaN raises 5.
  static double finite(double value);
  static double divide(double numerator, double denominator);
  static double multiply(double left, double right);
  // A negative base needs a whole exponent (5); zero to a negative power divides by zero (11).
  static double power(double base, double exponent);
  static double exp(double exponent);
  // Negative arguments raise 5.
  static double squareRoot(double value);
  // Fewer values than a calculation reads raise Subscript out of range (9).
  static void requireValues(std::span<const double> values, size_t count);

  // Runs one public operation of the toolkit; an error raised inside leaves with "|Class::Procedure"
  // added to its trail, as every library of the system reports its place.
  template <typename Body>
  static auto guarded(const char* className, const char* procedure, Body&& body) -> decltype(body()) {
    try {
      return body();
    } catch (Error& error) {
      error.addTrail(QString::fromLatin1(className), QString::fromLatin1(procedure));
      throw;
    }
  }
};

}  // namespace platform::compute
