/*
 * Checks the curves KitCurve::ofFormula builds from a formula number and its parameters. signal
 * gives the count a dose yields and dose turns a count back into a dose. The formulas covered are
 * the four-parameter forms (1, 10, 26) and the logit-log forms (2, 27), each both falling and
 * rising. Formula 3 comes only from relativeToZeroCalibrator, which takes three parameters and
 * works in ratios to the zero calibrator's count. Formulas without a curve, and parameter spans
 * that are too short, are refused with runtime errors.
 */
#include "platform/compute/kitcurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/core/testing/errorcapture.h"

using namespace platform::compute;
using platform::testing::caughtErrorNumber;
namespace RuntimeError = platform::RuntimeError;

namespace kit_curve_test {

// One kit's formula number with its parameters P1 to P4 as ofFormula receives them.
struct Kit {
  const char* what;
  int32_t formula;
  std::array<double, 4> p;
};

// Sandwich and competitive kits of each form, a negative power among them.
constexpr Kit kKits[] = {
    {"4PL sandwich (the demo TSH kit)", 1, {1200.0, 2400000.0, 18.5, 1.12}},
    {"4PL competitive, formula 10", 10, {900000.0, 3000.0, 40.0, 0.9}},
    {"4PL with a negative power, formula 26", 26, {150000.0, 200.0, 12.0, -1.3}},
    {"logit-log competitive (the demo FT4 kit)", 2, {1800000.0, -1775000.0, -2.609, 1.05}},
    {"logit-log sandwich, formula 27", 27, {500.0, 90000.0, -2.0, 1.2}},
};

// A count the curve gives for a dose reads that dose back: what makes an adjustor measured at its gold
// count read the adjustor's dose.
TEST(KitCurve, TheDoseOfTheCurvesSignalIsTheDose) {
  for (const Kit& kit : kKits) {
    SCOPED_TRACE(kit.what);
    const KitCurve curve = KitCurve::ofFormula(kit.formula, kit.p);
    for (double dose : {0.01, 0.5, 7.0, 18.5, 40.0, 200.0, 900.0}) {
      SCOPED_TRACE(dose);
      // The tolerance is relative, 1e-7 of the dose, so dose 0.01 must come back within 1e-9 and
      // dose 900 within 9e-5.
      EXPECT_NEAR(curve.dose(curve.signal(dose)), dose, dose * 1e-7);
    }
  }
}

// The curves as the kit's labels mean them, worked by hand.
TEST(KitCurve, SignalsOfEachForm) {
  // Worked by hand: the 4PL middle is 100 + 49900 / 2 = 25050. At dose 20 with power 2, (20 /
  // 10)^2 = 4 gives 100 + 49900 / 5 = 10080. The logit-log at dose 1 has ln 1 = 0 and P3 = 0, so
  // e^0 = 1 gives 100 + 50000 / 2 = 25100.
  const struct {
    const char* what;
    int32_t formula;
    std::array<double, 4> p;
    double dose, signal;
  } cases[] = {
      {"4PL middle: (P1 + P2) / 2", 1, {50000.0, 100.0, 10.0, 1.0}, 10.0, 25050.0},
      {"4PL at dose 0: P1", 10, {50000.0, 100.0, 10.0, 1.0}, 0.0, 50000.0},
      {"4PL at twice the middle, power 2: P2 + (P1 - P2) / 5", 26, {50000.0, 100.0, 10.0, 2.0}, 20.0, 10080.0},
      {"logit-log at dose 1 with P3 0: P1 + P2 / 2", 2, {100.0, 50000.0, 0.0, 1.0}, 1.0, 25100.0},
      {"logit-log: P1 + P2 / (1 + e^-(P3 + P4 ln 4))", 27, {100.0, 50000.0, 1.0, 0.5}, 4.0,
       100.0 + 50000.0 / (1.0 + std::exp(-(1.0 + 0.5 * std::log(4.0))))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(KitCurve::ofFormula(c.formula, c.p).signal(c.dose), c.signal, 1e-9 * c.signal);
  }
}

TEST(KitCurve, Formula3IsTheCurveRelativeToTheZeroCalibrator) {
  constexpr std::array<double, 3> fromP2 = {0.02, 250.0, 1.0};
  const KitCurve curve = KitCurve::relativeToZeroCalibrator(fromP2);
  EXPECT_DOUBLE_EQ(curve.signal(0.0), 1.0);
  // At the middle dose the ratio is P2 + (1 - P2) / 2 = 0.02 + 0.98 / 2 = 0.51; at dose 0 it is 1,
  // the zero calibrator's own count.
  EXPECT_DOUBLE_EQ(curve.signal(250.0), 0.51);
  EXPECT_DOUBLE_EQ(curve.dose(1.0), 0.0);
  // With power 1, dose = 250 (1 - 0.5) / (0.5 - 0.02) = 250 x 0.5 / 0.48, about 260.4.
  EXPECT_NEAR(curve.dose(0.5), 250.0 * 0.5 / 0.48, 1e-9);
}

TEST(KitCurve, FormulasWithoutACurveAndShortParametersAreRefused) {
  constexpr std::array<double, 4> p = {1200.0, 2400000.0, 18.5, 1.12};
  for (int32_t formula : {0, 3, 5, 7, 8, 9, 21, 22}) {
    SCOPED_TRACE(formula);
    EXPECT_FALSE(KitCurve::hasCurve(formula));
    // Formula 3 is among the refused, since its curve is built only through
    // relativeToZeroCalibrator.
    EXPECT_EQ(caughtErrorNumber([&] { KitCurve::ofFormula(formula, p); }), RuntimeError::InvalidProcedureCall);
  }
  for (int32_t formula : {1, 2, 10, 26, 27}) EXPECT_TRUE(KitCurve::hasCurve(formula)) << formula;
  // Three parameters are too few for a four-parameter formula, and two are too few for the
  // zero-calibrator curve, which takes three.
  EXPECT_EQ(caughtErrorNumber([&] { KitCurve::ofFormula(1, std::span(p).first(3)); }), RuntimeError::SubscriptOutOfRange);
  EXPECT_EQ(caughtErrorNumber([&] { KitCurve::relativeToZeroCalibrator(std::span(p).first(2)); }),
            RuntimeError::SubscriptOutOfRange);
}

}  // namespace kit_curve_test
