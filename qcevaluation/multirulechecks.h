#pragma once
// The six fixed multirules on z-scores (1-3s, 2-2s, R-4s, 2 of 3 2s, 3-1s, 4-1s), within the result's
// control level or across the levels of its test. Which checks run, and with how many z-scores at
// hand, is the rule selection's choice: the checks themselves test no counts.
#include <array>
#include <cstddef>
#include <cstdint>

#include "globals/varenluxglobals.h"
#include "qcevaluation/evaluationrecorder.h"
#include "qcevaluation/iqcrulesource.h"
#include "qcevaluation/zscorelists.h"

namespace verdictors {

class MultiRuleChecks {
 public:
  MultiRuleChecks(const ZScoreLists& zScores, globals::enumNumberOfControls numberOfControls, IQCRuleSource& source,
                  EvaluationRecorder& recorder)
      : m_zScores(zScores), m_numberOfControls(numberOfControls), m_source(source), m_recorder(recorder) {}

  // 1-3s on the level's z-scores of this run (as many as NumOfWithinRun), newest first, up to the
  // first that fails.
  void Multi_1_3S();
  bool Process_1_3S(double z);

  // R-4s on the newest z-score of each level: range above 4, high when the maximum is the newer.
  void Multi_R_4S_Across();

  // 2-2s; across with four controls the newest four are judged as two pairs.
  void Multi_2_2s(globals::enumRuleType enRuleType);
  bool Process_2_2s(const std::array<double, 2>& pair, globals::enumRuleType enRuleType);

  // 2 of 3 2s and 3-1s; across with six controls the newest six are judged as two triples.
  void Multi_2of3_2s(globals::enumRuleType enRuleType);
  bool Process_2of3_2s(const std::array<double, 3>& triple, globals::enumRuleType enRuleType);
  void Multi_3_1s(globals::enumRuleType enRuleType);
  bool Process_3_1s(const std::array<double, 3>& triple, globals::enumRuleType enRuleType);

  // 4-1s on the newest four z-scores of that kind, whatever the number of controls.
  void Multi_4_1S(globals::enumRuleType enRuleType);

 private:
  template <std::size_t N>
  using GroupCheck = bool (MultiRuleChecks::*)(const std::array<double, N>&, globals::enumRuleType);

  // Judges the first group; across with `twoGroupControls` controls, and only when the first group
  // passed, the second group too.
  template <std::size_t N>
  void judgeGroups(globals::enumRuleType enRuleType, int32_t twoGroupControls, GroupCheck<N> check);
  // Stores the verdict under the rule index of that side; an unknown side stores nothing and fails.
  bool report(globals::enumRuleType enRuleType, int32_t withinIndex, int32_t acrossIndex,
              globals::enumRuleEvaluateStatus status);

  const ZScoreLists& m_zScores;
  globals::enumNumberOfControls m_numberOfControls;
  IQCRuleSource& m_source;
  EvaluationRecorder& m_recorder;
};

}  // namespace verdictors
