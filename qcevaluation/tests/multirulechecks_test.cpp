/*
 * Table tests for MultiRuleChecks load one side of the bench's ZScoreLists and build the checks
 * with a number of controls and the bench's source and recorder. Each row then runs one rule and
 * reads every rule index back from the evaluation. The other tests cover refusals: an unknown rule
 * type, too few z-scores for the controls, and 1-3s, the one check here that reads NumOfWithinRun
 * from the source. Errors are caught by expectedError and compared by number and source trail, and
 * statuses() against kNothingStored shows that a refused call writes no rule.
 */
#include "qcevaluation/multirulechecks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "platform/core/testing/errorcapture.h"
#include "qcevaluation/tests/rulebench.h"

namespace verdictors {

using namespace globals;
namespace {

using platform::testing::expectedError;
using testing::kNothingStored;
using testing::RuleBench;

using Check = std::function<void(MultiRuleChecks&)>;

// Each Check binds one rule call so every table row can share one test body; the within and across
// variants differ only in the rule type they pass.
const Check k1_3s = [](MultiRuleChecks& c) { c.Multi_1_3S(); };
const Check kR_4s = [](MultiRuleChecks& c) { c.Multi_R_4S_Across(); };
const Check k2_2sWithin = [](MultiRuleChecks& c) { c.Multi_2_2s(RULE_TYPE_WITHIN); };
const Check k2_2sAcross = [](MultiRuleChecks& c) { c.Multi_2_2s(RULE_TYPE_ACROSS); };
const Check k2of3Within = [](MultiRuleChecks& c) { c.Multi_2of3_2s(RULE_TYPE_WITHIN); };
const Check k2of3Across = [](MultiRuleChecks& c) { c.Multi_2of3_2s(RULE_TYPE_ACROSS); };
const Check k3_1sWithin = [](MultiRuleChecks& c) { c.Multi_3_1s(RULE_TYPE_WITHIN); };
const Check k3_1sAcross = [](MultiRuleChecks& c) { c.Multi_3_1s(RULE_TYPE_ACROSS); };
const Check k4_1sWithin = [](MultiRuleChecks& c) { c.Multi_4_1S(RULE_TYPE_WITHIN); };
const Check k4_1sAcross = [](MultiRuleChecks& c) { c.Multi_4_1S(RULE_TYPE_ACROSS); };

struct Case {
  const char* what;
  Check check;
  enumNumberOfControls numberOfControls;
  std::vector<double> zScores;  // within for within checks and 1-3s, across for the others
  enumRuleIndex rule;
  // Status this rule must hold afterwards; in this table 1 is a pass, 3 a failure above, 4 a
  // failure below and 0 nothing written.
  int32_t expected;
  // What the source answers for NumOfWithinRun; only the 1-3s rows change it, e.g. 0 for an empty
  // share that stores nothing.
  int16_t withinRun = 1;
};

class MultiRuleTable : public ::testing::TestWithParam<Case> {};

TEST_P(MultiRuleTable, StoresTheVerdictOfItsRuleOnly) {
  const Case& c = GetParam();
  RuleBench bench;
  // A row names only one list, so the rule index decides which side receives it; the other side
  // stays empty.
  const bool acrossRule = c.rule == Rule_2_2s_Across || c.rule == Rule_R_4s_Across || c.rule == Rule_3_1s_Across ||
                          c.rule == Rule_2of3_2s_Across || c.rule == Rule_4_1s_Across;
  bench.zScores.Set(acrossRule ? RULE_TYPE_ACROSS : RULE_TYPE_WITHIN, c.zScores);
  bench.source.withinRun = c.withinRun;
  MultiRuleChecks checks(bench.zScores, c.numberOfControls, bench.source, bench.recorder);
  c.check(checks);

  // Every index is checked, not only c.rule, so a check that also wrote another index, such as the
  // other side of its rule, fails here.
  for (int32_t index = 0; index < kRuleCount; ++index) {
    const auto rule = static_cast<enumRuleIndex>(index);
    EXPECT_EQ(bench.evaluation.GetRule(rule), index == c.rule ? c.expected : 0) << "rule index " << index;
  }
}

const auto kTwo = NUMBER_OF_CONTROLS_TWO;
const auto kThree = NUMBER_OF_CONTROLS_THREE;
const auto kFour = NUMBER_OF_CONTROLS_FOUR;
const auto kSix = NUMBER_OF_CONTROLS_SIX;

// Worked rows: '1-3s stops at the first failure' has a share of 3, reads 0.5 then 3.2, stores 3
// and never judges -4.0. 'R-4s max newer' has range 2.1 - (-2.0) = 4.1, above 4, with the maximum
// at index 0, so it stores 3, while a range of exactly 4 passes. 'R-4s six controls read six'
// finds 0.1 at index 1 and -4.5 at index 5: range 4.6, maximum newer, so 3. '2-2s pairs do not
// straddle' pairs indexes 0-1 and 2-3, so the two 2.5 values never meet.
INSTANTIATE_TEST_SUITE_P(
    Rules, MultiRuleTable,
    ::testing::Values(
        // 1-3s: strict limits; examines NumOfWithinRun z-scores, newest first, up to the first failure.
        Case{"1-3s at plus 3", k1_3s, kTwo, {3.0}, Rule_1_3s, 1},
        Case{"1-3s at minus 3", k1_3s, kTwo, {-3.0}, Rule_1_3s, 1},
        Case{"1-3s above", k1_3s, kTwo, {3.01}, Rule_1_3s, 3}, Case{"1-3s below", k1_3s, kTwo, {-3.01}, Rule_1_3s, 4},
        Case{"1-3s stops at the first failure", k1_3s, kTwo, {0.5, 3.2, -4.0}, Rule_1_3s, 3, 3},
        Case{"1-3s reads only the run's share", k1_3s, kTwo, {0.2, 5.0}, Rule_1_3s, 1, 1},
        Case{"1-3s with an empty share", k1_3s, kTwo, {5.0}, Rule_1_3s, 0, 0},
        // 2-2s within: one pair, both beyond 2 on the same side.
        Case{"2-2s at the limit", k2_2sWithin, kTwo, {2.0, 2.5}, Rule_2_2s_Within, 1},
        Case{"2-2s high", k2_2sWithin, kTwo, {2.1, 2.5}, Rule_2_2s_Within, 3},
        Case{"2-2s low", k2_2sWithin, kTwo, {-2.1, -3.0}, Rule_2_2s_Within, 4},
        Case{"2-2s split", k2_2sWithin, kTwo, {2.5, -2.5}, Rule_2_2s_Within, 1},
        Case{"2-2s within ignores older", k2_2sWithin, kFour, {0.0, 2.5, 2.5}, Rule_2_2s_Within, 1},
        // 2-2s across: with four controls two fixed pairs, the second judged only after a passing first.
        Case{"2-2s second pair high", k2_2sAcross, kFour, {0.0, 0.0, 2.5, 2.1}, Rule_2_2s_Across, 3},
        Case{"2-2s first pair decides", k2_2sAcross, kFour, {2.5, 2.1, -3.0, -3.0}, Rule_2_2s_Across, 3},
        Case{"2-2s pairs do not straddle", k2_2sAcross, kFour, {0.0, 2.5, 2.5, 0.0}, Rule_2_2s_Across, 1},
        Case{"2-2s two controls one pair", k2_2sAcross, kTwo, {0.0, 0.0, 2.5, 2.1}, Rule_2_2s_Across, 1},
        Case{"2-2s three controls one pair", k2_2sAcross, kThree, {-2.5, -2.1, 0.0}, Rule_2_2s_Across, 4},
        // R-4s: range of the newest z-score of each level; the newer extreme names the side.
        Case{"R-4s max newer", kR_4s, kTwo, {2.1, -2.0}, Rule_R_4s_Across, 3},
        Case{"R-4s min newer", kR_4s, kTwo, {-2.0, 2.1}, Rule_R_4s_Across, 4},
        Case{"R-4s range exactly 4", kR_4s, kTwo, {2.0, -2.0}, Rule_R_4s_Across, 1},
        Case{"R-4s first of equal extremes", kR_4s, kFour, {3.0, -1.5, 3.0, -1.5}, Rule_R_4s_Across, 3},
        Case{"R-4s last of equal extremes", kR_4s, kFour, {-1.5, 3.0, -1.5, 3.0}, Rule_R_4s_Across, 4},
        Case{"R-4s three controls read three", kR_4s, kThree, {0.0, 0.0, 0.0, 5.0}, Rule_R_4s_Across, 1},
        Case{"R-4s six controls read six", kR_4s, kSix, {0.0, 0.1, 0.0, 0.0, 0.0, -4.5}, Rule_R_4s_Across, 3},
        // 2 of 3 2s: at least two of the triple beyond 2 on the same side.
        Case{"2of3 high", k2of3Within, kThree, {2.1, -2.1, 2.2}, Rule_2of3_2s_Within, 3},
        Case{"2of3 one each side", k2of3Within, kThree, {2.1, -2.1, 0.0}, Rule_2of3_2s_Within, 1},
        Case{"2of3 low", k2of3Within, kThree, {-2.5, -2.1, 3.0}, Rule_2of3_2s_Within, 4},
        Case{"2of3 at the limit", k2of3Within, kThree, {2.0, 2.0, 2.0}, Rule_2of3_2s_Within, 1},
        Case{"2of3 six controls second triple", k2of3Across, kSix, {0, 0, 0, 2.5, 2.5, 0}, Rule_2of3_2s_Across, 3},
        Case{"2of3 six controls first decides", k2of3Across, kSix, {2.5, 2.5, 0, -3, -3, 0}, Rule_2of3_2s_Across, 3},
        Case{"2of3 three controls one triple", k2of3Across, kThree, {0, 0, 0, 2.5, 2.5, 0}, Rule_2of3_2s_Across, 1},
        // 3-1s: all three beyond 1 on the same side.
        Case{"3-1s at the limit", k3_1sWithin, kThree, {1.1, 1.2, 1.0}, Rule_3_1s_Within, 1},
        Case{"3-1s high", k3_1sWithin, kThree, {1.1, 1.2, 1.3}, Rule_3_1s_Within, 3},
        Case{"3-1s low", k3_1sWithin, kThree, {-1.1, -1.2, -1.3}, Rule_3_1s_Within, 4},
        Case{"3-1s six controls second triple", k3_1sAcross, kSix, {0, 0, 0, -1.1, -1.2, -1.3}, Rule_3_1s_Across, 4},
        Case{"3-1s three controls one triple", k3_1sAcross, kThree, {0, 0, 0, -1.1, -1.2, -1.3}, Rule_3_1s_Across, 1},
        // 4-1s: all four beyond 1 on the same side; across reads four whatever the number of controls.
        Case{"4-1s one at the limit", k4_1sWithin, kTwo, {1.5, 1.5, 1.5, 1.0}, Rule_4_1s_Within, 1},
        Case{"4-1s low", k4_1sWithin, kTwo, {-1.1, -2.0, -1.5, -3.0}, Rule_4_1s_Within, 4},
        Case{"4-1s high", k4_1sWithin, kFour, {1.1, 1.1, 1.1, 1.1, -5.0}, Rule_4_1s_Within, 3},
        Case{"4-1s across two controls", k4_1sAcross, kTwo, {1.1, 1.2, 1.3, 1.4}, Rule_4_1s_Across, 3}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // Parameter names must be plain identifiers, so any character that is not a letter or digit
      // becomes '_', e.g. '1-3s at plus 3' gives '1_3s_at_plus_3'; descriptions must stay distinct
      // after this mapping.
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The inner Process_ functions take their z-scores directly. With a rule type outside within and
// across each returns false and stores nothing; the last two calls show the return for a known
// side: true for a pair at 0.0, false for three values all beyond 1 on one side.
TEST(MultiRuleChecks, InnerChecksStoreNothingForAnUnknownSide) {
  RuleBench bench;
  MultiRuleChecks checks(bench.zScores, NUMBER_OF_CONTROLS_TWO, bench.source, bench.recorder);
  const auto unknown = static_cast<enumRuleType>(42);
  EXPECT_FALSE(checks.Process_2_2s({2.5, 2.5}, unknown));
  EXPECT_FALSE(checks.Process_2of3_2s({0.0, 0.0, 0.0}, unknown));
  EXPECT_FALSE(checks.Process_3_1s({0.0, 0.0, 0.0}, unknown));
  EXPECT_EQ(bench.statuses(), kNothingStored);
  EXPECT_TRUE(checks.Process_2_2s({0.0, 0.0}, RULE_TYPE_ACROSS));
  EXPECT_FALSE(checks.Process_3_1s({1.5, 1.5, 1.5}, RULE_TYPE_WITHIN));
}

// These rows hold no z-scores. Getting kVerdictorsError rather than a subscript error, with the
// public method's name as source, shows the rule type is checked before any list is read.
TEST(MultiRuleChecks, AnUnknownSideIsRefusedBeforeAnyZScoreIsRead) {
  const std::pair<const char*, Check> cases[] = {
      {"|Verdictors::Multi_2_2s", [](MultiRuleChecks& c) { c.Multi_2_2s(static_cast<enumRuleType>(42)); }},
      {"|Verdictors::Multi_2of3_2s", [](MultiRuleChecks& c) { c.Multi_2of3_2s(static_cast<enumRuleType>(42)); }},
      {"|Verdictors::Multi_3_1s", [](MultiRuleChecks& c) { c.Multi_3_1s(static_cast<enumRuleType>(42)); }},
      {"|Verdictors::Multi_4_1S", [](MultiRuleChecks& c) { c.Multi_4_1S(static_cast<enumRuleType>(42)); }},
  };
  for (const auto& [source, check] : cases) {
    RuleBench bench;  // no z-scores held: a read would fail with error 9
    MultiRuleChecks checks(bench.zScores, NUMBER_OF_CONTROLS_SIX, bench.source, bench.recorder);
    const platform::Error error = expectedError([&] { check(checks); });
    EXPECT_EQ(error.number(), kVerdictorsError);
    EXPECT_EQ(error.source(), source);
    EXPECT_EQ(bench.statuses(), kNothingStored);
  }
}

// Each row needs more than is held: 2-2s across with four controls reads four across, R-4s and 2
// of 3 with six controls read six, 3-1s within reads three and 4-1s within reads four. All raise
// SubscriptOutOfRange and leave every status unwritten, so these checks write only after their
// last read.
TEST(MultiRuleChecks, TooFewZScoresFailWithSubscriptOutOfRange) {
  struct ShortCase {
    const char* source;
    Check check;
    enumNumberOfControls numberOfControls;
  };
  // Two within and three across z-scores held.
  const ShortCase cases[] = {
      {"|Verdictors::Multi_2_2s", k2_2sAcross, kFour},   {"|Verdictors::Multi_R_4S_Across", kR_4s, kSix},
      {"|Verdictors::Multi_2of3_2s", k2of3Across, kSix}, {"|Verdictors::Multi_3_1s", k3_1sWithin, kThree},
      {"|Verdictors::Multi_4_1S", k4_1sWithin, kTwo},
  };
  for (const auto& [source, check, numberOfControls] : cases) {
    RuleBench bench;
    bench.zScores.Set(RULE_TYPE_WITHIN, {0.1, 0.2});
    bench.zScores.Set(RULE_TYPE_ACROSS, {0.1, 0.2, 0.3});
    MultiRuleChecks checks(bench.zScores, numberOfControls, bench.source, bench.recorder);
    const platform::Error error = expectedError([&] { check(checks); });
    EXPECT_EQ(error.number(), platform::RuntimeError::SubscriptOutOfRange) << source;
    EXPECT_EQ(error.source(), source);
    EXPECT_EQ(bench.statuses(), kNothingStored);
  }
}

// 1-3s stores as it goes: with a share of 3 and two held z-scores, both pass and QCR_PASSED is
// stored before the third read raises SubscriptOutOfRange.
TEST(MultiRuleChecks, OneThreeSWritesWhatItReadBeforeRunningOutOfZScores) {
  RuleBench bench;
  bench.zScores.Set(RULE_TYPE_WITHIN, {0.5, 1.0});
  bench.source.withinRun = 3;
  MultiRuleChecks checks(bench.zScores, NUMBER_OF_CONTROLS_TWO, bench.source, bench.recorder);
  const platform::Error error = expectedError([&] { checks.Multi_1_3S(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::SubscriptOutOfRange);
  EXPECT_EQ(error.source(), "|Verdictors::Multi_1_3S");
  EXPECT_EQ(bench.evaluation.GetRule(Rule_1_3s), QCR_PASSED);

  // A failure among the z-scores that exist ends the check before it runs out.
  bench.zScores.Set(RULE_TYPE_WITHIN, {0.5, -3.5});
  // The same checks object sees the bench's new list, and -3.5 fails low at the second read, so
  // the third read that ran out above is never attempted.
  EXPECT_NO_THROW(checks.Multi_1_3S());
  EXPECT_EQ(bench.evaluation.GetRule(Rule_1_3s), QCR_FAILED_LOW);
}

// When NumOfWithinRun raises, the error passes out with Multi_1_3S as its source and no status is
// written, although the held 4.0 would fail.
TEST(MultiRuleChecks, OneThreeSLeavesItsRuleUnwrittenWhenTheRunShareIsUnknown) {
  RuleBench bench;
  bench.zScores.Set(RULE_TYPE_WITHIN, {4.0});
  bench.source.withinRunError = true;
  MultiRuleChecks checks(bench.zScores, NUMBER_OF_CONTROLS_TWO, bench.source, bench.recorder);
  const platform::Error error = expectedError([&] { checks.Multi_1_3S(); });
  EXPECT_EQ(error.number(), kVerdictorsError);
  EXPECT_EQ(error.source(), "|Verdictors::Multi_1_3S");
  EXPECT_EQ(bench.statuses(), kNothingStored);
}

}  // namespace
}  // namespace verdictors
