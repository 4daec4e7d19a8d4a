#pragma once
// The rules' one way into the evaluation under way, and the record built from it afterwards.
#include <cstdint>

#include "globals/varenluxglobals.h"
#include "qcevaluation/verdictorsevaluate.h"

namespace verdictors {

class EvaluationRecorder {
 public:
  explicit EvaluationRecorder(VerdictorsEvaluate& evaluation) : m_evaluation(evaluation) {}

  // Stores one rule's status under its rule index; an index outside 0 to 21 raises 0x80047E38
  // and changes nothing.
  void SetEvaluationStatus(int32_t lRuleIndex, globals::enumRuleEvaluateStatus status);
  // The 22 rule statuses in rule index order, the overall status and the complete flag.
  globals::typeEvaluateData GetEvaluateData() const;

 private:
  VerdictorsEvaluate& m_evaluation;
};

}  // namespace verdictors
