/*
 * Judges the trend rules for one control result from the z-score lists it is handed and stores
 * each verdict in the shared recorder under the rule's index. Multi_7t_Within reads the seven
 * newest within z-scores. Multi_NX reads the first N of the within or across list and picks the
 * recorder slot for N through the save methods; the across slot sits one after the within slot of
 * the same N.
 */
#include "qcevaluation/trendrulechecks.h"

#include <algorithm>

#include "qcevaluation/ruleverdict.h"
#include "qcevaluation/verdictorserrors.h"
#include "qcevaluation/verdictorsevaluate.h"

namespace verdictors {

using namespace globals;

namespace {

// Rule index of Nx within; the across rule of the same N follows it.
int32_t nxWithinIndex(int32_t N) {
  // Each within index is even and its across twin is the next one. For example, N 9 gives
  // Rule_9x_Within 16, and the across save uses 17.
  switch (N) {
    case 6:
      return Rule_6x_Within;
    case 8:
      return Rule_8x_Within;
    case 9:
      return Rule_9x_Within;
    case 10:
      return Rule_10x_Within;
    case 12:
      return Rule_12x_Within;
    default:
      raiseVerdictorsError();
  }
}

}  // namespace

void TrendRuleChecks::Multi_7t_Within() {
  kVerdictorsTrail.plain("Multi_7t_Within", [&] {
    // Copy raises a subscript error when fewer than seven within z-scores are held, so the rule
    // needs a history of at least seven.
    const std::vector<double> seven = m_zScores.Copy(RULE_TYPE_WITHIN, 0, 7);
    // Only neighbours are compared: two equal neighbours break both trends.
    int rises = 0;
    int falls = 0;
    for (size_t k = 0; k + 1 < seven.size(); ++k) {
      // The list is newest first, so seven[k] > seven[k + 1] is a step up over time. Six rises out
      // of six steps is the full run.
      if (seven[k] > seven[k + 1]) ++rises;
      if (seven[k] < seven[k + 1]) ++falls;
    }
    m_recorder.SetEvaluationStatus(Rule_7t_Within, ruleVerdict(rises == 6, falls == 6));
  });
}

void TrendRuleChecks::Multi_NX(enumRuleType enRuleType, int32_t N) {
  kVerdictorsTrail.plain("Multi_NX", [&] {
    // The type is checked before Copy, so an unknown type raises the library error rather than a
    // subscript error. Fewer than N z-scores raises from Copy.
    if (enRuleType != RULE_TYPE_WITHIN && enRuleType != RULE_TYPE_ACROSS) raiseVerdictorsError();
    const std::vector<double> values = m_zScores.Copy(enRuleType, 0, N);
    const auto above = std::count_if(values.begin(), values.end(), [](double z) { return z > 0; });
    const auto below = std::count_if(values.begin(), values.end(), [](double z) { return z < 0; });
    const enumRuleEvaluateStatus status = ruleVerdict(above == N, below == N);
    // N is looked up only when the verdict is saved, after the z-scores were read.
    if (enRuleType == RULE_TYPE_WITHIN)
      SaveNxWithinStatus(N, status);
    else
      SaveNxAcrossStatus(N, status);
  });
}

void TrendRuleChecks::SaveNxWithinStatus(int32_t N, enumRuleEvaluateStatus status) {
  kVerdictorsTrail.plain("SaveNxWithinStatus", [&] { m_recorder.SetEvaluationStatus(nxWithinIndex(N), status); });
}

void TrendRuleChecks::SaveNxAcrossStatus(int32_t N, enumRuleEvaluateStatus status) {
  // For example, N 12 stores at 20 + 1 = 21, Rule_12x_Across.
  kVerdictorsTrail.plain("SaveNxAcrossStatus", [&] { m_recorder.SetEvaluationStatus(nxWithinIndex(N) + 1, status); });
}

}  // namespace verdictors
