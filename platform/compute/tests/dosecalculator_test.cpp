/*
 * Checks DoseCalculator's formulas through closures that runCases executes and judges. Each
 * closure either raises an expected runtime number or returns a dose and flag. Quantitative
 * formulas are checked against an independent DNase fit and against plain curves whose doses work
 * out by hand. The cut-off formulas are checked by flags around a grey zone. Two end-to-end tests
 * take a dose to an instrument count and back, one of them through the two-point adjustment of
 * ReplicateStatistics.
 */
#include "platform/compute/dosecalculator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/compute/kitcurve.h"
#include "platform/compute/replicatestatistics.h"
#include "platform/compute/tests/dnasefit.h"
#include "platform/core/testing/errorcapture.h"

using namespace platform::compute;
using globals::typeDoseResult;
using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;
namespace RuntimeError = platform::RuntimeError;

namespace {

// kNone is what caughtErrorNumber gives when nothing is raised; runCases uses it to tell returning
// cases from raising ones.
constexpr int32_t kNone = 0;
constexpr int32_t kDivision = RuntimeError::DivisionByZero;
constexpr int32_t kOverflow = RuntimeError::Overflow;
constexpr int32_t kInvalid = RuntimeError::InvalidProcedureCall;
// Too few parameters are expected to raise this subscript error.
constexpr int32_t kSubscript = RuntimeError::SubscriptOutOfRange;
// The flags are compared against lFlag; they are never raised.
constexpr int32_t kNegative = globals::RESULT_FLAG_NEGATIVE;
constexpr int32_t kPositive = globals::RESULT_FLAG_POSITIVE;
constexpr int32_t kIndeterminate = globals::RESULT_FLAG_INDETERMINATE;

// The DNase fit (signal at dose 0 a, at high doses d, middle c, power b) as the kit's curves hold it:
// four-parameter logistic P1..P4 = a, d, c, b; logit-log y = P1 + P2 / (1 + e^-(P3 + P4 ln x)) with
// P1 = a, P2 = d - a, P3 = -b ln c, P4 = b.
using namespace platform::compute::testing;
constexpr std::array<double, 4> kDnaseKit = {kDnaseA, kDnaseD, kDnaseC, kDnaseB};
// With P3 = -b ln c the logit P3 + P4 ln x equals b ln(x / c), so this logit-log curve is the same
// curve as kDnaseKit and must give the same doses.
const std::array<double, 4> kDnaseLogitLog = {kDnaseA, kDnaseD - kDnaseA, -kDnaseB * std::log(kDnaseC), kDnaseB};

// A rising curve from 100 to 1000 with its middle at dose 10, read with slope 1 and intercept 0.
constexpr std::array<double, 4> kPlainKit = {100.0, 1000.0, 10.0, 1.0};
// Logit-log from 0 to 1000 with its middle at e^2: y = 1000 / (1 + e^2 / x).
constexpr std::array<double, 4> kPlainLogitLog = {0.0, 1000.0, -2.0, 1.0};
// From P2: nothing left at high doses, middle 10, power 1: count / adjustor = 1 / (1 + x / 10).
constexpr std::array<double, 3> kRatioCurve = {0.0, 10.0, 1.0};
// Cut-off factor 0.5, grey zone 0.9 to 1.1.
constexpr std::array<double, 4> kIndexParams = {0.5, 0.9, 1.1, 0.0};

// error is the expected runtime number, or kNone for a case that must return. For a raising case
// expected is left as {} and never read.
struct Case {
  const char* what;
  std::function<typeDoseResult()> run;
  typeDoseResult expected;  // compared when no error is expected
  int32_t error;
};

// Formulas 8 and 9 return only a flag; flagOnly puts kNoValue in the dose slot so the dose
// comparison still matches.
typeDoseResult doseOnly(double dose) { return {dose, globals::RESULT_FLAG_NONE}; }
typeDoseResult flagOnly(int32_t flag) { return {globals::kNoValue, flag}; }

// Each closure runs twice, once to learn the error and once for the value, so a closure must give
// the same result on every run.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const int32_t raised = caughtErrorNumber(c.run);
    EXPECT_EQ(raised, c.error) << c.what;
    // An error mismatch has already been reported; values are compared only when both sides agree
    // that nothing is raised.
    if (raised != kNone || c.error != kNone) continue;
    const typeDoseResult actual = c.run();
    // The tolerance is 5 parts per million of the expected dose, because the DNase doses are given
    // to seven figures. The 1e-12 keeps the band above zero when the expected dose is 0.
    EXPECT_NEAR(actual.dDose, c.expected.dDose, std::fabs(c.expected.dDose) * 5e-6 + 1e-12) << c.what;
    EXPECT_EQ(actual.lFlag, c.expected.lFlag) << c.what;
  }
}

// One const calculator is shared by every case and test, so every formula is called on a const
// object.
const DoseCalculator calculator;

// The quantitative formulas share their argument shape: count, parameters, assay maximum, slope,
// intercept, total dilution.
using CurveFormula = double (DoseCalculator::*)(int32_t, std::span<const double>, double, double, double, double) const;

// The closure holds the span, not the values. Arrays built inline in a case list live until the
// runCases call that uses them returns.
std::function<typeDoseResult()> curve(CurveFormula formula, int32_t count, std::span<const double> params, double slope,
                                      double intercept, double dilution) {
  // The assay maximum is fixed at 100; no case depends on it.
  return [=] { return doseOnly((calculator.*formula)(count, params, 100.0, slope, intercept, dilution)); };
}

// These overloads let withAdjustor accept formulas that return a dose (3), a flag (8, 9) or a
// whole record (21, 22), and hand runCases one type.
typeDoseResult asRecord(double dose) { return doseOnly(dose); }
typeDoseResult asRecord(int32_t flag) { return flagOnly(flag); }
typeDoseResult asRecord(const typeDoseResult& record) { return record; }

// Formulas 3, 8, 9, 21 and 22 take the count, the parameters and the adjustor count.
template <typename Result>
std::function<typeDoseResult()> withAdjustor(Result (DoseCalculator::*formula)(int32_t, std::span<const double>, double)
                                                 const,
                                             int32_t count, std::span<const double> params, double adjustor) {
  return [=] { return asRecord((calculator.*formula)(count, params, adjustor)); };
}

}  // namespace

TEST(DoseCalculator, Formula1FourParameterLogistic) {
  const auto f = &DoseCalculator::Formula1;
  // (count - intercept) / slope is the signal on the DNase scale: 500 / 1000 = 0.5, and 550 less
  // intercept 50 is the same 0.5. Dilution 4 gives 4 * 1.125601 = 4.502404. With kPlainKit, count
  // 991 solves 1 + x / 10 = 900 / 9 = 100, so the dose is 990, returned unclipped. A zero or
  // negative dilution is expected as 5, not as dose 0.
  runCases({
      {"DNase: signal 0.5", curve(f, 500, kDnaseKit, 1000.0, 0.0, 1.0), doseOnly(1.125601), kNone},
      {"DNase: signal 1.0", curve(f, 1000, kDnaseKit, 1000.0, 0.0, 1.0), doseOnly(3.240250), kNone},
      {"intercept taken off first", curve(f, 550, kDnaseKit, 1000.0, 50.0, 1.0), doseOnly(1.125601), kNone},
      {"total dilution multiplies", curve(f, 500, kDnaseKit, 1000.0, 0.0, 4.0), doseOnly(4.502404), kNone},
      {"centre", curve(f, 550, kPlainKit, 1.0, 0.0, 1.0), doseOnly(10.0), kNone},
      {"doses above the assay maximum are not clipped", curve(f, 991, kPlainKit, 1.0, 0.0, 1.0), doseOnly(990.0),
       kNone},
      {"at the zero-dose signal", curve(f, 100, kPlainKit, 1.0, 0.0, 1.0), doseOnly(0.0), kNone},
      {"below the zero-dose signal", curve(f, 20, kPlainKit, 1.0, 0.0, 1.0), doseOnly(0.0), kNone},
      {"at the high-dose end P2", curve(f, 1000, kPlainKit, 1.0, 0.0, 1.0), {}, kDivision},
      {"beyond the high-dose end", curve(f, 1500, kPlainKit, 1.0, 0.0, 1.0), {}, kInvalid},
      {"slope 0", curve(f, 550, kPlainKit, 0.0, 0.0, 1.0), {}, kDivision},
      {"dose overflows with the dilution", curve(f, 550, kPlainKit, 1.0, 0.0, 1e308), {}, kOverflow},
      {"total dilution 0", curve(f, 550, kPlainKit, 1.0, 0.0, 0.0), {}, kInvalid},
      {"negative total dilution", curve(f, 550, kPlainKit, 1.0, 0.0, -2.0), {}, kInvalid},
      {"power 0", curve(f, 550, std::array{100.0, 1000.0, 10.0, 0.0}, 1.0, 0.0, 1.0), {}, kDivision},
      {"three parameters only", curve(f, 550, std::span(kPlainKit).first(3), 1.0, 0.0, 1.0), {}, kSubscript},
  });
}

TEST(DoseCalculator, Formula2LogitLog) {
  const auto f = &DoseCalculator::Formula2;
  // For kPlainLogitLog, e^-(-2 + ln x) = e^2 / x, so count 500 needs e^2 / x = 1 and gives dose
  // e^2, about 7.389. P4 of 0 divides -P3 by 0 (11), and P3 = -800 makes e^800, beyond the double
  // range (6).
  runCases({
      {"DNase: signal 0.5", curve(f, 500, kDnaseLogitLog, 1000.0, 0.0, 1.0), doseOnly(1.125601), kNone},
      {"DNase: signal 1.0", curve(f, 1000, kDnaseLogitLog, 1000.0, 0.0, 1.0), doseOnly(3.240250), kNone},
      {"at the dose-0 signal P1", curve(f, 0, kPlainLogitLog, 1.0, 0.0, 1.0), doseOnly(0.0), kNone},
      {"middle is e^(-P3 / P4)", curve(f, 500, kPlainLogitLog, 1.0, 0.0, 1.0), doseOnly(std::exp(2.0)), kNone},
      {"beyond P1 + P2", curve(f, 1200, kPlainLogitLog, 1.0, 0.0, 1.0), {}, kInvalid},
      {"P4 0", curve(f, 500, std::array{0.0, 1000.0, -2.0, 0.0}, 1.0, 0.0, 1.0), {}, kDivision},
      {"P3 too large for e^(-P3 / P4)", curve(f, 500, std::array{0.0, 1000.0, -800.0, 1.0}, 1.0, 0.0, 1.0), {},
       kOverflow},
      {"slope 0", curve(f, 500, kDnaseLogitLog, 0.0, 0.0, 1.0), {}, kDivision},
      {"dose overflows with the dilution", curve(f, 1000, kDnaseLogitLog, 1000.0, 0.0, 1e308), {}, kOverflow},
  });
}

TEST(DoseCalculator, Formula10FourParameterLogistic) {
  const auto f = &DoseCalculator::Formula10;
  // The same four-parameter logistic as formula 1 on the same parameters, so the DNase doses
  // match. A P3 of 0 is expected as an invalid call (5), not as a division by zero.
  runCases({
      {"DNase: signal 0.5", curve(f, 500, kDnaseKit, 1000.0, 0.0, 1.0), doseOnly(1.125601), kNone},
      {"DNase: signal 1.0", curve(f, 1000, kDnaseKit, 1000.0, 0.0, 1.0), doseOnly(3.240250), kNone},
      {"below P1, the dose-0 signal", curve(f, 90, kPlainKit, 1.0, 0.0, 1.0), doseOnly(0.0), kNone},
      {"middle P3", curve(f, 550, kPlainKit, 1.0, 0.0, 1.0), doseOnly(10.0), kNone},
      {"at P2", curve(f, 1000, kPlainKit, 1.0, 0.0, 1.0), {}, kDivision},
      {"middle P3 of 0", curve(f, 550, std::array{100.0, 1000.0, 0.0, 1.0}, 1.0, 0.0, 1.0), {}, kInvalid},
      {"P4 0", curve(f, 550, std::array{100.0, 1000.0, 10.0, 0.0}, 1.0, 0.0, 1.0), {}, kDivision},
      {"dose overflows with the dilution", curve(f, 550, kPlainKit, 1.0, 0.0, 1e308), {}, kOverflow},
  });
}

TEST(DoseCalculator, Formula3RatioToAdjustor) {
  const auto f3 = &DoseCalculator::Formula3;
  // The ratio count / adjustor is read on 1 / (1 + x / 10). 250 / 500 = 0.5 gives x = 10. 125 /
  // 500 = 0.25 gives 1 + x / 10 = 4, so x = 30. A ratio of 1 or more lies at or beyond the
  // zero-dose end and gives 0. With P2 = 0.1 the curve never falls below 0.1, so 25 / 500 = 0.05
  // is beyond it (5). The subnormal adjustor 1e-320 makes 500 / 1e-320 overflow.
  runCases({
      {"middle: count / adjustor = (1 + P2) / 2", withAdjustor(f3, 250, kRatioCurve, 500.0), doseOnly(10.0), kNone},
      {"at the adjustor's count", withAdjustor(f3, 500, kRatioCurve, 500.0), doseOnly(0.0), kNone},
      {"above the adjustor's count", withAdjustor(f3, 600, kRatioCurve, 500.0), doseOnly(0.0), kNone},
      {"a quarter of the adjustor's count: dose 3 P3", withAdjustor(f3, 125, kRatioCurve, 500.0), doseOnly(30.0), kNone},
      {"count 0 at P2 of 0, the high-dose end", withAdjustor(f3, 0, kRatioCurve, 500.0), {}, kDivision},
      {"beyond the high-dose end P2", withAdjustor(f3, 25, std::array{0.1, 10.0, 1.0}, 500.0), {}, kInvalid},
      {"adjustor count 0", withAdjustor(f3, 500, kRatioCurve, 0.0), {}, kDivision},
      {"negative adjustor count", withAdjustor(f3, 500, kRatioCurve, -500.0), {}, kInvalid},
      {"adjustor count so small the ratio overflows", withAdjustor(f3, 500, kRatioCurve, 1e-320), {}, kOverflow},
      {"two parameters only", withAdjustor(f3, 500, std::span(kRatioCurve).first(2), 500.0), {}, kSubscript},
  });
}

TEST(DoseCalculator, CutoffIndexFormulas8And21RisingSignal) {
  const auto f8 = &DoseCalculator::Formula8;
  const auto f21 = &DoseCalculator::Formula21;
  // Cut-off = 0.5 * 2000 = 1000 counts.
  runCases({
      {"8: below the grey zone", withAdjustor(f8, 800, kIndexParams, 2000.0), flagOnly(kNegative), kNone},
      {"8: count 0", withAdjustor(f8, 0, kIndexParams, 2000.0), flagOnly(kNegative), kNone},
      {"8: at the grey zone's low end", withAdjustor(f8, 900, kIndexParams, 2000.0), flagOnly(kIndeterminate), kNone},
      {"8: inside the grey zone", withAdjustor(f8, 1099, kIndexParams, 2000.0), flagOnly(kIndeterminate), kNone},
      {"8: at the grey zone's high end", withAdjustor(f8, 1100, kIndexParams, 2000.0), flagOnly(kPositive), kNone},
      {"8: single cut-off", withAdjustor(f8, 1000, std::array{0.5, 1.0, 1.0}, 2000.0), flagOnly(kPositive), kNone},
      {"8: adjustor count 0", withAdjustor(f8, 800, kIndexParams, 0.0), {}, kDivision},
      {"8: cut-off factor 0", withAdjustor(f8, 800, std::array{0.0, 0.9, 1.1}, 2000.0), {}, kDivision},
      {"8: negative cut-off factor", withAdjustor(f8, 800, std::array{-0.5, 0.9, 1.1}, 2000.0), {}, kInvalid},
      {"8: grey zone from 0", withAdjustor(f8, 800, std::array{0.5, 0.0, 1.1}, 2000.0), {}, kInvalid},
      {"8: grey zone upside down", withAdjustor(f8, 800, std::array{0.5, 1.1, 0.9}, 2000.0), {}, kInvalid},
      {"8: negative count", withAdjustor(f8, -5, kIndexParams, 2000.0), {}, kInvalid},
      {"8: index overflows", withAdjustor(f8, 1000, kIndexParams, 1e-320), {}, kOverflow},
      {"8: two parameters only", withAdjustor(f8, 800, std::span(kIndexParams).first(2), 2000.0), {}, kSubscript},
      {"21: index and flag", withAdjustor(f21, 1250, kIndexParams, 2000.0), {1.25, kPositive}, kNone},
      {"21: grey zone", withAdjustor(f21, 1000, kIndexParams, 2000.0), {1.0, kIndeterminate}, kNone},
      {"21: adjustor count 0", withAdjustor(f21, 1250, kIndexParams, 0.0), {}, kDivision},
      {"21: grey zone upside down", withAdjustor(f21, 1250, std::array{0.5, 1.1, 0.9}, 2000.0), {}, kInvalid},
  });
}

TEST(DoseCalculator, CutoffIndexFormulas9And22FallingSignal) {
  const auto f9 = &DoseCalculator::Formula9;
  const auto f22 = &DoseCalculator::Formula22;
  // Cut-off = 1000 counts; less light means more analyte.
  runCases({
      {"9: much light, negative", withAdjustor(f9, 1250, kIndexParams, 2000.0), flagOnly(kNegative), kNone},
      {"9: at the cut-off, grey zone", withAdjustor(f9, 1000, kIndexParams, 2000.0), flagOnly(kIndeterminate), kNone},
      {"9: little light, positive", withAdjustor(f9, 500, kIndexParams, 2000.0), flagOnly(kPositive), kNone},
      {"9: count 0", withAdjustor(f9, 0, kIndexParams, 2000.0), {}, kDivision},
      {"9: adjustor count 0", withAdjustor(f9, 500, kIndexParams, 0.0), {}, kDivision},
      {"9: grey zone from 0", withAdjustor(f9, 500, std::array{0.5, 0.0, 1.1}, 2000.0), {}, kInvalid},
      {"9: cut-off overflows", withAdjustor(f9, 500, std::array{1e300, 0.9, 1.1}, 1e300), {}, kOverflow},
      {"22: index and flag", withAdjustor(f22, 1250, kIndexParams, 2000.0), {0.8, kNegative}, kNone},
      {"22: positive", withAdjustor(f22, 400, kIndexParams, 2000.0), {2.5, kPositive}, kNone},
      {"22: count 0", withAdjustor(f22, 0, kIndexParams, 2000.0), {}, kDivision},
      {"22: negative count", withAdjustor(f22, -1, kIndexParams, 2000.0), {}, kInvalid},
  });
}

TEST(DoseCalculator, Formulas26And27KitCurveWithCutoff) {
  using FlaggedFormula = typeDoseResult (DoseCalculator::*)(int32_t, std::span<const double>, double, double, double,
                                                            double, double, double) const;
  // flagged fixes slope 1, intercept 0 and assay maximum 100. It leaves open the count, the
  // parameters, the dilution and the two trailing parameters p5 and p6.
  auto flagged = [](FlaggedFormula formula, int32_t count, std::span<const double> params, double dilution, double p5,
                    double p6) {
    return [=] { return (calculator.*formula)(count, params, 100.0, 1.0, 0.0, dilution, p5, p6); };
  };
  const auto f26 = &DoseCalculator::Formula26;
  const auto f27 = &DoseCalculator::Formula27;
  const double e2 = std::exp(2.0);
  // p6 acts as a cut-off dose: a dose at or above it is positive and one below it negative,
  // whatever p5 holds. Dilution 2 doubles dose 10 to 20, which meets cut-off 15. Count 0 under the
  // logit-log gives dose 0, negative against cut-off 8. A cut-off of 0 raises 11, a negative one
  // 5.
  runCases({
      {"26: dose at the cut-off is positive", flagged(f26, 550, kPlainKit, 1.0, 2.0, 10.0), {10.0, kPositive}, kNone},
      {"26: dose below the cut-off is negative", flagged(f26, 550, kPlainKit, 1.0, 2.0, 10.5), {10.0, kNegative}, kNone},
      {"26: the diluted dose meets the cut-off", flagged(f26, 550, kPlainKit, 2.0, 2.0, 15.0), {20.0, kPositive}, kNone},
      {"26: P5 is not read", flagged(f26, 550, kPlainKit, 1.0, 0.0, 50.0), {10.0, kNegative}, kNone},
      {"26: nor a negative P5", flagged(f26, 550, kPlainKit, 1.0, -2.0, 10.0), {10.0, kPositive}, kNone},
      {"26: cut-off 0", flagged(f26, 550, kPlainKit, 1.0, 2.0, 0.0), {}, kDivision},
      {"26: negative cut-off", flagged(f26, 550, kPlainKit, 1.0, 2.0, -8.0), {}, kInvalid},
      {"26: beyond the high-dose end", flagged(f26, 1500, kPlainKit, 1.0, 2.0, 8.0), {}, kInvalid},
      {"26: dose overflows with the dilution", flagged(f26, 550, kPlainKit, 1e308, 2.0, 8.0), {}, kOverflow},
      {"27: the logit-log at its middle", flagged(f27, 500, kPlainLogitLog, 1.0, 2.0, 7.0), {e2, kPositive}, kNone},
      {"27: below the cut-off", flagged(f27, 500, kPlainLogitLog, 1.0, 2.0, 8.0), {e2, kNegative}, kNone},
      {"27: at the dose-0 signal", flagged(f27, 0, kPlainLogitLog, 1.0, 2.0, 8.0), {0.0, kNegative}, kNone},
      {"27: P5 is not read", flagged(f27, 500, kPlainLogitLog, 1.0, 0.0, 7.0), {e2, kPositive}, kNone},
      {"27: cut-off 0", flagged(f27, 500, kPlainLogitLog, 1.0, 2.0, 0.0), {}, kDivision},
      {"27: total dilution 0", flagged(f27, 500, kPlainLogitLog, 0.0, 2.0, 8.0), {}, kInvalid},
  });
}

TEST(DoseCalculator, DoseToCountToDoseRoundTrip) {
  // A dose is turned into the count an instrument with slope 80000 and intercept 1200 would read;
  // the count is whole, so the dose comes back within the rounding of one count.
  const auto master = KitCurve::ofFormula(1, kDnaseKit);
  for (double dose : {0.05, 0.4, 1.0, 3.0, 8.0, 12.0}) {
    // Signal times slope plus intercept is the count this instrument would read; nearbyint makes
    // it whole, as a real count is.
    const double count = std::nearbyint(80000.0 * master.signal(dose) + 1200.0);
    const double back = calculator.Formula1(static_cast<int32_t>(count), kDnaseKit, 12.5, 80000.0, 1200.0, 1.0);
    // oneCount is the dose change that one more count causes near this dose. The tolerance
    // therefore follows the curve's local steepness: wide where the curve is flat, narrow where it
    // is steep.
    const double oneCount = master.dose(master.signal(dose) + 1.0 / 80000.0) - dose;
    EXPECT_NEAR(back, dose, std::fabs(oneCount)) << dose;
  }
}

TEST(DoseCalculator, TwoPointAdjustmentRecoversTheMasterCurveDose) {
  // The kit's master counts (gold counts) of its two adjustors are 2000 and 20000; this instrument
  // reads every master count m as 1.1 m + 150. The adjustment found from the adjustors' means puts
  // a sample's count back on the master curve.
  const std::array<double, 4> params = {500.0, 60000.0, 15.0, 1.2};
  const auto master = KitCurve::ofFormula(1, params);
  const ReplicateStatistics statistics;
  // The means are 1.1 * 2000 + 150 = 2350 and 1.1 * 20000 + 150 = 22150, so slope = 19800 / 18000
  // = 1.1 and intercept = 2350 - 1.1 * 2000 = 150.
  const double slope = statistics.CalculateSlope(2000.0, 20000.0, 1.1 * 2000.0 + 150.0, 1.1 * 20000.0 + 150.0);
  const double intercept = statistics.CalculateIntercept(slope, 2000.0, 1.1 * 2000.0 + 150.0);
  EXPECT_NEAR(slope, 1.1, 1e-12);
  EXPECT_NEAR(intercept, 150.0, 1e-9);

  const double dose = 15.0;  // master count 30250, the centre of the curve
  // 1.1 * 30250 + 150 = 33425 counts.
  const auto measured = static_cast<int32_t>(std::nearbyint(1.1 * master.signal(dose) + 150.0));
  // Undoing the adjustment gives (33425 - 150) / 1.1 = 30250, the centre, so the dose comes back
  // as P3 = 15. The tolerance covers floating-point rounding.
  EXPECT_NEAR(calculator.Formula1(measured, params, 200.0, slope, intercept, 1.0), dose, 1e-3);
  // Read without the adjustment the same count gives another dose: the adjustment matters.
  EXPECT_GT(std::fabs(calculator.Formula1(measured, params, 200.0, 1.0, 0.0, 1.0) - dose), 1.0);
}

TEST(DoseCalculator, ErrorsNameTheFormula) {
  const platform::Error error =
      expectedError([] { calculator.Formula26(550, kPlainKit, 100.0, 0.0, 0.0, 1.0, 2.0, 8.0); });
  EXPECT_EQ(error.number(), kDivision);
  EXPECT_EQ(error.source(), "|DoseCalculator::Formula26");
}
