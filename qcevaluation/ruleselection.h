#pragma once
// Chooses, for one control result of a complete run, which QC rules are judged and on which
// z-scores: the single rule against the level's limits, or the multirules by the number of
// z-scores at hand, the test's number of controls and whether its criteria adds the Nx rules.
// A rule with too few z-scores is stored as not enough data; a rule outside the test's family
// stays not evaluated.
#include <cstdint>

#include "globals/varenluxglobals.h"
#include "qcevaluation/evaluationrecorder.h"
#include "qcevaluation/iqcrulesource.h"
#include "qcevaluation/multirulechecks.h"
#include "qcevaluation/trendrulechecks.h"
#include "qcevaluation/zscorelists.h"

namespace verdictors {

class RuleSelection {
 public:
  // `resultIndex` is the result's place in its run's list: the across rules run for index 0 only.
  RuleSelection(IQCRuleSource& source, EvaluationRecorder& recorder, ZScoreLists& zScores,
                globals::enumRuleCriteria ruleCriteria, globals::enumNumberOfControls numberOfControls,
                int16_t resultIndex);

  void DetermineAcceptanceCriteria();
  void QCSingleRule();
  // Loads the z-score lists, then judges across (first result only) and within.
  void QCMultiRules();
  // Judge the lists as they are held.
  void ProcessAcrossRules();
  void ProcessWithinRules();

 private:
  bool hasPairedLevels() const;
  bool hasTripledLevels() const;
  // The Nx rule of the Nx criteria for n z-scores: the largest N the count allows, or not enough data.
  void judgeOneSide(globals::enumRuleType enRuleType, int32_t zScoreCount);
  // Runs the check when there are z-scores enough for it, else stores not enough data for its rule.
  template <class Check>
  void judgeOrNotEnough(bool enoughData, int32_t ruleIndex, Check&& check);

  IQCRuleSource& m_source;
  EvaluationRecorder& m_recorder;
  ZScoreLists& m_zScores;
  globals::enumRuleCriteria m_ruleCriteria;
  globals::enumNumberOfControls m_numberOfControls;
  int16_t m_resultIndex;
  MultiRuleChecks m_multiRules;
  TrendRuleChecks m_trendRules;
};

}  // namespace verdictors
