/*
 * Checks GoldCountCurve.DoseToCPS for several formulas. Some use the four-parameter curve, some
 * the logit-log curve, and some give 0. It also checks rounding to a whole count rate and the
 * runtime error numbers for division by zero, invalid powers or logarithms, and results outside 32
 * bits.
 */
#include "kits/goldcountcurve.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

namespace reagentry {
namespace {

// Four-parameter cases follow (CP1 - CP2) / (1 + (dose / CP3)^CP4) + CP2. For example, 49900 / (1
// + 1) + 100 = 25050 at dose 10. At dose 20 with CP4 2, 49900 / (1 + 4) + 100 = 10080.
TEST(GoldCountCurve, CountRatesOfTheMasterCurve) {
  const struct {
    const char* what;
    double cp1, cp2, cp3, cp4, dose;
    int16_t formula;
    int32_t count;
  } cases[] = {
      {"4PL at the centre", 50000, 100, 10, 1, 10, 1, 25050},
      {"4PL at dose 0", 50000, 100, 10, 1, 0, 1, 50000},
      {"4PL, formula 10", 50000, 100, 10, 1, 10, 10, 25050},
      {"4PL, formula 26", 50000, 100, 10, 2, 20, 26, 10080},
      {"logit-log at dose 1", 100, 50000, 0, 1, 1, 2, 25100},
      {"logit-log, formula 27", 100, 50000, 0, 1, 1, 27, 25100},
      {"no curve, formula 7", 50000, 100, 10, 1, 10, 7, 0},
      {"no curve, formula 3", 50000, 100, 0, 1, 10, 3, 0},
      {"4PL, negative base to a whole power", 50000, 100, -10, 2, 10, 1, 25050},
      {"rounds half up", 1, 0, 1, 1, 1, 1, 1},
  };
  // A negative CP3 with CP4 2 gives (-1)^2 = 1, hence the same 25050. The last case is 1 / 2 + 0 =
  // 0.5, which rounds up to 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GoldCountCurve(c.cp1, c.cp2, c.cp3, c.cp4).DoseToCPS(c.dose, c.formula), c.count);
  }
}

// Dose / CP3 is computed before the power, so a CP3 of 0 raises even at dose 0. With dose -10, CP3
// 10 and CP4 1 the denominator is 1 + (-1) = 0. A CP1 of 3e9 at dose 0 gives 3e9, which is past
// the 32-bit range.
TEST(GoldCountCurve, FaultsRaiseTheRuntimeErrors) {
  using namespace platform::RuntimeError;
  const struct {
    const char* what;
    double cp1, cp2, cp3, cp4, dose;
    int16_t formula;
    int32_t error;
  } cases[] = {
      {"4PL with CP3 of 0", 50000, 100, 0, 1, 10, 1, DivisionByZero},
      {"4PL with CP3 of 0 at dose 0", 50000, 100, 0, 1, 0, 1, DivisionByZero},
      {"4PL, negative dose / CP3 to a fractional power", 50000, 100, 10, 1.5, -10, 1, InvalidProcedureCall},
      {"4PL whose denominator is 0", 50000, 100, 10, 1, -10, 10, DivisionByZero},
      {"4PL at dose 0 with a negative power", 50000, 100, 10, -1, 0, 26, DivisionByZero},
      {"logit-log at dose 0", 100, 50000, 0, 1, 0, 2, InvalidProcedureCall},
      {"logit-log at a negative dose", 100, 50000, 0, 1, -1, 27, InvalidProcedureCall},
      {"logit-log overflowing e^x", 100, 50000, -1000, 1, 1, 2, Overflow},
      {"beyond 32 bits", 3e9, 100, 10, 1, 0, 1, Overflow},
      {"below 32 bits", -3e9, 100, 10, 1, 0, 1, Overflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::testing::caughtErrorNumber(
                  [&] { GoldCountCurve(c.cp1, c.cp2, c.cp3, c.cp4).DoseToCPS(c.dose, c.formula); }),
              c.error);
  }
}

}  // namespace
}  // namespace reagentry
