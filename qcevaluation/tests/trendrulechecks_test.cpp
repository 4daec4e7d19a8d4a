/*
 * Each case builds TrendRuleChecks on the bench's zScores and recorder. Multi_7t_Within judges the
 * within list, and Multi_NX judges the list of the given side with a given N; each writes one rule
 * index. Refused calls are checked for error number, source trail and an unchanged statuses
 * string.
 */
#include "qcevaluation/trendrulechecks.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/testing/errorcapture.h"
#include "qcevaluation/tests/rulebench.h"

namespace verdictors {

using namespace globals;
namespace {

using platform::testing::expectedError;
using testing::kNothingStored;
using testing::RuleBench;

// The seven newest values, listed newest first, are compared pair by pair: six steps with each
// newer value above its older neighbour store QCR_FAILED_HIGH, six the other way QCR_FAILED_LOW.
// One equal or reversed pair passes, and values past the seventh are never read.
TEST(TrendRuleChecks, SevenTJudgesTheSevenNewestNeighbourByNeighbour) {
  struct Case {
    const char* what;
    std::vector<double> within;
    int32_t expected;
  };
  const Case cases[] = {
      {"six rises", {2.5, 2.0, 1.5, 1.0, 0.5, 0.0, -0.5}, QCR_FAILED_HIGH},
      {"six falls", {-2.5, -2.0, -1.5, -1.0, -0.5, 0.0, 0.5}, QCR_FAILED_LOW},
      {"equal neighbours break it", {2.5, 2.0, 1.5, 1.5, 0.5, 0.0, -0.5}, QCR_PASSED},
      {"one fall among rises", {2.5, 2.0, 1.5, 1.0, 0.5, 0.6, -0.5}, QCR_PASSED},
      {"older values ignored", {2.5, 2.0, 1.5, 1.0, 0.5, 0.0, -0.5, 3.0, -3.0, 0.0, 9.0, -9.0}, QCR_FAILED_HIGH},
  };
  for (const Case& c : cases) {
    RuleBench bench;
    bench.zScores.Set(RULE_TYPE_WITHIN, c.within);
    TrendRuleChecks(bench.zScores, bench.recorder).Multi_7t_Within();
    EXPECT_EQ(bench.evaluation.GetRule(Rule_7t_Within), c.expected) << c.what;
  }
}

// Multi_NX needs the N newest values all strictly on one side of 0: a single 0.0 among six passes,
// and the ninth value 1.0 in the 8x row is never reached. The status lands at the index for N and
// side, and every other index stays 0.
TEST(TrendRuleChecks, OneSideRulesLandAtTheIndexOfTheirNAndSide) {
  struct Case {
    enumRuleType side;
    int32_t N;
    std::vector<double> zScores;
    enumRuleIndex rule;
    int32_t expected;
  };
  const std::vector<double> twelveAbove(12, 0.4);
  const std::vector<double> twelveBelow(12, -0.4);
  const Case cases[] = {
      {RULE_TYPE_WITHIN, 6, {0.3, 1.2, 0.1, 2.0, 0.7, 0.4}, Rule_6x_Within, QCR_FAILED_HIGH},
      {RULE_TYPE_WITHIN, 6, {0.3, 1.2, 0.0, 2.0, 0.7, 0.4}, Rule_6x_Within, QCR_PASSED},
      {RULE_TYPE_ACROSS, 6, twelveBelow, Rule_6x_Across, QCR_FAILED_LOW},
      {RULE_TYPE_WITHIN, 8, twelveBelow, Rule_8x_Within, QCR_FAILED_LOW},
      {RULE_TYPE_ACROSS, 8, {-1, -2, -0.1, -0.5, -0.2, -3, -1, -0.3, 1.0}, Rule_8x_Across, QCR_FAILED_LOW},
      {RULE_TYPE_WITHIN, 9, twelveAbove, Rule_9x_Within, QCR_FAILED_HIGH},
      {RULE_TYPE_ACROSS, 9, twelveAbove, Rule_9x_Across, QCR_FAILED_HIGH},
      {RULE_TYPE_WITHIN, 10, twelveAbove, Rule_10x_Within, QCR_FAILED_HIGH},
      {RULE_TYPE_ACROSS, 10, {0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, -0.1}, Rule_10x_Across, QCR_PASSED},
      {RULE_TYPE_WITHIN, 12, twelveBelow, Rule_12x_Within, QCR_FAILED_LOW},
      {RULE_TYPE_ACROSS, 12, twelveAbove, Rule_12x_Across, QCR_FAILED_HIGH},
  };
  for (const Case& c : cases) {
    RuleBench bench;
    bench.zScores.Set(c.side, c.zScores);
    TrendRuleChecks(bench.zScores, bench.recorder).Multi_NX(c.side, c.N);
    for (int32_t index = 0; index < kRuleCount; ++index)
      EXPECT_EQ(bench.evaluation.GetRule(static_cast<enumRuleIndex>(index)), index == c.rule ? c.expected : 0)
          << c.N << "x side " << c.side << " index " << index;
  }
}

// Eleven values are held on each side. N 7 within and 11 across have no rule and are refused by
// the save step, whose name comes ahead of Multi_NX. N 12 runs out of values in Multi_NX itself,
// and an unknown side is refused there too.
TEST(TrendRuleChecks, RefusedCallsChangeNoRule) {
  struct Case {
    const char* what;
    std::function<void(TrendRuleChecks&)> call;
    int32_t number;
    const char* source;
  };
  const Case cases[] = {
      {"N without a rule", [](TrendRuleChecks& t) { t.Multi_NX(RULE_TYPE_WITHIN, 7); }, kVerdictorsError,
       "|Verdictors::SaveNxWithinStatus|Verdictors::Multi_NX"},
      {"N eleven across", [](TrendRuleChecks& t) { t.Multi_NX(RULE_TYPE_ACROSS, 11); }, kVerdictorsError,
       "|Verdictors::SaveNxAcrossStatus|Verdictors::Multi_NX"},
      {"unknown side", [](TrendRuleChecks& t) { t.Multi_NX(static_cast<enumRuleType>(42), 6); }, kVerdictorsError,
       "|Verdictors::Multi_NX"},
      {"more than held", [](TrendRuleChecks& t) { t.Multi_NX(RULE_TYPE_WITHIN, 12); },
       platform::RuntimeError::SubscriptOutOfRange, "|Verdictors::Multi_NX"},
      {"save of N seven", [](TrendRuleChecks& t) { t.SaveNxWithinStatus(7, QCR_FAILED_HIGH); }, kVerdictorsError,
       "|Verdictors::SaveNxWithinStatus"},
  };
  for (const Case& c : cases) {
    RuleBench bench;
    bench.zScores.Set(RULE_TYPE_WITHIN, std::vector<double>(11, 0.5));
    bench.zScores.Set(RULE_TYPE_ACROSS, std::vector<double>(11, 0.5));
    TrendRuleChecks trend(bench.zScores, bench.recorder);
    const platform::Error error = expectedError([&] { c.call(trend); });
    EXPECT_EQ(error.number(), c.number) << c.what;
    EXPECT_EQ(error.source(), c.source) << c.what;
    EXPECT_EQ(bench.statuses(), kNothingStored) << c.what;
  }
}

// Six values are one short for 7T, and the out-of-range error leaves the rule unwritten, so the
// status is written only after all seven are read.
TEST(TrendRuleChecks, SevenTWithSixZScoresStoresNothing) {
  RuleBench bench;
  bench.zScores.Set(RULE_TYPE_WITHIN, {2.5, 2.0, 1.5, 1.0, 0.5, 0.0});
  const platform::Error error = expectedError([&] { TrendRuleChecks(bench.zScores, bench.recorder).Multi_7t_Within(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::SubscriptOutOfRange);
  EXPECT_EQ(error.source(), "|Verdictors::Multi_7t_Within");
  EXPECT_EQ(bench.statuses(), kNothingStored);
}

}  // namespace
}  // namespace verdictors
