/*
 * Binds a control level's target mean and SD, its ID and its QC flag to Lev_ columns. Lev_ID is
 * the only one whose property name and column name match.
 */
#include "results/controllevels.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void ControlLevels::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_TargetMean, QStringLiteral("TargetMean"), QStringLiteral("Lev_Mean"));
  binding.Add(&m_TargetSD, QStringLiteral("TargetSD"), QStringLiteral("Lev_SD"));
  binding.Add(&m_Lev_ID, QStringLiteral("Lev_ID"), QStringLiteral("Lev_ID"));
  binding.Add(&m_UsedForQC, QStringLiteral("UsedForQC"), QStringLiteral("Lev_UsedForQC"));
}

}  // namespace reckoner
