#pragma once
// The two z-score histories that the multirules judge, newest first: the result's own control level
// (within) and every level of its test (across).
#include <cstdint>
#include <vector>

#include "globals/varenluxglobals.h"

namespace verdictors {

class ZScoreLists {
 public:
  // Replaces the list of that kind; a rule type other than 40 or 41 raises 0x80047E38.
  void Set(globals::enumRuleType enRuleType, std::vector<double> zScores);

  // How many z-scores of that kind are held; a rule type other than 40 or 41 raises 0x80047E38.
  int32_t Count(globals::enumRuleType enRuleType) const;
  // A copy of `count` z-scores of that kind from index `first` on. A rule type other than 40 or 41
  // raises 0x80047E38; reading past the end of the list raises error 9.
  std::vector<double> Copy(globals::enumRuleType enRuleType, int32_t first, int32_t count) const;
  // One z-score, with the same checks as Copy.
  double At(globals::enumRuleType enRuleType, int32_t index) const;

 private:
  const std::vector<double>& list(globals::enumRuleType enRuleType) const;

  std::vector<double> m_within;
  std::vector<double> m_across;
};

}  // namespace verdictors
