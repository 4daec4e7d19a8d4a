/*
 * Checks LogisticCurve, which holds a four- or five-parameter logistic curve and maps a dose to
 * its signal and a signal back to its dose. Three factories build it from different published
 * parameterisations. rodbard takes (a, b, c, d) with an optional asymmetry g, logDose takes the
 * asymptotes with a log-scale centre and a scale, and logLogistic takes (b, c, d, e) with the
 * steepness sign reversed for a rising curve. Results are compared with an independent fit of the
 * DNase data from dnasefit.h and with hand-worked signals. The tests also check the error numbers
 * caughtErrorNumber reports when a signal lies off the curve or the parameters describe none.
 */
#include "platform/compute/logisticcurve.h"

#include <gtest/gtest.h>

#include "platform/compute/tests/dnasefit.h"

#include <cmath>
#include <vector>

#include "platform/core/testing/errorcapture.h"

using platform::compute::LogisticCurve;
using platform::testing::caughtErrorNumber;
namespace RuntimeError = platform::RuntimeError;

namespace {

using namespace platform::compute::testing;

// Agreement to five significant digits.
void expectFiveDigits(double actual, double expected) {
  // The tolerance is relative, 5e-6 of the expected value, so an expected 0 would have to match
  // exactly.
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 5e-6) << "expected " << expected;
}

}  // namespace

// The reference doses 1.125601 and 3.240250 belong to signals 0.5 and 1.0, so the two signal
// checks test the other direction against the same numbers.
TEST(LogisticCurve, InverseMatchesAnIndependentFitOfTheDnaseData) {
  const auto curve = LogisticCurve::rodbard(kDnaseA, kDnaseB, kDnaseC, kDnaseD);
  expectFiveDigits(curve.dose(0.5), 1.125601);
  expectFiveDigits(curve.dose(1.0), 3.240250);
  expectFiveDigits(curve.signal(1.125601), 0.5);
  expectFiveDigits(curve.signal(3.240250), 1.0);
}

TEST(LogisticCurve, PublishedParameterisationsDescribeTheSameCurve) {
  // The same DNase fit as R reports it (SSfpl: A, B, xmid = ln c, scal = 1/b) and as drc's LL.4
  // (b negative for a rising curve, c the lower and d the upper asymptote, e the centre).
  const auto rodbard = LogisticCurve::rodbard(kDnaseA, kDnaseB, kDnaseC, kDnaseD);
  const auto logDose = LogisticCurve::logDose(kDnaseA, kDnaseD, std::log(kDnaseC), 1.0 / kDnaseB);
  const auto logLogistic = LogisticCurve::logLogistic(-kDnaseB, kDnaseA, kDnaseD, kDnaseC);
  // All three curves come from one fit, so at each signal their doses must agree to a relative
  // 1e-9.
  for (double signal : {0.05, 0.5, 1.0, 2.0}) {
    EXPECT_NEAR(logDose.dose(signal), rodbard.dose(signal), 1e-9 * rodbard.dose(signal)) << signal;
    EXPECT_NEAR(logLogistic.dose(signal), rodbard.dose(signal), 1e-9 * rodbard.dose(signal)) << signal;
  }
}

// Covers a falling curve (a above d), a rising one given by a negative steepness, and 5PL
// asymmetry below and above 1. Each dose from 0.01 to 400 must come back within a relative 1e-7.
TEST(LogisticCurve, DoseToSignalToDoseRoundTrip) {
  struct Case {
    const char* what;
    LogisticCurve curve;
  };
  const std::vector<Case> cases = {
      {"rising 4PL", LogisticCurve::rodbard(kDnaseA, kDnaseB, kDnaseC, kDnaseD)},
      {"falling 4PL (competitive)", LogisticCurve::rodbard(50000.0, 1.3, 20.0, 800.0)},
      {"rising 4PL, negative steepness", LogisticCurve::logLogistic(-1.2, 300.0, 90000.0, 45.0)},
      {"5PL, asymmetry 0.4", LogisticCurve::rodbard(200.0, 1.1, 30.0, 120000.0, 0.4)},
      {"5PL, asymmetry 2.5", LogisticCurve::rodbard(60000.0, 0.8, 12.0, 500.0, 2.5)},
  };
  for (const Case& c : cases) {
    for (double dose : {0.01, 0.5, 3.0, 25.0, 400.0}) {
      EXPECT_NEAR(c.curve.dose(c.curve.signal(dose)), dose, dose * 1e-7) << c.what << " at " << dose;
    }
  }
}

TEST(LogisticCurve, CentreAndAsymmetry) {
  // At x = c the 4PL lies half-way between its asymptotes; the 5PL at (a - d) / 2^g from d.
  EXPECT_DOUBLE_EQ(LogisticCurve::rodbard(100.0, 1.5, 8.0, 900.0).signal(8.0), 500.0);
  // With g = 2 the centre sits at d + (a - d) / 2^2 = 900 - 800 / 4 = 700.
  EXPECT_DOUBLE_EQ(LogisticCurve::rodbard(100.0, 1.5, 8.0, 900.0, 2.0).signal(8.0), 900.0 - 800.0 / 4.0);
  // At dose 0 rodbard gives a, its zero-dose asymptote. logLogistic with a negative b gives its c,
  // here also 100.
  EXPECT_DOUBLE_EQ(LogisticCurve::rodbard(100.0, 1.5, 8.0, 900.0).signal(0.0), 100.0);
  EXPECT_DOUBLE_EQ(LogisticCurve::logLogistic(-1.5, 100.0, 900.0, 8.0).signal(0.0), 100.0);
}

TEST(LogisticCurve, SignalsAtAndBeyondTheEnds) {
  // Rising runs from a = 100 to d = 1000 and falling the reverse, both with centre 10 and
  // steepness 1, so the centre's signal is (100 + 1000) / 2 = 550.
  const auto rising = LogisticCurve::rodbard(100.0, 1.0, 10.0, 1000.0);
  const auto falling = LogisticCurve::rodbard(1000.0, 1.0, 10.0, 100.0);
  const auto risingNegativeB = LogisticCurve::logLogistic(-1.0, 100.0, 1000.0, 10.0);
  struct Case {
    const char* what;
    // Held by reference: the three curves above outlive every case.
    const LogisticCurve& curve;
    double signal;
    double dose;     // expected when no error
    int32_t number;  // expected error, 0 for none
  };
  // A signal at or past the zero-dose end reads dose 0. A signal equal to the far asymptote raises
  // DivisionByZero, and one past it raises InvalidProcedureCall, for falling curves too.
  const Case cases[] = {
      {"rising: at the zero-dose signal", rising, 100.0, 0.0, 0},
      {"rising: below the zero-dose signal", rising, 40.0, 0.0, 0},
      {"rising: at the top asymptote", rising, 1000.0, 0.0, RuntimeError::DivisionByZero},
      {"rising: beyond the top asymptote", rising, 1200.0, 0.0, RuntimeError::InvalidProcedureCall},
      {"rising: at the centre", rising, 550.0, 10.0, 0},
      {"falling: above the zero-dose signal", falling, 1500.0, 0.0, 0},
      {"falling: below the bottom asymptote", falling, 50.0, 0.0, RuntimeError::InvalidProcedureCall},
      {"negative b: below the zero-dose signal", risingNegativeB, 90.0, 0.0, 0},
      {"negative b: at the top asymptote", risingNegativeB, 1000.0, 0.0, RuntimeError::DivisionByZero},
      {"negative b: at the centre", risingNegativeB, 550.0, 10.0, 0},
  };
  for (const Case& c : cases) {
    // dose is called twice: first to catch the error number, 0 when none is raised, then to check
    // the value.
    EXPECT_EQ(caughtErrorNumber([&] { return c.curve.dose(c.signal); }), c.number) << c.what;
    if (c.number == 0) {
      EXPECT_NEAR(c.curve.dose(c.signal), c.dose, 1e-9) << c.what;
    }
  }
}

TEST(LogisticCurve, ParametersThatDescribeNoCurve) {
  struct Case {
    const char* what;
    LogisticCurve curve;
    int32_t number;
  };
  const std::vector<Case> cases = {
      {"steepness 0", LogisticCurve::rodbard(100.0, 0.0, 10.0, 1000.0), RuntimeError::DivisionByZero},
      {"asymmetry 0", LogisticCurve::rodbard(100.0, 1.0, 10.0, 1000.0, 0.0), RuntimeError::DivisionByZero},
      {"negative asymmetry", LogisticCurve::rodbard(100.0, 1.0, 10.0, 1000.0, -1.0),
       RuntimeError::InvalidProcedureCall},
      {"centre 0", LogisticCurve::rodbard(100.0, 1.0, 0.0, 1000.0), RuntimeError::InvalidProcedureCall},
      {"negative centre", LogisticCurve::rodbard(100.0, 1.0, -5.0, 1000.0), RuntimeError::InvalidProcedureCall},
      {"flat curve", LogisticCurve::rodbard(500.0, 1.0, 10.0, 500.0), RuntimeError::InvalidProcedureCall},
  };
  // These curves are built outside caughtErrorNumber, so rodbard must accept the parameters. The
  // fault surfaces only when dose or signal is called, and both must raise it.
  for (const Case& c : cases) {
    EXPECT_EQ(caughtErrorNumber([&] { return c.curve.dose(300.0); }), c.number) << c.what << " (dose)";
    EXPECT_EQ(caughtErrorNumber([&] { return c.curve.signal(3.0); }), c.number) << c.what << " (signal)";
  }
  // Scale 0 fails at construction, since the steepness is its reciprocal.
  EXPECT_EQ(caughtErrorNumber([] { return LogisticCurve::logDose(0.0, 1.0, 1.0, 0.0); }), RuntimeError::DivisionByZero);
  // A log-scale centre of 1000 puts the centre at e^1000, beyond double range.
  EXPECT_EQ(caughtErrorNumber([] { return LogisticCurve::logDose(0.0, 1.0, 1000.0, 1.0); }), RuntimeError::Overflow);
  // A negative dose is refused even on a curve whose parameters are sound.
  EXPECT_EQ(caughtErrorNumber([] { return LogisticCurve::rodbard(1.0, 1.0, 1.0, 2.0).signal(-1.0); }),
            RuntimeError::InvalidProcedureCall);
}
