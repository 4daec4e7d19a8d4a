/*
 * Binds the red line, result and level IDs, z-score and QC flag to CLR_ columns. The property
 * names match those passed to markChanged in ControlResult's setters.
 */
#include "results/controlresult.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void ControlResult::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_QCRedLine, QStringLiteral("QCRedLine"), QStringLiteral("CLR_QCRedLined"));
  binding.Add(&m_ResultID, QStringLiteral("ResultID"), QStringLiteral("CLR_ResultsID"));
  binding.Add(&m_LevelsID, QStringLiteral("LevelsID"), QStringLiteral("CLR_LevelsID"));
  binding.Add(&m_ZScore, QStringLiteral("ZScore"), QStringLiteral("CLR_ZScore"));
  binding.Add(&m_UsedForQC, QStringLiteral("UsedForQC"), QStringLiteral("CLR_UsedForQC"));
}

}  // namespace reckoner
