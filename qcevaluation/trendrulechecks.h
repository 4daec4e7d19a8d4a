#pragma once
// The 7T trend rule on the result's own level and the N-on-one-side rules (6x, 8x, 9x, 10x, 12x)
// within its level or across the levels of its test.
#include <cstdint>

#include "globals/varenluxglobals.h"
#include "qcevaluation/evaluationrecorder.h"
#include "qcevaluation/zscorelists.h"

namespace verdictors {

class TrendRuleChecks {
 public:
  TrendRuleChecks(const ZScoreLists& zScores, EvaluationRecorder& recorder)
      : m_zScores(zScores), m_recorder(recorder) {}

  // Seven newest within z-scores: every one above (below) the older one before it fails high (low).
  void Multi_7t_Within();
  // The first N z-scores of that kind all above (below) 0 fail high (low); exactly 0 counts for neither.
  void Multi_NX(globals::enumRuleType enRuleType, int32_t N);
  // Store the verdict of Nx under the rule index of N; an N other than 6, 8, 9, 10 or 12 raises
  // 0x80047E38.
  void SaveNxWithinStatus(int32_t N, globals::enumRuleEvaluateStatus status);
  void SaveNxAcrossStatus(int32_t N, globals::enumRuleEvaluateStatus status);

 private:
  const ZScoreLists& m_zScores;
  EvaluationRecorder& m_recorder;
};

}  // namespace verdictors
