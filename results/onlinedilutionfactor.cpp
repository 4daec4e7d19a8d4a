/*
 * Ties the dilution factor member to its column.
 */
#include "results/onlinedilutionfactor.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

// One binding; no setter of this record marks a change.
void OnLineDilutionFactor::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_DilutionFactor, QStringLiteral("DilutionFactor"), QStringLiteral("Dil_Factor"));
}

}  // namespace reckoner
