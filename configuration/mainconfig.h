/*
 * Keeps every setting in a plain int32_t, int16_t, bool or QString field and hands the
 * enumerations out by casting that field on each read. Each setter but setVersion goes through
 * setMarked with the property name that mainconfig.cpp binds, and that mark is how the row learns
 * what to write. No setter checks a range, so whatever number a caller or the column holds comes
 * back unchanged through the cast.
 */
#pragma once
// The general settings of the one configuration row: laboratory and instrument names, language,
// formats, auto-print switches, report options, maker mode, test mode and the software version. The
// host's configuration screen changes them; the programs read them (DataWrapper, then Init, read,
// DestroyBindingCollection). Every setter but setVersion marks its property, so that it is written
// back; the software version is the installation's and is never written from here.
#include "configuration/boundconfig.h"
#include "globals/varenluxglobals.h"

#include <QString>
#include <cstdint>

namespace setupdesk {

using globals::enumLanguage;

// IC_ReportFormat: several patient samples to a page, or one report per sample.
enum enumReportFormat : int32_t {
  // Zero, so a MainConfig that has not yet been filled from the row reports in the short format,
  // since m_ReportFormat starts at 0.
  SHORT_FORMAT = 0,
  LONG_FORMAT = 1,
};

// Derives from BoundConfig for setMarked and for the addBindings hook it overrides below.
class MainConfig : public BoundConfig {
 public:
  MainConfig();

  QString CompanyName() const { return m_CompanyName; }
  void setCompanyName(const QString& value) { setMarked(m_CompanyName, value, "CompanyName"); }
  QString InstrumentID() const { return m_InstrumentID; }
  void setInstrumentID(const QString& value) { setMarked(m_InstrumentID, value, "InstrumentID"); }
  // The cast is unchecked: a stored 7 comes back as enumLanguage 7 even if no enumerator has that
  // value.
  enumLanguage Language() const { return static_cast<enumLanguage>(m_Language); }
  void setLanguage(enumLanguage value) { setMarked(m_Language, value, "Language"); }
  // Same unchecked cast as Language; an unknown format number is not mapped to a default, and the
  // time and number formats behave the same.
  globals::enumDateFormat DateFormat() const { return static_cast<globals::enumDateFormat>(m_DateFormat); }
  void setDateFormat(globals::enumDateFormat value) { setMarked(m_DateFormat, value, "DateFormat"); }
  globals::enumTimeFormat TimeFormat() const { return static_cast<globals::enumTimeFormat>(m_TimeFormat); }
  void setTimeFormat(globals::enumTimeFormat value) { setMarked(m_TimeFormat, value, "TimeFormat"); }
  globals::enumDecimalFormat NumberFormat() const { return static_cast<globals::enumDecimalFormat>(m_NumberFormat); }
  void setNumberFormat(globals::enumDecimalFormat value) { setMarked(m_NumberFormat, value, "NumberFormat"); }
  bool SoundsEnabled() const { return m_SoundsEnabled; }
  void setSoundsEnabled(bool value) { setMarked(m_SoundsEnabled, value, "SoundsEnabled"); }
  bool AutoPrintAdjustor() const { return m_AutoPrintAdjustor; }
  void setAutoPrintAdjustor(bool value) { setMarked(m_AutoPrintAdjustor, value, "AutoPrintAdjustor"); }
  bool AutoPrintControl() const { return m_AutoPrintControl; }
  void setAutoPrintControl(bool value) { setMarked(m_AutoPrintControl, value, "AutoPrintControl"); }
  bool AutoPrintPatient() const { return m_AutoPrintPatient; }
  void setAutoPrintPatient(bool value) { setMarked(m_AutoPrintPatient, value, "AutoPrintPatient"); }
  bool AutoPrintVerifier() const { return m_AutoPrintVerifier; }
  void setAutoPrintVerifier(bool value) { setMarked(m_AutoPrintVerifier, value, "AutoPrintVerifier"); }
  // A stored 0 reads as SHORT_FORMAT and 1 as LONG_FORMAT; any other number passes through the
  // cast unchanged.
  enumReportFormat ReportFormat() const { return static_cast<enumReportFormat>(m_ReportFormat); }
  void setReportFormat(enumReportFormat value) { setMarked(m_ReportFormat, value, "ReportFormat"); }
  bool ReportMean() const { return m_ReportMean; }
  void setReportMean(bool value) { setMarked(m_ReportMean, value, "ReportMean"); }
  bool ReportCV() const { return m_ReportCV; }
  void setReportCV(bool value) { setMarked(m_ReportCV, value, "ReportCV"); }
  bool ReportQualOnly() const { return m_ReportQualOnly; }
  void setReportQualOnly(bool value) { setMarked(m_ReportQualOnly, value, "ReportQualOnly"); }
  bool AutoIncrement() const { return m_AutoIncrement; }
  void setAutoIncrement(bool value) { setMarked(m_AutoIncrement, value, "AutoIncrement"); }
  bool SkipName() const { return m_SkipName; }
  void setSkipName(bool value) { setMarked(m_SkipName, value, "SkipName"); }
  bool SkipDemographics() const { return m_SkipDemographics; }
  void setSkipDemographics(bool value) { setMarked(m_SkipDemographics, value, "SkipDemographics"); }
  bool ZEPMode() const { return m_ZEPMode; }
  void setZEPMode(bool value) { setMarked(m_ZEPMode, value, "ZEPMode"); }
  bool LISDisplayAdjustor() const { return m_LISDisplayAdjustor; }
  void setLISDisplayAdjustor(bool value) { setMarked(m_LISDisplayAdjustor, value, "LISDisplayAdjustor"); }
  bool LISSendAdjustor() const { return m_LISSendAdjustor; }
  void setLISSendAdjustor(bool value) { setMarked(m_LISSendAdjustor, value, "LISSendAdjustor"); }
  bool LISDisplayVerifier() const { return m_LISDisplayVerifier; }
  void setLISDisplayVerifier(bool value) { setMarked(m_LISDisplayVerifier, value, "LISDisplayVerifier"); }
  bool LISSendVerifier() const { return m_LISSendVerifier; }
  void setLISSendVerifier(bool value) { setMarked(m_LISSendVerifier, value, "LISSendVerifier"); }
  bool TestMode() const { return m_TestMode; }
  void setTestMode(bool value) { setMarked(m_TestMode, value, "TestMode"); }
  // Filled from IC_SoftwareVersion when the row is read.
  QString Version() const { return m_Version; }
  // Changes the object only.
  void setVersion(const QString& value) { m_Version = value; }
  // A 16-bit value, from -32768 to 32767; nothing here rejects a negative wait.
  int16_t AutoprintWaitTimer() const { return m_AutoprintWaitTimer; }
  // Marks AutoprintWaitTimer, so the new wait goes back to the row with the next write.
  void setAutoprintWaitTimer(int16_t value) { setMarked(m_AutoprintWaitTimer, value, "AutoprintWaitTimer"); }
  bool AutoPrintQC() const { return m_AutoPrintQC; }
  void setAutoPrintQC(bool value) { setMarked(m_AutoPrintQC, value, "AutoPrintQC"); }

 private:
  // Registers each field with its property and column; defined in mainconfig.cpp.
  void addBindings(platform::db::BindingCollection& binding) override;

  QString m_CompanyName;
  QString m_InstrumentID;
  // Enumerations are held as int32_t and cast by the getters, so the binding sees a plain integer
  // for each of them.
  int32_t m_Language = 0;
  int32_t m_DateFormat = 0;
  int32_t m_TimeFormat = 0;
  int32_t m_NumberFormat = 0;
  bool m_SoundsEnabled = false;
  bool m_AutoPrintAdjustor = false;
  bool m_AutoPrintControl = false;
  bool m_AutoPrintPatient = false;
  bool m_AutoPrintVerifier = false;
  int32_t m_ReportFormat = 0;
  bool m_ReportMean = false;
  bool m_ReportCV = false;
  bool m_ReportQualOnly = false;
  bool m_AutoIncrement = false;
  bool m_SkipName = false;
  bool m_SkipDemographics = false;
  bool m_ZEPMode = false;
  bool m_LISDisplayAdjustor = false;
  bool m_LISSendAdjustor = false;
  bool m_LISDisplayVerifier = false;
  bool m_LISSendVerifier = false;
  // Bound to the column spelled IC_TestModeON in mainconfig.cpp.
  bool m_TestMode = false;
  // Changed through setVersion without a mark, so it can differ from the column until the row is
  // read again.
  QString m_Version;
  int16_t m_AutoprintWaitTimer = 0;
  bool m_AutoPrintQC = false;
};

}  // namespace setupdesk
