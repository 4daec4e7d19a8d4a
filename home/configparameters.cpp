/*
 * Ties each configuration member to a property name and to its IC_ column in the Configuration
 * row, through the binding collection that BoundRecord passes in. Each Add call takes the member's
 * address, so the binding writes straight into that member.
 */
#include "home/configparameters.h"

#include "platform/db/bindingcollection.h"

namespace frontdesk {

void ConfigParameters::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ZEPModeOn, QStringLiteral("ZEPModeOn"), QStringLiteral("IC_ZEPModeOn"));
  binding.Add(&m_TestModeOn, QStringLiteral("TestModeOn"), QStringLiteral("IC_TestModeOn"));
  binding.Add(&m_DateFormat, QStringLiteral("DateFormat"), QStringLiteral("IC_DateFormat"));
  binding.Add(&m_DecimalFormat, QStringLiteral("DecimalFormat"), QStringLiteral("IC_DecimalFormat"));
  binding.Add(&m_TimeFormat, QStringLiteral("TimeFormat"), QStringLiteral("IC_TimeFormat"));
  binding.Add(&m_Language, QStringLiteral("Language"), QStringLiteral("IC_Language"));
  // The column name differs from the property name here, so neither can be derived from the other.
  binding.Add(&m_LowTestsLeftLimit, QStringLiteral("LowTestsLeftLimit"), QStringLiteral("IC_LowTestIndicator"));
  binding.Add(&m_LISMode, QStringLiteral("LISMode"), QStringLiteral("IC_LISMode"));
  binding.Add(&m_PMTMultiplier, QStringLiteral("PMTMultiplier"), QStringLiteral("IC_PMTMultiplier"));
  binding.Add(&m_AttenFactor, QStringLiteral("AttenFactor"), QStringLiteral("IC_AttenFactor"));
  // The four auto-print columns shorten the kind to three letters (Adj, Ctl, Pat, Ver), unlike
  // their property names.
  binding.Add(&m_AutoPrintAdjustors, QStringLiteral("AutoPrintAdjustors"), QStringLiteral("IC_AutoPrintAdj"));
  binding.Add(&m_AutoPrintControls, QStringLiteral("AutoPrintControls"), QStringLiteral("IC_AutoPrintCtl"));
  binding.Add(&m_AutoPrintPatients, QStringLiteral("AutoPrintPatients"), QStringLiteral("IC_AutoPrintPat"));
  binding.Add(&m_AutoPrintVerifiers, QStringLiteral("AutoPrintVerifiers"), QStringLiteral("IC_AutoPrintVer"));
  binding.Add(&m_ReportFormat, QStringLiteral("ReportFormat"), QStringLiteral("IC_ReportFormat"));
  // The column says PrintQualOnly while the property says ReportQualOnly.
  binding.Add(&m_ReportQualOnly, QStringLiteral("ReportQualOnly"), QStringLiteral("IC_PrintQualOnly"));
  binding.Add(&m_AutoprintWaitTimer, QStringLiteral("AutoprintWaitTimer"), QStringLiteral("IC_AutoprintWaitTimer"));
}

}  // namespace frontdesk
