/*
 * Applies the fixed multirules to z-scores held in ZScoreLists, newest first, and writes each
 * verdict through the EvaluationRecorder under the within or across rule index. Each Multi_ method
 * picks the values, and a Process_ step turns them into a status with ruleVerdict, testing the
 * high side before the low. Process_ methods return true only on a pass, which lets Multi_1_3S and
 * judgeGroups stop at the first failing group. The checks trust the caller for counts: they ask
 * Copy for exactly as many z-scores as the rule reads.
 */
#include "qcevaluation/multirulechecks.h"

#include <algorithm>
#include <cmath>

#include "qcevaluation/ruleverdict.h"
#include "qcevaluation/verdictorserrors.h"
#include "qcevaluation/verdictorsevaluate.h"

namespace verdictors {

using namespace globals;

namespace {

bool isRuleType(enumRuleType enRuleType) { return enRuleType == RULE_TYPE_WITHIN || enRuleType == RULE_TYPE_ACROSS; }

template <size_t N>
std::array<double, N> group(const std::vector<double>& values, size_t first) {
  std::array<double, N> result{};
  // Reads N values from position `first`, so `values` must hold at least first plus N entries.
  std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), N, result.begin());
  return result;
}

template <size_t N>
bool allAbove(const std::array<double, N>& values, double limit) {
  return std::all_of(values.begin(), values.end(), [limit](double z) { return z > limit; });
}

template <size_t N>
bool allBelow(const std::array<double, N>& values, double limit) {
  return std::all_of(values.begin(), values.end(), [limit](double z) { return z < limit; });
}

}  // namespace

bool MultiRuleChecks::report(enumRuleType enRuleType, int32_t withinIndex, int32_t acrossIndex,
                             enumRuleEvaluateStatus status) {
  if (enRuleType == RULE_TYPE_WITHIN)
    m_recorder.SetEvaluationStatus(withinIndex, status);
  else if (enRuleType == RULE_TYPE_ACROSS)
    m_recorder.SetEvaluationStatus(acrossIndex, status);
  else
    return false;
  // True only on a pass, so a caller can stop at the first failing group.
  return status == QCR_PASSED;
}

template <size_t N>
void MultiRuleChecks::judgeGroups(enumRuleType enRuleType, int32_t twoGroupControls, GroupCheck<N> check) {
  if (!isRuleType(enRuleType)) raiseVerdictorsError();
  // Example: 2-2s across with four controls asks for 4 z-scores and judges (z0, z1) then (z2, z3);
  // with two controls it asks for 2 and judges one pair.
  const bool twoGroups = enRuleType == RULE_TYPE_ACROSS && m_numberOfControls == twoGroupControls;
  const std::vector<double> values = m_zScores.Copy(enRuleType, 0, static_cast<int32_t>(twoGroups ? 2 * N : N));
  // A failing first group ends the check, so its status is the one left stored.
  if (!(this->*check)(group<N>(values, 0), enRuleType) || !twoGroups) return;
  (this->*check)(group<N>(values, N), enRuleType);
}

void MultiRuleChecks::Multi_1_3S() {
  kVerdictorsTrail.plain("Multi_1_3S", [&] {
    const int16_t count = m_source.NumOfWithinRun();
    // Every z-score writes the same Rule_1_3s slot, so the loop must stop at the first failure:
    // z-scores 1, 3.5, 0 store passed, then failed high, and the 0 is never judged.
    for (int32_t index = 0; index < count; ++index)
      if (!Process_1_3S(m_zScores.At(RULE_TYPE_WITHIN, index))) break;
  });
}

bool MultiRuleChecks::Process_1_3S(double z) {
  return kVerdictorsTrail.plain("Process_1_3S", [&] {
    const enumRuleEvaluateStatus status = ruleVerdict(z > 3, z < -3);
    m_recorder.SetEvaluationStatus(Rule_1_3s, status);
    return status == QCR_PASSED;
  });
}

void MultiRuleChecks::Multi_R_4S_Across() {
  kVerdictorsTrail.plain("Multi_R_4S_Across", [&] {
    // At least one control is needed for there to be a newest z-score to index.
    if (m_numberOfControls < 1) throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange);
    const std::vector<double> values = m_zScores.Copy(RULE_TYPE_ACROSS, 0, m_numberOfControls);
    // Of equal extremes the newest (lowest index) counts.
    size_t maximumIndex = 0;
    size_t minimumIndex = 0;
    for (size_t index = 0; index < values.size(); ++index) {
      if (values[index] > values[maximumIndex]) maximumIndex = index;
      if (values[index] < values[minimumIndex]) minimumIndex = index;
    }
    const double range = std::abs(values[maximumIndex] - values[minimumIndex]);
    enumRuleEvaluateStatus status = QCR_PASSED;
    // The higher index is the older z-score: values 2.5 then -2 give a range of 4.5 with the
    // maximum at 0 and the minimum at 1, so failed high.
    if (range > 4) status = maximumIndex > minimumIndex ? QCR_FAILED_LOW : QCR_FAILED_HIGH;
    m_recorder.SetEvaluationStatus(Rule_R_4s_Across, status);
  });
}

void MultiRuleChecks::Multi_2_2s(enumRuleType enRuleType) {
  kVerdictorsTrail.plain("Multi_2_2s",
                         [&] { judgeGroups<2>(enRuleType, NUMBER_OF_CONTROLS_FOUR, &MultiRuleChecks::Process_2_2s); });
}

bool MultiRuleChecks::Process_2_2s(const std::array<double, 2>& pair, enumRuleType enRuleType) {
  return kVerdictorsTrail.plain("Process_2_2s", [&] {
    return report(enRuleType, Rule_2_2s_Within, Rule_2_2s_Across, ruleVerdict(allAbove(pair, 2), allBelow(pair, -2)));
  });
}

void MultiRuleChecks::Multi_2of3_2s(enumRuleType enRuleType) {
  kVerdictorsTrail.plain(
      "Multi_2of3_2s", [&] { judgeGroups<3>(enRuleType, NUMBER_OF_CONTROLS_SIX, &MultiRuleChecks::Process_2of3_2s); });
}

bool MultiRuleChecks::Process_2of3_2s(const std::array<double, 3>& triple, enumRuleType enRuleType) {
  return kVerdictorsTrail.plain("Process_2of3_2s", [&] {
    // The two values need not be adjacent: 2.5, 0, 2.1 fails high although the middle one passes.
    const auto high = std::count_if(triple.begin(), triple.end(), [](double z) { return z > 2; });
    const auto low = std::count_if(triple.begin(), triple.end(), [](double z) { return z < -2; });
    return report(enRuleType, Rule_2of3_2s_Within, Rule_2of3_2s_Across, ruleVerdict(high >= 2, low >= 2));
  });
}

void MultiRuleChecks::Multi_3_1s(enumRuleType enRuleType) {
  kVerdictorsTrail.plain("Multi_3_1s",
                         [&] { judgeGroups<3>(enRuleType, NUMBER_OF_CONTROLS_SIX, &MultiRuleChecks::Process_3_1s); });
}

bool MultiRuleChecks::Process_3_1s(const std::array<double, 3>& triple, enumRuleType enRuleType) {
  return kVerdictorsTrail.plain("Process_3_1s", [&] {
    return report(enRuleType, Rule_3_1s_Within, Rule_3_1s_Across,
                  ruleVerdict(allAbove(triple, 1), allBelow(triple, -1)));
  });
}

void MultiRuleChecks::Multi_4_1S(enumRuleType enRuleType) {
  kVerdictorsTrail.plain("Multi_4_1S", [&] {
    if (!isRuleType(enRuleType)) raiseVerdictorsError();
    const std::array<double, 4> four = group<4>(m_zScores.Copy(enRuleType, 0, 4), 0);
    // Only one group is judged, so the pass flag that report returns is not needed.
    report(enRuleType, Rule_4_1s_Within, Rule_4_1s_Across, ruleVerdict(allAbove(four, 1), allBelow(four, -1)));
  });
}

}  // namespace verdictors
