#include "kits/configsettings.h"

#include "platform/db/bindingcollection.h"

namespace calibledger {

void ConfigSettings::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_InstrumentNumber, QStringLiteral("InstrumentNumber"), QStringLiteral("IC_SerialNum"));
  binding.Add(&m_LabName, QStringLiteral("LabName"), QStringLiteral("IC_CompName"));
  binding.Add(&m_DecimalFormat, QStringLiteral("DecimalFormat"), QStringLiteral("IC_DecimalFormat"));
  binding.Add(&m_DateFormat, QStringLiteral("DateFormat"), QStringLiteral("IC_DateFormat"));
  binding.Add(&m_TimeFormat, QStringLiteral("TimeFormat"), QStringLiteral("IC_TimeFormat"));
}

}  // namespace calibledger
