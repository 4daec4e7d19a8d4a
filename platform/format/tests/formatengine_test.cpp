/*
 * Checks the result formatting engine against table-driven cases, and also the factory and the
 * reset and rerun behaviour of the data object. Each Case pairs a rule label with a setter that
 * fills a FormatEngineData, and with the outputs expected after Run: the not-reportable mark, the
 * info code, both text parts and the ordered flag list. runCases drives one engine over one data
 * object and calls Reset before each setter, so every case also checks that Reset clears what the
 * previous case set. The helpers build setters in layers, and later setters override earlier ones.
 */
#include "platform/format/formatengine.h"

#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/format/formatenginefactory.h"

using namespace platform::format;

namespace {

// Short names for the shared sample types and the no-flag value, so each case in the tables fits
// on one line.
constexpr int32_t kPatient = globals::SAMPLE_PATIENT;
constexpr int32_t kControl = globals::SAMPLE_CONTROL;
constexpr int32_t kAdjustor = globals::SAMPLE_ADJUSTOR;
constexpr int32_t kVerifier = globals::SAMPLE_VERIFIER;
constexpr int32_t kNoFlag = globals::RESULT_FLAG_NONE;

// A patient TSH-like result: formula 1, three digits, measuring range 0.01 to 100, normal 0.4 to 4.
void setPatient(FormatEngineData& data, double value) {
  // Every setter built by the helpers below starts here, so a case states only how it differs from
  // this patient.
  data.ResultType(kPatient);
  data.ResultValue(value);
  data.FormulaNumber(1);
  data.SigDigits(3);
  data.AssayMin(0.01);
  data.AssayMax(100.0);
  data.NormalRangeLow(0.4);
  data.NormalRangeHigh(4.0);
}

// The outputs one Run should leave. flags is compared as a whole vector, so both the order and any
// repeated code matter.
struct Expected {
  bool notReportable = false;
  int32_t info = 0;
  QString part1;
  QString part2;
  std::vector<int32_t> flags;
};

// A result that is not reportable shows nothing and carries no flags.
const Expected kNotReportable{true, 0, {}, {}, {}};

// rule is only a label that SCOPED_TRACE shows on failure; set receives a freshly reset record.
struct Case {
  const char* rule;
  std::function<void(FormatEngineData&)> set;
  Expected expected;
};

void runCases(const std::vector<Case>& cases) {
  // A single const engine serves every case, so the cases rely on Run taking all its input from
  // the data object.
  const FormatEngine engine;
  FormatEngineData data;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Without this Reset, a setting from an earlier case, such as a dilution or a temperature
    // fault, would carry into the next one.
    data.Reset();
    c.set(data);
    engine.Run(data);
    EXPECT_EQ(data.NotReportable(), c.expected.notReportable);
    EXPECT_EQ(data.InfoCode(), c.expected.info);
    EXPECT_EQ(data.TextPart1().toStdString(), c.expected.part1.toStdString());
    EXPECT_EQ(data.TextPart2().toStdString(), c.expected.part2.toStdString());
    EXPECT_EQ(data.FlagCodes(), c.expected.flags);
  }
}

// Returns a setter that applies the standard patient with the given value and then the optional
// extra setter, so the extra one overrides any default it touches.
auto patient(double value, std::function<void(FormatEngineData&)> more = {}) {
  return [value, more](FormatEngineData& data) {
    setPatient(data, value);
    if (more) more(data);
  };
}

// Formula and stored result flag are applied after the patient defaults and before the extra
// setter, which can still change either.
auto withFormula(int32_t formula, double value, int32_t flag, std::function<void(FormatEngineData&)> more = {}) {
  return patient(value, [formula, flag, more](FormatEngineData& data) {
    data.FormulaNumber(formula);
    data.ResultFlag(flag);
    if (more) more(data);
  });
}

}  // namespace

// Cases marked "does not apply" sit just outside a rule and expect the plain numeric outcome.
// Not-reportable cases expect no info code, text or flags even when a fault is set. Rule 2 cases
// expect ERR ahead of any flag the formula keeps, so formula 8 with stored flag 1 gives ERR then
// POS.
TEST(FormatEngine, OutcomeRulesCaseByCase) {
  using namespace FlagCode;
  // Worked numbers: 0.005 lies below the 0.01 assay minimum, so the case expects "<" with the
  // limit written to three significant digits as 0.0100, plus LOW and REVLOW. At dilution 10 the
  // maximum widens from 100 to 1000, so 1200 gives ">" and "1000". 850 prints as it is, with HI
  // only, because it is above the normal high of 4. A reporting factor of 10 turns 2.5 into "25.0"
  // yet adds no flag, so the range checks use the unscaled value.
  runCases({
      // Rule 1: not reportable.
      {"1: result type 0", patient(2.5, [](auto& d) { d.ResultType(0); }), kNotReportable},
      {"1: result type 5", patient(2.5, [](auto& d) { d.ResultType(5); }), kNotReportable},
      {"1: formula 0", withFormula(0, 2.5, kNoFlag), kNotReportable},
      {"1: formula 4 is not in the table", withFormula(4, 2.5, kNoFlag), kNotReportable},
      {"1: negative reporting factor", patient(2.5, [](auto& d) { d.ReportingFactor(-1.0); }), kNotReportable},
      {"1: reporting factor not a number",
       patient(2.5, [](auto& d) { d.ReportingFactor(std::numeric_limits<double>::quiet_NaN()); }), kNotReportable},
      {"1: no flags even with a temperature fault",
       patient(2.5, [](auto& d) { d.ResultType(9); d.TemperatureOK(false); }), kNotReportable},
      // Rule 2: undiluted-only formula diluted.
      {"2: formula 3 diluted 2", withFormula(3, 250.0, kNoFlag, [](auto& d) { d.TotalDilution(2); }),
       {false, InfoCode::NotReportable, "", "", {ERR}}},
      {"2: formula 8 diluted 5 keeps its flag", withFormula(8, -999, 1, [](auto& d) { d.TotalDilution(5); }),
       {false, InfoCode::NotReportable, "", "", {ERR, POS}}},
      {"2: formula 21 diluted 10", withFormula(21, 1.2, 1, [](auto& d) { d.TotalDilution(10); }),
       {false, InfoCode::NotReportable, "", "", {ERR, POS}}},
      {"2 does not apply: formula 26 diluted", withFormula(26, 2.5, 0, [](auto& d) { d.TotalDilution(2); }),
       {false, 0, "", "2.50", {NEG}}},
      {"2 does not apply: formula 3 at dilution 1", withFormula(3, 2.5, kNoFlag, [](auto& d) { d.TotalDilution(1); }),
       {false, 0, "", "2.50", {}}},
      // Rules 3 and 4: qualitative readings.
      {"3: formula 8 negative", withFormula(8, -999, 0), {false, InfoCode::Negative, "", "", {NEG}}},
      {"3: formula 9 positive", withFormula(9, -999, 1), {false, InfoCode::Positive, "", "", {POS}}},
      {"3: formula 8 indeterminate", withFormula(8, -999, 2), {false, InfoCode::Indeterminate, "", "", {IND}}},
      {"3: formula 26 asked for the qualitative reading",
       withFormula(26, 2.5, 1, [](auto& d) { d.DisplayQualOnly(true); }), {false, InfoCode::Positive, "", "", {POS}}},
      {"3: formula 22 asked for the qualitative reading",
       withFormula(22, 0.8, 0, [](auto& d) { d.DisplayQualOnly(true); }), {false, InfoCode::Negative, "", "", {NEG}}},
      {"3 does not apply: formula 1 ignores the qualitative request",
       patient(2.5, [](auto& d) { d.DisplayQualOnly(true); }), {false, 0, "", "2.50", {}}},
      {"4: formula 8 without a stored flag", withFormula(8, -999, kNoFlag), {false, InfoCode::Invalid, "", "", {ERR}}},
      {"4: formula 27 qualitative reading with flag 3",
       withFormula(27, 2.5, 3, [](auto& d) { d.DisplayQualOnly(true); }), {false, InfoCode::Invalid, "", "", {ERR}}},
      // Rule 5: no value.
      {"5: formula 1 with the stored -999", patient(-999), {false, InfoCode::NotAvailable, "", "", {}}},
      {"5: -999 rounded to two digits reads -1000", patient(-1000), {false, InfoCode::NotAvailable, "", "", {}}},
      {"5: not a finite number", patient(std::numeric_limits<double>::infinity()),
       {false, InfoCode::NotAvailable, "", "", {}}},
      {"5: formula 21 without an index keeps its flag", withFormula(21, -999, 1),
       {false, InfoCode::NotAvailable, "", "", {POS}}},
      // Rules 6 to 8: a number.
      {"6: below the assay minimum", patient(0.005), {false, 0, "<", "0.0100", {LOW, REVLOW}}},
      {"6: negative dose", patient(-0.3), {false, 0, "<", "0.0100", {LOW, REVLOW}}},
      {"6: assay minimum 0, negative dose", patient(-0.3, [](auto& d) { d.AssayMin(0.0); d.NormalRangeLow(0.0); }),
       {false, 0, "<", "0.00", {LOW, REVLOW}}},
      {"7: above the assay maximum", patient(120.0), {false, 0, ">", "100", {HI, REVHIGH}}},
      {"7: diluted 10, the range widens to 1000", patient(1200.0, [](auto& d) { d.TotalDilution(10); }),
       {false, 0, ">", "1000", {HI, REVHIGH}}},
      {"8: diluted 10, inside the widened range", patient(850.0, [](auto& d) { d.TotalDilution(10); }),
       {false, 0, "", "850", {HI}}},
      {"8: dilution 0 counts as 1", patient(120.0, [](auto& d) { d.TotalDilution(0); }),
       {false, 0, ">", "100", {HI, REVHIGH}}},
      {"8: at the assay minimum", patient(0.01, [](auto& d) { d.NormalRangeLow(0.0); }), {false, 0, "", "0.0100", {}}},
      {"8: at the assay maximum", patient(100.0), {false, 0, "", "100", {HI}}},
      {"8: no upper limit when the maximum is unset", patient(5000.0, [](auto& d) { d.AssayMax(0.0); }),
       {false, 0, "", "5000", {HI}}},
      {"8: inside everything", patient(2.5), {false, 0, "", "2.50", {}}},
      {"8: three significant digits", patient(12.345), {false, 0, "", "12.3", {HI}}},
      {"8: sig digits 0 writes the value unrounded", patient(2.345678, [](auto& d) { d.SigDigits(0); }),
       {false, 0, "", "2.345678", {}}},
      {"8: European decimals", patient(2.5, [](auto& d) { d.DecimalFormat(globals::EUROPEAN_DECIMAL); }),
       {false, 0, "", "2,50", {}}},
      {"6: European decimals in the limit",
       patient(0.001, [](auto& d) { d.DecimalFormat(globals::EUROPEAN_DECIMAL); }),
       {false, 0, "<", "0,0100", {LOW, REVLOW}}},
      {"8: unknown decimal format reads as US", patient(2.5, [](auto& d) { d.DecimalFormat(7); }),
       {false, 0, "", "2.50", {}}},
      {"8: reporting factor scales the text only", patient(2.5, [](auto& d) { d.ReportingFactor(10.0); }),
       {false, 0, "", "25.0", {}}},
      {"8: reporting factor 0 counts as 1", patient(2.5, [](auto& d) { d.ReportingFactor(0.0); }),
       {false, 0, "", "2.50", {}}},
      {"7: reporting factor scales the limit shown", patient(150.0, [](auto& d) { d.ReportingFactor(0.5); }),
       {false, 0, ">", "50.0", {HI, REVHIGH}}},
      {"8: formula 26 value with its flag", withFormula(26, 2.5, 1), {false, 0, "", "2.50", {POS}}},
      {"8: formula 22 index with its flag", withFormula(22, 1.25, 2), {false, 0, "", "1.25", {IND}}},
      {"8: formula 26 without a stored flag shows the value", withFormula(26, 2.5, kNoFlag), {false, 0, "", "2.50", {}}},
  });
}

// The expected lists fix the flag sequence as ERR, TMP, ADJ, QC, then the qualitative flag, then
// the range flags. The every-flag case shows this order as TMP, ADJ, QC, NEG, LOW, REVLOW.
TEST(FormatEngine, FlagRulesCaseByCase) {
  using namespace FlagCode;
  // Builds a control on top of the patient defaults, so controls keep the 0.01 to 100 measuring
  // range and the 0.4 to 4 normal range; the cases expect the normal range to be ignored for their
  // flags.
  const auto control = [](double value, std::function<void(FormatEngineData&)> more = {}) {
    return patient(value, [more](FormatEngineData& d) {
      d.ResultType(kControl);
      if (more) more(d);
    });
  };
  // Sets both control level limits. One case sets only the high limit, to show that OUT needs
  // both.
  const auto levels = [](double low, double high) {
    return [low, high](FormatEngineData& d) {
      d.LevelLowLimit(low);
      d.LevelHighLimit(high);
    };
  };
  // Limits count as inside. 4.0 against a high of 4 gets no HI while 4.01 does, and 0.62 against
  // levels 0.38 to 0.62 gets no OUT while 0.70 does. A control of 150 with levels 6.5 to 9.5
  // expects OUT and REVHIGH but no HI, and an adjustor of 120 expects only REVHIGH.
  runCases({
      {"TMP", patient(2.5, [](auto& d) { d.TemperatureOK(false); }), {false, 0, "", "2.50", {TMP}}},
      {"ADJ", patient(2.5, [](auto& d) { d.AdjustmentValid(false); }), {false, 0, "", "2.50", {ADJ}}},
      {"QC", patient(2.5, [](auto& d) { d.QCOutOfControl(true); }), {false, 0, "", "2.50", {QC}}},
      {"TMP, ADJ, QC on an info outcome",
       patient(-999, [](auto& d) { d.TemperatureOK(false); d.AdjustmentValid(false); d.QCOutOfControl(true); }),
       {false, InfoCode::NotAvailable, "", "", {TMP, ADJ, QC}}},
      {"ERR first, then the conditions",
       withFormula(8, -999, kNoFlag, [](auto& d) { d.TemperatureOK(false); d.AdjustmentValid(false); }),
       {false, InfoCode::Invalid, "", "", {ERR, TMP, ADJ}}},
      {"LOW on a patient", patient(0.2), {false, 0, "", "0.200", {LOW}}},
      {"HI on a patient", patient(4.01), {false, 0, "", "4.01", {HI}}},
      {"normal range limits are inside", patient(4.0), {false, 0, "", "4.00", {}}},
      {"no normal range flags when the range is empty",
       patient(0.2, [](auto& d) { d.NormalRangeLow(0.0); d.NormalRangeHigh(0.0); }), {false, 0, "", "0.200", {}}},
      {"no normal range flags on a verifier", patient(0.2, [](auto& d) { d.ResultType(kVerifier); }),
       {false, 0, "", "0.200", {}}},
      {"no normal range flags on an adjustor", patient(120.0, [](auto& d) { d.ResultType(kAdjustor); }),
       {false, 0, ">", "100", {REVHIGH}}},
      {"no normal range flags on a control", control(0.2), {false, 0, "", "0.200", {}}},
      {"OUT below the level", control(0.30, levels(0.38, 0.62)), {false, 0, "", "0.300", {OUT}}},
      {"OUT above the level", control(0.70, levels(0.38, 0.62)), {false, 0, "", "0.700", {OUT}}},
      {"level limits are inside", control(0.62, levels(0.38, 0.62)), {false, 0, "", "0.620", {}}},
      {"no OUT without level limits", control(0.70), {false, 0, "", "0.700", {}}},
      {"no OUT with only one limit set",
       control(0.70, [](auto& d) { d.LevelHighLimit(0.62); }), {false, 0, "", "0.700", {}}},
      {"no OUT on a patient even with level limits", patient(2.5, levels(0.38, 0.62)), {false, 0, "", "2.50", {}}},
      {"no OUT on an info outcome", control(-999, levels(0.38, 0.62)), {false, InfoCode::NotAvailable, "", "", {}}},
      {"OUT and REVHIGH on a control beyond the range", control(150.0, levels(6.5, 9.5)),
       {false, 0, ">", "100", {OUT, REVHIGH}}},
      {"every engine flag in engine order",
       withFormula(26, 0.001, 0,
                   [](auto& d) { d.TemperatureOK(false); d.AdjustmentValid(false); d.QCOutOfControl(true); }),
       {false, 0, "<", "0.0100", {TMP, ADJ, QC, NEG, LOW, REVLOW}}},
      {"multirules change nothing", patient(2.5, [](auto& d) { d.MultiRules(true); }), {false, 0, "", "2.50", {}}},
  });
}

// Dirties one record with a high value, level limits and a temperature fault, then checks that
// Reset returns each of those inputs and outputs to its starting state.
TEST(FormatEngine, ResetStartsEveryResultAfresh) {
  const FormatEngine engine;
  FormatEngineData data;
  setPatient(data, 120.0);
  data.LevelLowLimit(1.0);
  data.LevelHighLimit(2.0);
  data.TemperatureOK(false);
  engine.Run(data);
  // Guards the later empty-flags check: if this run had left no flags, finding none after Reset
  // would prove nothing.
  ASSERT_FALSE(data.FlagCodes().empty());

  data.Reset();
  EXPECT_EQ(data.ResultType(), 0);
  EXPECT_EQ(data.ResultValue(), globals::kNoValue);
  EXPECT_EQ(data.ResultFlag(), kNoFlag);
  EXPECT_FALSE(data.LevelLowLimit().has_value());
  EXPECT_FALSE(data.LevelHighLimit().has_value());
  EXPECT_TRUE(data.TemperatureOK());
  EXPECT_TRUE(data.AdjustmentValid());
  EXPECT_TRUE(data.FlagCodes().empty());
  EXPECT_TRUE(data.TextPart2().isEmpty());
  EXPECT_EQ(data.InfoCode(), 0);
  // A reset record names no result, so the engine will not format it.
  engine.Run(data);
  EXPECT_TRUE(data.NotReportable());
}

// Runs the same record twice without Reset. 120 first leaves ">" and the HI and REVHIGH flags;
// after the value changes to 2.5, the second Run must clear that prefix and those flags by itself.
TEST(FormatEngine, RunReplacesTheOutputsOfTheLastRun) {
  const FormatEngine engine;
  FormatEngineData data;
  setPatient(data, 120.0);
  engine.Run(data);
  ASSERT_EQ(data.TextPart1(), QStringLiteral(">"));
  data.ResultValue(2.5);
  engine.Run(data);
  EXPECT_EQ(data.TextPart1(), QString());
  EXPECT_EQ(data.TextPart2(), QStringLiteral("2.50"));
  EXPECT_TRUE(data.FlagCodes().empty());
}

// Kind 1 must yield an engine, and kind 2 must raise Invalid procedure call. Each CreateEngineData
// call must yield its own object, which the test checks by comparing the shared pointers, since
// that compares addresses.
TEST(FormatEngineFactory, MakesTheResultEngineAndRefusesOtherKinds) {
  const FormatEngineFactory factory;
  EXPECT_NE(factory.CreateEngine(FormatEngineFactory::kResultEngine), nullptr);
  EXPECT_NE(factory.CreateEngineData(), factory.CreateEngineData());
  const platform::Error error = platform::testing::expectedError([&] { factory.CreateEngine(2); });
  EXPECT_EQ(error.number(), platform::RuntimeError::InvalidProcedureCall);
}
