// The published one-level worked example of the Westgard multirules (mean 47, SD 3, 57 values, one
// value per run) replayed through this system's within-level rules with its history rules: a z-score
// history holds at most the 12 newest values and ends before the values of a run that failed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qcevaluation/ruleselection.h"
#include "qcevaluation/tests/rulebench.h"

namespace verdictors {

using namespace globals;
namespace {

using testing::RuleBench;

const std::vector<double> kValues = {
    42.5, 55.1, 46.4, 47.0, 43.1, 56.9, 41.3, 44.9, 45.5, 41.3, 47.0, 37.7, 41.6, 53.3, 55.4, 44.6, 47.3, 48.2, 41.3,
    42.8, 44.3, 47.6, 44.3, 45.8, 47.6, 39.8, 39.8, 50.9, 49.7, 45.5, 45.2, 47.3, 47.9, 44.3, 40.1, 48.2, 40.7, 41.9,
    43.4, 43.7, 49.7, 42.2, 52.1, 44.6, 45.2, 45.8, 41.6, 41.3, 44.9, 43.7, 45.2, 50.6, 50.3, 51.2, 51.5, 44.3, 41.6};
constexpr double kMean = 47.0;
constexpr double kSD = 3.0;

// Value number (1-based) -> the rule that rejected it and on which side ("4-1s low").
using Rejections = std::map<int, std::string>;

std::string ruleName(int index) {
  static const char* names[] = {
      "single", "1-3s",        "2-2s", "2-2s across", "R-4s",      "3-1s", "3-1s across", "2of3-2s", "2of3-2s across",
      "4-1s",   "4-1s across", "7T",   "6x",          "6x across", "8x",   "8x across",   "9x",      "9x across",
      "10x",    "10x across",  "12x",  "12x across"};
  return names[index];
}

// Each value is the one result of its level in its run. Only the within-level rules are replayed:
// the across rules compare the levels of one run, and this example has a single level.
Rejections replay(enumNumberOfControls numberOfControls) {
  Rejections rejections;
  std::vector<double> history;  // newest first
  for (size_t i = 0; i < kValues.size(); ++i) {
    history.insert(history.begin(), (kValues[i] - kMean) / kSD);
    if (history.size() > 12) history.pop_back();

    RuleBench bench;
    bench.source.withinRun = 1;
    bench.zScores.Set(RULE_TYPE_WITHIN, history);
    RuleSelection(bench.source, bench.recorder, bench.zScores, RULE_CRITERIA_MULTIRULES_NX, numberOfControls, 1)
        .ProcessWithinRules();
    const typeEvaluateData record = bench.recorder.GetEvaluateData();
    if (record.OverallStatus != QCR_FAILED) continue;
    for (int index = 0; index < kRuleCount; ++index) {
      const int32_t status = record.RuleStatus[static_cast<size_t>(index)];
      if (status == QCR_FAILED_HIGH || status == QCR_FAILED_LOW)
        rejections[static_cast<int>(i) + 1] += ruleName(index) + (status == QCR_FAILED_HIGH ? " high" : " low");
    }
    // The failed run's results are flagged: later histories end before them.
    history.clear();
  }
  return rejections;
}

TEST(WestgardExample, FourControlsRejectWhereThePublishedExampleDoes) {
  const Rejections expected = {{6, "1-3s high"}, {12, "1-3s low"}, {15, "2-2s high"}, {27, "2-2s low"},
                               {40, "4-1s low"}, {51, "8x low"},   {55, "4-1s high"}};
  EXPECT_EQ(replay(NUMBER_OF_CONTROLS_FOUR), expected);
}

TEST(WestgardExample, TwoControlsTakeTheLargestNAndMissTheEightX) {
  // At value 51 the history reaches back to value 41 (value 40's run failed): eleven z-scores.
  // With two controls this system judges the largest N the history allows, 10x, over values 42 to
  // 51, and value 43 lies above the mean; the 8x of the published example needs four controls here.
  // Without that rejection value 55 is still caught by 4-1s.
  const Rejections expected = {{6, "1-3s high"}, {12, "1-3s low"}, {15, "2-2s high"},
                               {27, "2-2s low"}, {40, "4-1s low"}, {55, "4-1s high"}};
  EXPECT_EQ(replay(NUMBER_OF_CONTROLS_TWO), expected);
}

}  // namespace
}  // namespace verdictors
