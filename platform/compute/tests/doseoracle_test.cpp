// The dose of every formula against values worked out by hand from the curve the kit layer writes the
// adjustors' gold counts on (kits/goldcountcurve.h):
//   formulas 1, 10, 26: y = P2 + (P1 - P2) / (1 + (dose / P3)^P4), so dose = P3 ((P1 - y) / (y - P2))^(1 / P4)
//   formulas 2, 27:     y = P1 + P2 / (1 + e^-(P3 + P4 ln dose)), so dose = e^((-ln(P2 / (y - P1) - 1) - P3) / P4)
//   formula 3:          r = count / adjustor = P2 + (1 - P2) / (1 + (dose / P3)^P4), so dose = P3 ((1 - r) / (r - P2))^(1 / P4)
//   formulas 8, 9, 21, 22: index = count / (P1 adjustor) (8, 21) or its reciprocal (9, 22)
// with y = (count - intercept) / slope. Each gold count below is the kit layer's for the adjustor's dose
// (y + 0.5 rounded down), so a count at an adjustor reads that adjustor's dose within one count's rounding.
#include "platform/compute/dosecalculator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/core/testing/errorcapture.h"

using namespace platform::compute;
using platform::testing::caughtErrorNumber;
namespace RuntimeError = platform::RuntimeError;

namespace dose_oracle {

const DoseCalculator calculator;
constexpr double kNoDose = -1.0;  // an error is expected instead

struct Reading {
  const char* what;
  int32_t count;
  double slope, intercept, dilution;
  double dose;        // by hand
  int32_t error = 0;  // the runtime's error expected instead of a dose
};

// Checks each reading of one curve with a formula's calculation.
void expectDoses(const std::function<double(const Reading&)>& calculate, const std::vector<Reading>& readings) {
  for (const Reading& r : readings) {
    SCOPED_TRACE(r.what);
    double dose = kNoDose;
    const int32_t error = caughtErrorNumber([&] { dose = calculate(r); });
    EXPECT_EQ(error, r.error);
    if (r.error == 0) {
      EXPECT_NEAR(dose, r.dose, std::fabs(r.dose) * 1e-8 + 1e-12);
    }
  }
}

using CurveFormula = double (DoseCalculator::*)(int32_t, std::span<const double>, double, double, double, double) const;
std::function<double(const Reading&)> curveFormula(CurveFormula formula, std::span<const double> params) {
  return [=](const Reading& r) { return (calculator.*formula)(r.count, params, 100.0, r.slope, r.intercept, r.dilution); };
}
using FlaggedFormula = globals::typeDoseResult (DoseCalculator::*)(int32_t, std::span<const double>, double, double,
                                                                   double, double, double, double) const;
std::function<double(const Reading&)> flaggedFormula(FlaggedFormula formula, std::span<const double> params) {
  return [=](const Reading& r) {
    return (calculator.*formula)(r.count, params, 100.0, r.slope, r.intercept, r.dilution, 0.0, 1.0).dDose;
  };
}

// The demo TSH kit (sandwich): adjustors 0.5 and 7 mIU/L, gold counts 42511 and 605467.
constexpr std::array<double, 4> kTSH = {1200.0, 2400000.0, 18.5, 1.12};
const std::vector<Reading> kTSHReadings = {
    {"low adjustor's gold count", 42511, 1.0, 0.0, 1.0, 0.5000020187},
    {"high adjustor's gold count", 605467, 1.0, 0.0, 1.0, 6.999999414},
    {"middle: (P1 + P2) / 2 reads P3", 1200600, 1.0, 0.0, 1.0, 18.5},
    {"adjusted (slope 1.04, intercept 120) and diluted 2", 208120, 1.04, 120.0, 2.0, 2 * 2.162834286},
    {"the dose-0 end P1", 1200, 1.0, 0.0, 1.0, 0.0},
    {"below the dose-0 end", 500, 1.0, 0.0, 1.0, 0.0},
    {"the high-dose end P2", 2400000, 1.0, 0.0, 1.0, kNoDose, RuntimeError::DivisionByZero},
    {"beyond the high-dose end", 2500000, 1.0, 0.0, 1.0, kNoDose, RuntimeError::InvalidProcedureCall},
};

// A competitive four-parameter kit: adjustors 5 and 200, gold counts 780368 and 173639.
constexpr std::array<double, 4> kCompetitive = {900000.0, 3000.0, 40.0, 0.9};
const std::vector<Reading> kCompetitiveReadings = {
    {"low adjustor's gold count", 780368, 1.0, 0.0, 1.0, 5.00002165},
    {"high adjustor's gold count", 173639, 1.0, 0.0, 1.0, 200.0006225},
    {"middle", 451500, 1.0, 0.0, 1.0, 40.0},
    {"the dose-0 end P1", 900000, 1.0, 0.0, 1.0, 0.0},
    {"above the dose-0 end", 950000, 1.0, 0.0, 1.0, 0.0},
    {"the high-dose end P2", 3000, 1.0, 0.0, 1.0, kNoDose, RuntimeError::DivisionByZero},
    {"beyond the high-dose end", 2000, 1.0, 0.0, 1.0, kNoDose, RuntimeError::InvalidProcedureCall},
};

// A sandwich four-parameter kit with a cut-off: adjustors 2 and 30, gold counts 13491 and 115089.
constexpr std::array<double, 4> kQualitative = {200.0, 150000.0, 12.0, 1.3};
const std::vector<Reading> kQualitativeReadings = {
    {"low adjustor's gold count", 13491, 1.0, 0.0, 1.0, 1.999975197},
    {"high adjustor's gold count", 115089, 1.0, 0.0, 1.0, 29.9996891},
    {"middle", 75100, 1.0, 0.0, 1.0, 12.0},
    {"the dose-0 end P1", 200, 1.0, 0.0, 1.0, 0.0},
    {"the high-dose end P2", 150000, 1.0, 0.0, 1.0, kNoDose, RuntimeError::DivisionByZero},
};

// The demo FT4 kit (competitive logit-log): adjustors 7 and 80 pmol/L, gold counts 1157081 and 238057;
// its controls' levels 8 and 40 under the demo adjustment (slope 0.96, intercept -800).
constexpr std::array<double, 4> kFT4 = {1800000.0, -1775000.0, -2.609, 1.05};
const std::vector<Reading> kFT4Readings = {
    {"low adjustor's gold count", 1157081, 1.0, 0.0, 1.0, 7.000001845},
    {"high adjustor's gold count", 238057, 1.0, 0.0, 1.0, 79.99985799},
    {"middle: P1 + P2 / 2 reads e^(-P3 / P4)", 912500, 1.0, 0.0, 1.0, 11.99826319},
    {"level 1's count under the demo adjustment", 1053812, 0.96, -800.0, 1.0, 7.999999911},
    {"level 2's count under the demo adjustment", 398473, 0.96, -800.0, 1.0, 39.99997836},
    {"the dose-0 end P1", 1800000, 1.0, 0.0, 1.0, 0.0},
    {"the high-dose end P1 + P2", 25000, 1.0, 0.0, 1.0, kNoDose, RuntimeError::DivisionByZero},
    {"beyond the high-dose end", 20000, 1.0, 0.0, 1.0, kNoDose, RuntimeError::InvalidProcedureCall},
};

// A sandwich logit-log kit: adjustors 1 and 20, gold counts 11228 and 75317.
constexpr std::array<double, 4> kRisingLogitLog = {500.0, 90000.0, -2.0, 1.2};
const std::vector<Reading> kRisingLogitLogReadings = {
    {"low adjustor's gold count", 11228, 1.0, 0.0, 1.0, 0.999976808},
    {"high adjustor's gold count", 75317, 1.0, 0.0, 1.0, 19.99983371},
    {"middle", 45500, 1.0, 0.0, 1.0, 5.29449005},
    {"the dose-0 end P1", 500, 1.0, 0.0, 1.0, 0.0},
    {"the high-dose end P1 + P2", 90500, 1.0, 0.0, 1.0, kNoDose, RuntimeError::DivisionByZero},
};

TEST(DoseOracle, FourParameterFormulas1And10ReadTheKitCurve) {
  for (const auto formula : {&DoseCalculator::Formula1, &DoseCalculator::Formula10}) {
    expectDoses(curveFormula(formula, kTSH), kTSHReadings);
    expectDoses(curveFormula(formula, kCompetitive), kCompetitiveReadings);
  }
}

TEST(DoseOracle, Formula26ReadsTheKitCurve) {
  expectDoses(flaggedFormula(&DoseCalculator::Formula26, kQualitative), kQualitativeReadings);
  expectDoses(flaggedFormula(&DoseCalculator::Formula26, kTSH), kTSHReadings);
}

TEST(DoseOracle, LogitLogFormulas2And27ReadTheKitCurve) {
  expectDoses(curveFormula(&DoseCalculator::Formula2, kFT4), kFT4Readings);
  expectDoses(curveFormula(&DoseCalculator::Formula2, kRisingLogitLog), kRisingLogitLogReadings);
  expectDoses(flaggedFormula(&DoseCalculator::Formula27, kFT4), kFT4Readings);
  expectDoses(flaggedFormula(&DoseCalculator::Formula27, kRisingLogitLog), kRisingLogitLogReadings);
}

TEST(DoseOracle, Formula3ReadsCountsAgainstTheZeroCalibrator) {
  // The demo CORT kit from P2: 2 % of the zero calibrator's count left at high doses, middle 250 nmol/L,
  // power 1; the zero calibrator measured at 262500.
  constexpr std::array<double, 3> kCortisolFromP2 = {0.02, 250.0, 1.0};
  constexpr double kZeroCalibrator = 262500.0;
  expectDoses([&](const Reading& r) { return calculator.Formula3(r.count, kCortisolFromP2, kZeroCalibrator); },
              {
                  {"the zero calibrator's own count", 262500, 1, 0, 1, 0.0},
                  {"above it", 280000, 1, 0, 1, 0.0},
                  {"half of it", 131250, 1, 0, 1, 250.0 * 0.5 / 0.48},
                  {"middle: r = (1 + P2) / 2 reads P3", 133875, 1, 0, 1, 250.0},
                  {"a fifth of it", 52500, 1, 0, 1, 250.0 * 0.8 / 0.18},
                  {"a tenth of it", 26250, 1, 0, 1, 250.0 * 0.9 / 0.08},
                  {"the high-dose end P2", 5250, 1, 0, 1, kNoDose, RuntimeError::DivisionByZero},
                  {"beyond the high-dose end", 5000, 1, 0, 1, kNoDose, RuntimeError::InvalidProcedureCall},
              });
}

TEST(DoseOracle, IndexFormulasReadTheCountAgainstTheCutoff) {
  // Cut-off 0.5 x the adjustor count 40000 = 20000 counts; grey zone 0.9 to 1.1.
  constexpr std::array<double, 3> kIndex = {0.5, 0.9, 1.1};
  constexpr double kAdjustor = 40000.0;
  const struct {
    const char* what;
    int32_t count;
    double rising, falling;  // the index of formulas 8 and 21, and of 9 and 22
    int32_t risingFlag, fallingFlag;
  } cases[] = {
      {"at the adjustor's count", 40000, 2.0, 0.5, globals::RESULT_FLAG_POSITIVE, globals::RESULT_FLAG_NEGATIVE},
      {"at the cut-off", 20000, 1.0, 1.0, globals::RESULT_FLAG_INDETERMINATE, globals::RESULT_FLAG_INDETERMINATE},
      {"at the grey zone's high end", 22000, 1.1, 20000.0 / 22000.0, globals::RESULT_FLAG_POSITIVE,
       globals::RESULT_FLAG_INDETERMINATE},
      {"a quarter of the cut-off", 5000, 0.25, 4.0, globals::RESULT_FLAG_NEGATIVE, globals::RESULT_FLAG_POSITIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const globals::typeDoseResult f21 = calculator.Formula21(c.count, kIndex, kAdjustor);
    const globals::typeDoseResult f22 = calculator.Formula22(c.count, kIndex, kAdjustor);
    EXPECT_NEAR(f21.dDose, c.rising, 1e-12);
    EXPECT_NEAR(f22.dDose, c.falling, 1e-12);
    EXPECT_EQ(f21.lFlag, c.risingFlag);
    EXPECT_EQ(f22.lFlag, c.fallingFlag);
    EXPECT_EQ(calculator.Formula8(c.count, kIndex, kAdjustor), c.risingFlag);
    EXPECT_EQ(calculator.Formula9(c.count, kIndex, kAdjustor), c.fallingFlag);
  }
}

}  // namespace dose_oracle
