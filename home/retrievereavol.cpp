/*
 * Binds the single volume member to the TV_ReagentVol column of its row.
 */
#include "home/retrievereavol.h"

#include "platform/db/bindingcollection.h"

namespace frontdesk {

void RetrieveReaVol::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ReagentVol, QStringLiteral("ReagentVol"), QStringLiteral("TV_ReagentVol"));
}

}  // namespace frontdesk
