/*
 * Checks that CheckedMath turns each floating-point fault into a runtime error number, returns
 * ordinary results unchanged, and that guarded writes the class and operation into the error's
 * source.
 */
#include "platform/compute/checkedmath.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/core/testing/errorcapture.h"

using platform::Error;
using platform::compute::CheckedMath;
namespace RuntimeError = platform::RuntimeError;

using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;

// Each case runs under caughtErrorNumber, which gives the number the operation raised. The
// streamed text names the failing case.
TEST(CheckedMath, FaultsRaiseTheOldRuntimeNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<double()> operation;
    int32_t number;
  };
  // 1e300 / 1e-300 is 1e600, far beyond the largest double, which is about 1.8e308. So is 1e200
  // squared, and 10 to the power 400.
  const Case cases[] = {
      {"x / 0", [] { return CheckedMath::divide(1.0, 0.0); }, RuntimeError::DivisionByZero},
      {"0 / 0", [] { return CheckedMath::divide(0.0, 0.0); }, RuntimeError::DivisionByZero},
      {"quotient too large", [] { return CheckedMath::divide(1e300, 1e-300); }, RuntimeError::Overflow},
      {"product too large", [] { return CheckedMath::multiply(1e200, 1e200); }, RuntimeError::Overflow},
      {"power too large", [] { return CheckedMath::power(10.0, 400.0); }, RuntimeError::Overflow},
      {"exp too large", [] { return CheckedMath::exp(710.0); }, RuntimeError::Overflow},
      {"negative base, broken exponent", [] { return CheckedMath::power(-8.0, 1.0 / 3.0); },
       RuntimeError::InvalidProcedureCall},
      {"zero to a negative power", [] { return CheckedMath::power(0.0, -1.0); }, RuntimeError::DivisionByZero},
      {"root of a negative", [] { return CheckedMath::squareRoot(-1.0); }, RuntimeError::InvalidProcedureCall},
      {"infinity", [=] { return CheckedMath::finite(inf); }, RuntimeError::Overflow},
      {"NaN", [=] { return CheckedMath::finite(nan); }, RuntimeError::InvalidProcedureCall},
      {"NaN through a product", [=] { return CheckedMath::multiply(nan, 2.0); }, RuntimeError::InvalidProcedureCall},
  };
  for (const Case& c : cases) EXPECT_EQ(caughtErrorNumber(c.operation), c.number) << c.what;
}

TEST(CheckedMath, OrdinaryValuesPassUnchanged) {
  EXPECT_DOUBLE_EQ(CheckedMath::divide(7.0, 2.0), 3.5);
  EXPECT_DOUBLE_EQ(CheckedMath::power(-2.0, 3.0), -8.0);  // a whole exponent takes a negative base
  EXPECT_DOUBLE_EQ(CheckedMath::power(0.0, 2.0), 0.0);
  EXPECT_DOUBLE_EQ(CheckedMath::squareRoot(2.25), 1.5);
  EXPECT_DOUBLE_EQ(CheckedMath::exp(0.0), 1.0);
}

// The source is a leading '|' followed by class and operation joined with '::'. The description is
// the runtime's text for the number.
TEST(CheckedMath, GuardedOperationAddsItsPlaceToTheTrail) {
  const Error error =
      expectedError([] { CheckedMath::guarded("DoseCalculator", "Formula1", [] { return CheckedMath::divide(1.0, 0.0); }); });
  EXPECT_EQ(error.number(), RuntimeError::DivisionByZero);
  EXPECT_EQ(error.source(), "|DoseCalculator::Formula1");
  EXPECT_EQ(error.description(), "Division by zero");
}
