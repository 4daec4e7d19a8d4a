/*
 * Builds the FindControl record over "ControlsData", binding only ControlsID, from Ctl_ID.
 */
#include "lis/manager/findcontrol.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

FindControl::FindControl() : LISRecord(QStringLiteral("ControlsData"), QStringLiteral("FindControl")) {}

void FindControl::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_ControlsID, QStringLiteral("ControlsID"), QStringLiteral("Ctl_ID"));
}

}  // namespace hostlink
