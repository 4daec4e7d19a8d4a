/*
 * Binds each of the record's four members to a column of the control and control-sample data,
 * under its property name.
 */
#include "results/retrievecontrolname.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void RetrieveControlName::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("CLS_SamplesID"));
  binding.Add(&m_CLS_ID, QStringLiteral("CLS_ID"), QStringLiteral("CLS_ControlsID"));
  binding.Add(&m_ControlName, QStringLiteral("ControlName"), QStringLiteral("Ctl_Name"));
  binding.Add(&m_Level, QStringLiteral("Level"), QStringLiteral("CLS_LevelNum"));
}

}  // namespace reckoner
