/*
 * Binds the configuration fields to their IC_ columns under property names equal to the getter
 * names.
 */
#include "results/configparameters.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void ConfigParameters::addBindings(platform::db::BindingCollection& binding) {
  // Min_CPS_Count is bound to IC_MinCPS and Attenuation_Factor to IC_AttenFactor, so the column
  // names are not the property names.
  binding.Add(&m_Min_CPS_Count, QStringLiteral("Min_CPS_Count"), QStringLiteral("IC_MinCPS"));
  binding.Add(&m_PMT_Multiplier, QStringLiteral("PMT_Multiplier"), QStringLiteral("IC_PMTMultiplier"));
  binding.Add(&m_Hardware_Factor, QStringLiteral("Hardware_Factor"), QStringLiteral("IC_HardwareFactor"));
  binding.Add(&m_Attenuation_Factor, QStringLiteral("Attenuation_Factor"), QStringLiteral("IC_AttenFactor"));
  binding.Add(&m_DarkCountMeanLimit, QStringLiteral("DarkCountMeanLimit"), QStringLiteral("IC_DarkCntMeanLimit"));
  binding.Add(&m_DarkCountLimit, QStringLiteral("DarkCountLimit"), QStringLiteral("IC_DarkCntLimit"));
}

}  // namespace reckoner
