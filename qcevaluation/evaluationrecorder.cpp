/*
 * Writes rule statuses into the shared VerdictorsEvaluate one rule index at a time and reads them
 * all back as one record, so a record holds every status set before it was built.
 */
#include "qcevaluation/evaluationrecorder.h"

#include "qcevaluation/verdictorserrors.h"

namespace verdictors {

using namespace globals;

void EvaluationRecorder::SetEvaluationStatus(int32_t lRuleIndex, enumRuleEvaluateStatus status) {
  kVerdictorsTrail.plain("SetEvaluationStatus", [&] {
    // The range check comes before the cast, so no value outside the enum reaches LetRule.
    if (lRuleIndex < 0 || lRuleIndex >= kRuleCount) raiseVerdictorsError();
    m_evaluation.LetRule(static_cast<enumRuleIndex>(lRuleIndex), status);
  });
}

typeEvaluateData EvaluationRecorder::GetEvaluateData() const {
  typeEvaluateData record;
  for (int32_t index = 0; index < kRuleCount; ++index)
    record.RuleStatus[static_cast<size_t>(index)] = m_evaluation.GetRule(static_cast<enumRuleIndex>(index));
  record.OverallStatus = m_evaluation.Rule_Status();
  record.Complete = m_evaluation.Rule_Complete();
  return record;
}

}  // namespace verdictors
