/*
 * Binds the control's Name property to the Ctl_Name column of its data member.
 */
#include "lis/screen/lisscreencontroldata.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

void LISScreenControlData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_Name, QStringLiteral("Name"), QStringLiteral("Ctl_Name"));
}

}  // namespace hostpanel
