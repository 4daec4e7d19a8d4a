/*
 * Decides, for one result, which QC rules are judged, and writes each decision through the
 * EvaluationRecorder either directly or through the owned MultiRuleChecks and TrendRuleChecks,
 * which share its source, recorder and z-score lists. DetermineAcceptanceCriteria is the entry
 * point: the single rule compares the result with its limits, while the multirules load the
 * z-score lists first and then choose checks by the count held, the number of controls and the
 * criteria. Unknown criteria, control counts that are neither pairs nor threes, and too few
 * z-scores for rules that always run raise the verdictors error.
 */
#include "qcevaluation/ruleselection.h"

#include "qcevaluation/verdictorserrors.h"
#include "qcevaluation/verdictorsevaluate.h"

namespace verdictors {

using namespace globals;

RuleSelection::RuleSelection(IQCRuleSource& source, EvaluationRecorder& recorder, ZScoreLists& zScores,
                             enumRuleCriteria ruleCriteria, enumNumberOfControls numberOfControls, int16_t resultIndex)
    : m_source(source),
      m_recorder(recorder),
      m_zScores(zScores),
      m_ruleCriteria(ruleCriteria),
      m_numberOfControls(numberOfControls),
      m_resultIndex(resultIndex),
      m_multiRules(zScores, numberOfControls, source, recorder),
      m_trendRules(zScores, recorder) {}

bool RuleSelection::hasPairedLevels() const {
  return m_numberOfControls == NUMBER_OF_CONTROLS_TWO || m_numberOfControls == NUMBER_OF_CONTROLS_FOUR;
}

bool RuleSelection::hasTripledLevels() const {
  return m_numberOfControls == NUMBER_OF_CONTROLS_THREE || m_numberOfControls == NUMBER_OF_CONTROLS_SIX;
}

template <class Check>
void RuleSelection::judgeOrNotEnough(bool enoughData, int32_t ruleIndex, Check&& check) {
  if (enoughData)
    check();
  else
    m_recorder.SetEvaluationStatus(ruleIndex, QCR_NOT_ENOUGH_DATA);
}

void RuleSelection::DetermineAcceptanceCriteria() {
  kVerdictorsTrail.plain("DetermineAcceptanceCriteria", [&] {
    switch (m_ruleCriteria) {
      case RULE_CRITERIA_SINGLE_RULE:
        QCSingleRule();
        break;
      case RULE_CRITERIA_MULTIRULES:
      case RULE_CRITERIA_MULTIRULES_NX:
        QCMultiRules();
        break;
      default:
        raiseVerdictorsError();
    }
  });
}

void RuleSelection::QCSingleRule() {
  kVerdictorsTrail.plain("QCSingleRule", [&] {
    const double value = m_source.GetResult();
    const double high = m_source.GetHighLimit();
    const double low = m_source.GetLowLimit();
    // Low first; a value equal to a limit is inside.
    enumRuleEvaluateStatus status = QCR_PASSED;
    if (value < low)
      status = QCR_FAILED_LOW;
    else if (value > high)
      status = QCR_FAILED_HIGH;
    m_recorder.SetEvaluationStatus(Rule_Single, status);
  });
}

void RuleSelection::QCMultiRules() {
  kVerdictorsTrail.plain("QCMultiRules", [&] {
    m_zScores.Set(RULE_TYPE_WITHIN, m_source.GetZScores(RULE_TYPE_WITHIN));
    // The across lists are fetched and judged only for the first result of the run, and before the
    // within rules, so their statuses are stored first.
    if (m_resultIndex == 0) {
      m_zScores.Set(RULE_TYPE_ACROSS, m_source.GetZScores(RULE_TYPE_ACROSS));
      ProcessAcrossRules();
    }
    ProcessWithinRules();
  });
}

void RuleSelection::judgeOneSide(enumRuleType enRuleType, int32_t zScoreCount) {
  // Other multirule criteria store nothing for the Nx rules.
  if (m_ruleCriteria != RULE_CRITERIA_MULTIRULES_NX) return;
  // Levels in pairs count from 8x (10x with two controls), levels in threes from 6x (9x with three);
  // 12x from twelve z-scores for all.
  const bool paired = hasPairedLevels();
  int32_t N = 0;
  // Example: two controls with 11 z-scores give N = 10, four controls with 11 give 8, three
  // controls with 7 give 6 and six controls with 10 give 6.
  if (zScoreCount >= 12)
    N = 12;
  else if (paired && zScoreCount >= 10)
    N = m_numberOfControls == NUMBER_OF_CONTROLS_TWO ? 10 : 8;
  else if (paired && zScoreCount >= 8)
    N = 8;
  else if (!paired && zScoreCount >= 9)
    N = m_numberOfControls == NUMBER_OF_CONTROLS_THREE ? 9 : 6;
  else if (!paired && zScoreCount >= 6)
    N = 6;
  const int32_t smallestRule = paired ? Rule_8x_Within : Rule_6x_Within;
  // The across rule index is taken as one past the within index of the smallest rule of the
  // family, so a short count stores not enough data under that index only.
  judgeOrNotEnough(N != 0, enRuleType == RULE_TYPE_ACROSS ? smallestRule + 1 : smallestRule,
                   [&] { m_trendRules.Multi_NX(enRuleType, N); });
}

void RuleSelection::ProcessAcrossRules() {
  kVerdictorsTrail.plain("ProcessAcrossRules", [&] {
    const int32_t n = m_zScores.Count(RULE_TYPE_ACROSS);
    if (hasPairedLevels()) {
      // 2-2s and R-4s need one z-score per level; 4-1s needs four.
      if (n < 2 || (n < 4 && m_numberOfControls == NUMBER_OF_CONTROLS_FOUR)) raiseVerdictorsError();
      m_multiRules.Multi_2_2s(RULE_TYPE_ACROSS);
      m_multiRules.Multi_R_4S_Across();
      // With two controls there may be fewer than four across z-scores, and that case is stored as
      // not enough data.
      judgeOrNotEnough(n >= 4, Rule_4_1s_Across, [&] { m_multiRules.Multi_4_1S(RULE_TYPE_ACROSS); });
    } else if (hasTripledLevels()) {
      if (n < 3 || (n < 6 && m_numberOfControls == NUMBER_OF_CONTROLS_SIX)) raiseVerdictorsError();
      m_multiRules.Multi_R_4S_Across();
      m_multiRules.Multi_2of3_2s(RULE_TYPE_ACROSS);
      m_multiRules.Multi_3_1s(RULE_TYPE_ACROSS);
    } else {
      // Any other number of controls has no across rules and raises.
      raiseVerdictorsError();
    }
    judgeOneSide(RULE_TYPE_ACROSS, n);
  });
}

void RuleSelection::ProcessWithinRules() {
  kVerdictorsTrail.plain("ProcessWithinRules", [&] {
    const int32_t n = m_zScores.Count(RULE_TYPE_WITHIN);
    if (!hasPairedLevels() && !hasTripledLevels()) raiseVerdictorsError();
    if (n < 1) raiseVerdictorsError();
    m_multiRules.Multi_1_3S();
    if (hasPairedLevels()) {
      judgeOrNotEnough(n >= 2, Rule_2_2s_Within, [&] { m_multiRules.Multi_2_2s(RULE_TYPE_WITHIN); });
      judgeOrNotEnough(n >= 4, Rule_4_1s_Within, [&] { m_multiRules.Multi_4_1S(RULE_TYPE_WITHIN); });
    } else if (n >= 3) {
      m_multiRules.Multi_2of3_2s(RULE_TYPE_WITHIN);
      m_multiRules.Multi_3_1s(RULE_TYPE_WITHIN);
    } else {
      m_recorder.SetEvaluationStatus(Rule_2of3_2s_Within, QCR_NOT_ENOUGH_DATA);
      m_recorder.SetEvaluationStatus(Rule_3_1s_Within, QCR_NOT_ENOUGH_DATA);
    }
    // The within trend rule needs seven z-scores of the level whatever the number of controls.
    judgeOrNotEnough(n >= 7, Rule_7t_Within, [&] { m_trendRules.Multi_7t_Within(); });
    judgeOneSide(RULE_TYPE_WITHIN, n);
  });
}

}  // namespace verdictors
