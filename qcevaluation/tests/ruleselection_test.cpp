/*
 * Tests of RuleSelection::DetermineAcceptanceCriteria run against a RuleBench whose source answers
 * passing z-scores of chosen counts, so the statuses string shows which rules were chosen and
 * where data fell short. Each case builds a RuleSelection from the source, recorder and zScores
 * with a criteria, a number of controls and a result index, then calls DetermineAcceptanceCriteria
 * once. Other tests cover the single rule, which z-score sides are requested, the counts and
 * criteria that are refused, and the source trail an error gathers on its way out.
 */
#include "qcevaluation/ruleselection.h"

#include <gtest/gtest.h>

#include "platform/core/testing/errorcapture.h"
#include "qcevaluation/tests/rulebench.h"

namespace verdictors {

using namespace globals;
namespace {

using platform::testing::expectedError;
using testing::kNothingStored;
using testing::RuleBench;

// Z-scores that pass every rule: alternating sides, well inside 1 SD.
std::vector<double> passing(int count) {
  // E.g. passing(3) is 0.5, -0.5, 0.5; neighbours also alternate in direction, so 7T sees no
  // steady rise or fall either.
  std::vector<double> zScores;
  for (int i = 0; i < count; ++i) zScores.push_back(i % 2 == 0 ? 0.5 : -0.5);
  return zScores;
}

struct Selection {
  enumRuleCriteria criteria;
  enumNumberOfControls controls;
  // Position of the result in its run; only 0 also reads across z-scores.
  int16_t resultIndex;
  // How many within and across z-scores the source will answer.
  int within;
  int across;
  // Grouped as single | 1-3s | 2-2s w a | R-4s | 3-1s w a | 2of3-2s w a | 4-1s w a | 7T | 6x w a |
  // 8x w a | 9x w a | 10x w a | 12x w a.
  const char* expected;
};

// The counts go to the source, not to bench.zScores; RuleSelection asks the source for them
// through GetZScores, as requestedRuleTypes shows below.
std::string selectedStatuses(const Selection& s, RuleBench& bench) {
  bench.source.within = passing(s.within);
  bench.source.across = passing(s.across);
  RuleSelection(bench.source, bench.recorder, bench.zScores, s.criteria, s.controls, s.resultIndex)
      .DetermineAcceptanceCriteria();
  return bench.statuses();
}

const auto kMulti = RULE_CRITERIA_MULTIRULES;
const auto kMultiNx = RULE_CRITERIA_MULTIRULES_NX;
const auto kTwo = NUMBER_OF_CONTROLS_TWO;
const auto kThree = NUMBER_OF_CONTROLS_THREE;
const auto kFour = NUMBER_OF_CONTROLS_FOUR;
const auto kSix = NUMBER_OF_CONTROLS_SIX;

class SelectionTable : public ::testing::TestWithParam<Selection> {};

// Each case by what it chooses from, e.g. "MultiNx_2Controls_Result0_Within5_Across3".
std::string selectionName(const ::testing::TestParamInfo<Selection>& info) {
  const Selection& s = info.param;
  return std::string(s.criteria == kMultiNx ? "MultiNx" : "Multi") + "_" + std::to_string(int(s.controls)) +
         "Controls_Result" + std::to_string(s.resultIndex) + "_Within" + std::to_string(s.within) + "_Across" +
         std::to_string(s.across);
}

TEST_P(SelectionTable, StoresTheChosenRulesAndNotEnoughDataWhereZScoresAreShort) {
  RuleBench bench;
  EXPECT_EQ(selectedStatuses(GetParam(), bench), GetParam().expected);
}

// With two or four controls, a side with too few z-scores shows 5, e.g. 3 across gives 5 for 4-1s
// across. With two controls each Nx side takes the largest of 8x, 10x and 12x its count reaches: 9
// within and 12 across give 8x within and 12x across. With four controls only 8x or 12x is chosen,
// and with kMulti no Nx rule runs.
INSTANTIATE_TEST_SUITE_P(LevelsInPairs, SelectionTable,
                         ::testing::Values(
                             // single | 1-3s | 2-2s | R-4s | 3-1s | 2of3 | 4-1s | 7T | 6x | 8x | 9x | 10x | 12x
                             Selection{kMulti, kTwo, 0, 5, 3, "0 1 11 1 00 00 15 5 00 00 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 5, 3, "0 1 11 1 00 00 15 5 00 55 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 1, 2, "0 1 51 1 00 00 55 5 00 55 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 2, 4, "0 1 11 1 00 00 51 5 00 55 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 4, 7, "0 1 11 1 00 00 11 5 00 55 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 7, 7, "0 1 11 1 00 00 11 1 00 55 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 8, 9, "0 1 11 1 00 00 11 1 00 11 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 10, 11, "0 1 11 1 00 00 11 1 00 00 00 11 00"},
                             Selection{kMultiNx, kTwo, 0, 12, 12, "0 1 11 1 00 00 11 1 00 00 00 00 11"},
                             Selection{kMulti, kTwo, 0, 12, 12, "0 1 11 1 00 00 11 1 00 00 00 00 00"},
                             Selection{kMultiNx, kTwo, 0, 9, 12, "0 1 11 1 00 00 11 1 00 10 00 00 01"},
                             Selection{kMultiNx, kFour, 0, 4, 4, "0 1 11 1 00 00 11 5 00 55 00 00 00"},
                             Selection{kMultiNx, kFour, 0, 10, 11, "0 1 11 1 00 00 11 1 00 11 00 00 00"},
                             Selection{kMultiNx, kFour, 0, 12, 12, "0 1 11 1 00 00 11 1 00 00 00 00 11"},
                             // Later results of the run: no across rule, whatever the across data.
                             Selection{kMultiNx, kTwo, 1, 12, 12, "0 1 10 0 00 00 10 1 00 00 00 00 10"},
                             Selection{kMultiNx, kFour, 3, 3, 0, "0 1 10 0 00 00 50 5 00 50 00 00 00"}),
                         selectionName);

// With three controls the Nx choice is among 6x, 9x and 12x, and with six among 6x and 12x, e.g. 9
// within and 11 across give 9x with three controls but 6x with six. Later results again leave R-4s
// and every across rule at 0.
INSTANTIATE_TEST_SUITE_P(LevelsInThrees, SelectionTable,
                         ::testing::Values(
                             // single | 1-3s | 2-2s | R-4s | 3-1s | 2of3 | 4-1s | 7T | 6x | 8x | 9x | 10x | 12x
                             Selection{kMultiNx, kThree, 0, 1, 3, "0 1 00 1 51 51 00 5 55 00 00 00 00"},
                             Selection{kMulti, kThree, 0, 2, 5, "0 1 00 1 51 51 00 5 00 00 00 00 00"},
                             Selection{kMultiNx, kThree, 0, 3, 6, "0 1 00 1 11 11 00 5 51 00 00 00 00"},
                             Selection{kMultiNx, kThree, 1, 6, 0, "0 1 00 0 10 10 00 5 10 00 00 00 00"},
                             Selection{kMultiNx, kThree, 1, 7, 0, "0 1 00 0 10 10 00 1 10 00 00 00 00"},
                             Selection{kMultiNx, kThree, 0, 9, 11, "0 1 00 1 11 11 00 1 00 00 11 00 00"},
                             Selection{kMultiNx, kSix, 0, 9, 11, "0 1 00 1 11 11 00 1 11 00 00 00 00"},
                             Selection{kMultiNx, kSix, 0, 6, 6, "0 1 00 1 11 11 00 5 11 00 00 00 00"},
                             Selection{kMultiNx, kSix, 0, 12, 12, "0 1 00 1 11 11 00 1 00 00 00 00 11"},
                             Selection{kMulti, kSix, 0, 12, 12, "0 1 00 1 11 11 00 1 00 00 00 00 00"},
                             Selection{kMultiNx, kThree, 2, 12, 12, "0 1 00 0 10 10 00 1 00 00 00 00 10"}),
                         selectionName);

TEST(RuleSelection, TheSingleRuleJudgesTheValueAgainstItsLevelsLimitsOnly) {
  struct Case {
    double value;
    int32_t expected;
  };
  const Case cases[] = {{10.0, 1}, {5.0, 1}, {20.0, 1}, {4.999, 4}, {20.001, 3}, {-1.0, 4}};
  for (const Case& c : cases) {
    RuleBench bench;
    bench.source.value = c.value;
    bench.source.lowLimit = 5.0;
    bench.source.highLimit = 20.0;
    bench.source.within = {9.0};  // never consulted
    RuleSelection(bench.source, bench.recorder, bench.zScores, RULE_CRITERIA_SINGLE_RULE, kTwo, 0)
        .DetermineAcceptanceCriteria();
    EXPECT_EQ(bench.statuses(), std::to_string(c.expected) + " 0 00 0 00 00 00 0 00 00 00 00 00") << c.value;
    EXPECT_TRUE(bench.source.requestedRuleTypes.empty());
  }
}

// For result 0 the source is asked for within then across; for 1 and 5 only within. The expected
// string is empty because the returned statuses are not compared.
TEST(RuleSelection, AcrossZScoresAreReadForTheFirstResultOfTheRunOnly) {
  for (const int16_t resultIndex : {0, 1, 5}) {
    RuleBench bench;
    selectedStatuses({kMulti, kTwo, resultIndex, 4, 4, ""}, bench);
    const std::vector<enumRuleType> expected =
        resultIndex == 0 ? std::vector{RULE_TYPE_WITHIN, RULE_TYPE_ACROSS} : std::vector{RULE_TYPE_WITHIN};
    EXPECT_EQ(bench.source.requestedRuleTypes, expected) << resultIndex;
  }
}

// These counts raise kVerdictorsError instead of storing 5: across counts below the number of
// controls (3 with four, 1 with two, 2 with three, 5 with six) and a within count of 0. An unnamed
// control count of 5 is refused in ProcessAcrossRules for result 0 and in ProcessWithinRules for
// result 1. The source lists the refusing method first, then each caller outward.
TEST(RuleSelection, CountsTheRulesCannotServeAreRefused) {
  const Selection cases[] = {
      {kMulti, kFour, 0, 5, 3, "|Verdictors::ProcessAcrossRules"},
      {kMulti, kFour, 0, 5, 2, "|Verdictors::ProcessAcrossRules"},
      {kMulti, kTwo, 0, 5, 1, "|Verdictors::ProcessAcrossRules"},
      {kMulti, kThree, 0, 5, 2, "|Verdictors::ProcessAcrossRules"},
      {kMultiNx, kSix, 0, 5, 5, "|Verdictors::ProcessAcrossRules"},
      {kMulti, static_cast<enumNumberOfControls>(5), 0, 12, 12, "|Verdictors::ProcessAcrossRules"},
      {kMulti, static_cast<enumNumberOfControls>(5), 1, 12, 12, "|Verdictors::ProcessWithinRules"},
      {kMulti, kTwo, 1, 0, 12, "|Verdictors::ProcessWithinRules"},
      {kMultiNx, kSix, 0, 0, 6, "|Verdictors::ProcessWithinRules"},
  };
  for (const Selection& c : cases) {
    RuleBench bench;
    const platform::Error error = expectedError([&] { selectedStatuses(c, bench); });
    EXPECT_EQ(error.number(), kVerdictorsError);
    EXPECT_EQ(error.source().toStdString(),
              std::string(c.expected) + "|Verdictors::QCMultiRules|Verdictors::DetermineAcceptanceCriteria");
  }
}

// Values 0, 4 and -1 are outside the rule families, so DetermineAcceptanceCriteria refuses them
// itself and no status is written.
TEST(RuleSelection, CriteriaOutsideTheRuleFamiliesAreRefused) {
  for (const int32_t criteria : {0, 4, -1}) {
    RuleBench bench;
    const platform::Error error = expectedError([&] {
      selectedStatuses({static_cast<enumRuleCriteria>(criteria), kTwo, 0, 12, 12, ""}, bench);
    });
    EXPECT_EQ(error.number(), kVerdictorsError);
    EXPECT_EQ(error.source(), "|Verdictors::DetermineAcceptanceCriteria");
    EXPECT_EQ(bench.statuses(), kNothingStored);
  }
}

// A NumOfWithinRun failure raised inside 1-3s gathers the name of every method it leaves,
// innermost first, ending at DetermineAcceptanceCriteria.
TEST(RuleSelection, AFailureOfTheArchiveCarriesTheSelectionTrail) {
  RuleBench bench;
  bench.source.within = passing(3);
  bench.source.across = passing(3);
  bench.source.withinRunError = true;
  const platform::Error error = expectedError([&] {
    RuleSelection(bench.source, bench.recorder, bench.zScores, kMulti, kTwo, 0).DetermineAcceptanceCriteria();
  });
  EXPECT_EQ(error.source(),
            "|Verdictors::Multi_1_3S|Verdictors::ProcessWithinRules|Verdictors::QCMultiRules"
            "|Verdictors::DetermineAcceptanceCriteria");
}

}  // namespace
}  // namespace verdictors
