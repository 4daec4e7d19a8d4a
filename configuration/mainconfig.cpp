/*
 * Binds every MainConfig field to a property name and a column of the Configuration table, so that
 * the binding collection fills the fields from the row and writes marked properties back. The
 * property name given to Add is the same text each setter passes to setMarked, so a rename must
 * change both places.
 */
#include "configuration/mainconfig.h"

#include "platform/db/bindingcollection.h"

namespace setupdesk {

// Passes the class name and the table only; RatioTests passes std::nullopt as a third argument,
// while this class leaves that argument to BoundConfig.
MainConfig::MainConfig() : BoundConfig(QStringLiteral("MainConfig"), QStringLiteral("Configuration")) {}

// Each Add takes the field's address, so the collection reads into and writes from the member
// itself.
void MainConfig::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_CompanyName, QStringLiteral("CompanyName"), QStringLiteral("IC_CompName"));
  binding.Add(&m_InstrumentID, QStringLiteral("InstrumentID"), QStringLiteral("IC_InstrumentName"));
  binding.Add(&m_Language, QStringLiteral("Language"), QStringLiteral("IC_Language"));
  binding.Add(&m_DateFormat, QStringLiteral("DateFormat"), QStringLiteral("IC_DateFormat"));
  binding.Add(&m_TimeFormat, QStringLiteral("TimeFormat"), QStringLiteral("IC_TimeFormat"));
  // NumberFormat is stored in IC_DecimalFormat. Several property names differ from their columns,
  // so look a column up here rather than by its name.
  binding.Add(&m_NumberFormat, QStringLiteral("NumberFormat"), QStringLiteral("IC_DecimalFormat"));
  binding.Add(&m_SoundsEnabled, QStringLiteral("SoundsEnabled"), QStringLiteral("IC_SoundsEnabled"));
  binding.Add(&m_AutoPrintAdjustor, QStringLiteral("AutoPrintAdjustor"), QStringLiteral("IC_AutoPrintAdj"));
  binding.Add(&m_AutoPrintControl, QStringLiteral("AutoPrintControl"), QStringLiteral("IC_AutoPrintCtl"));
  binding.Add(&m_AutoPrintPatient, QStringLiteral("AutoPrintPatient"), QStringLiteral("IC_AutoPrintPat"));
  binding.Add(&m_AutoPrintVerifier, QStringLiteral("AutoPrintVerifier"), QStringLiteral("IC_AutoPrintVer"));
  binding.Add(&m_ReportFormat, QStringLiteral("ReportFormat"), QStringLiteral("IC_ReportFormat"));
  binding.Add(&m_ReportMean, QStringLiteral("ReportMean"), QStringLiteral("IC_PrintMean"));
  binding.Add(&m_ReportCV, QStringLiteral("ReportCV"), QStringLiteral("IC_PrintCV"));
  binding.Add(&m_ReportQualOnly, QStringLiteral("ReportQualOnly"), QStringLiteral("IC_PrintQualOnly"));
  binding.Add(&m_AutoIncrement, QStringLiteral("AutoIncrement"), QStringLiteral("IC_AutoSampleNumber"));
  binding.Add(&m_SkipName, QStringLiteral("SkipName"), QStringLiteral("IC_SkipName"));
  binding.Add(&m_SkipDemographics, QStringLiteral("SkipDemographics"), QStringLiteral("IC_SkipDemographics"));
  binding.Add(&m_ZEPMode, QStringLiteral("ZEPMode"), QStringLiteral("IC_ZEPModeOn"));
  binding.Add(&m_LISDisplayAdjustor, QStringLiteral("LISDisplayAdjustor"), QStringLiteral("IC_LISDisplayAdj"));
  binding.Add(&m_LISSendAdjustor, QStringLiteral("LISSendAdjustor"), QStringLiteral("IC_LISAutoSendAdj"));
  binding.Add(&m_LISDisplayVerifier, QStringLiteral("LISDisplayVerifier"), QStringLiteral("IC_LISDisplayVer"));
  binding.Add(&m_LISSendVerifier, QStringLiteral("LISSendVerifier"), QStringLiteral("IC_LISAutoSendVer"));
  // The column is IC_TestModeOn; names of columns match without regard to case.
  binding.Add(&m_TestMode, QStringLiteral("TestMode"), QStringLiteral("IC_TestModeON"));
  // The version is read like every other column, but setVersion does not mark it, so a change made
  // through this object is not written back.
  binding.Add(&m_Version, QStringLiteral("Version"), QStringLiteral("IC_SoftwareVersion"));
  binding.Add(&m_AutoprintWaitTimer, QStringLiteral("AutoprintWaitTimer"), QStringLiteral("IC_AutoprintWaitTimer"));
  binding.Add(&m_AutoPrintQC, QStringLiteral("AutoPrintQC"), QStringLiteral("IC_AutoPrintQC"));
}

}  // namespace setupdesk
