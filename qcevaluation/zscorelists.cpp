/*
 * Keeps the within and across z-score lists read by the rule checks. Set replaces a whole list;
 * Copy and At hand out bounds-checked copies.
 */
#include "qcevaluation/zscorelists.h"

#include "qcevaluation/verdictorserrors.h"

namespace verdictors {

using namespace globals;

void ZScoreLists::Set(enumRuleType enRuleType, std::vector<double> zScores) {
  if (enRuleType == RULE_TYPE_WITHIN)
    m_within = std::move(zScores);
  else if (enRuleType == RULE_TYPE_ACROSS)
    m_across = std::move(zScores);
  else
    raiseVerdictorsError();
}

const std::vector<double>& ZScoreLists::list(enumRuleType enRuleType) const {
  if (enRuleType == RULE_TYPE_WITHIN) return m_within;
  if (enRuleType == RULE_TYPE_ACROSS) return m_across;
  raiseVerdictorsError();
}

int32_t ZScoreLists::Count(enumRuleType enRuleType) const { return static_cast<int32_t>(list(enRuleType).size()); }

std::vector<double> ZScoreLists::Copy(enumRuleType enRuleType, int32_t first, int32_t count) const {
  const std::vector<double>& source = list(enRuleType);
  // Summed in 64 bits so that a first and count near the int32 limit cannot wrap. For example,
  // first 2 with count 5 on six values gives 7 > 6 and raises.
  if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > static_cast<int64_t>(source.size()))
    throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange);
  return {source.begin() + first, source.begin() + first + count};
}

// A count of 1 has passed the bounds check, so front() always has an element.
double ZScoreLists::At(enumRuleType enRuleType, int32_t index) const { return Copy(enRuleType, index, 1).front(); }

}  // namespace verdictors
