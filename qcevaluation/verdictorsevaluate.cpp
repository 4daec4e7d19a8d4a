/*
 * Keeps one status per rule index and a failed mark that any failing status sets until Init clears
 * it. Every rule property stores through LetRule and reads through GetRule.
 */
#include "qcevaluation/verdictorsevaluate.h"

namespace verdictors {

using namespace globals;

void VerdictorsEvaluate::LetRule(enumRuleIndex rule, enumRuleEvaluateStatus status) {
  // at() raises std::out_of_range for an index outside 0 to 21.
  m_statuses.at(static_cast<std::size_t>(rule)) = status;
  UpdateOverallStatus(status);
}

enumRuleEvaluateStatus VerdictorsEvaluate::GetRule(enumRuleIndex rule) const {
  return m_statuses.at(static_cast<std::size_t>(rule));
}

enumRuleEvaluateStatus VerdictorsEvaluate::Rule_Status() const { return m_failed ? QCR_FAILED : QCR_PASSED; }

void VerdictorsEvaluate::Init() { m_failed = false; }

void VerdictorsEvaluate::UpdateOverallStatus(enumRuleEvaluateStatus status) {
  // A later pass does not clear an earlier failure of the same evaluation.
  if (!m_failed && (status == QCR_FAILED || status == QCR_FAILED_HIGH || status == QCR_FAILED_LOW)) m_failed = true;
}

}  // namespace verdictors
