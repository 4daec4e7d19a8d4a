#pragma once
// The worklist screens' read-only view of the configuration row: eleven settings bound by column
// position to data member 20. No setter marks a change, so nothing set here reaches the database;
// MoveFirst and Requery bring back the stored values.
#include "collaborators/worklist/boundcollab.h"
#include "globals/varenluxglobals.h"
#include "platform/core/errortrail.h"

#include <cstdint>
#include <memory>

namespace collaborators {

class DynamicBaseCollab;

class ConfigCollab : public BoundCollab {
 public:
  ConfigCollab();
  ~ConfigCollab() override;

  bool AutoNumberState() const { return m_AutoNumberState; }
  void setAutoNumberState(bool bAutoNumberState) { m_AutoNumberState = bAutoNumberState; }
  int16_t LISMode() const { return m_LISMode; }
  void setLISMode(int16_t nLISMode) { m_LISMode = nLISMode; }
  bool SkipName() const { return m_SkipName; }
  void setSkipName(bool bSkipName) { m_SkipName = bSkipName; }
  bool SkipDemos() const { return m_SkipDemos; }
  void setSkipDemos(bool bSkipDemos) { m_SkipDemos = bSkipDemos; }
  globals::enumTimeFormat TimeFormat() const { return m_TimeFormat; }
  void setTimeFormat(globals::enumTimeFormat enTimeFormat) { m_TimeFormat = enTimeFormat; }
  globals::enumDateFormat DateFormat() const { return m_DateFormat; }
  void setDateFormat(globals::enumDateFormat enDateFormat) { m_DateFormat = enDateFormat; }
  globals::enumDecimalFormat DecimalFormat() const { return m_DecimalFormat; }
  void setDecimalFormat(globals::enumDecimalFormat enDecimalFormat) { m_DecimalFormat = enDecimalFormat; }
  int32_t Language() const { return m_Language; }
  void setLanguage(int32_t lLanguage) { m_Language = lLanguage; }
  bool PrintQualOnly() const { return m_PrintQualOnly; }
  void setPrintQualOnly(bool bPrintQualOnly) { m_PrintQualOnly = bPrintQualOnly; }
  bool ZEPMode() const { return m_ZEPMode; }
  void setZEPMode(bool bZEPMode) { m_ZEPMode = bZEPMode; }
  uint8_t ReportFormat() const { return m_ReportFormat; }
  void setReportFormat(uint8_t byReportFormat) { m_ReportFormat = byReportFormat; }

  // Makes the configuration row current; false when the table has no row.
  bool MoveFirst();
  // Reads the configuration table again; the properties show the stored values.
  bool Requery();
  void SetupCC();
  void PrepForDestroy();

 private:
  platform::ErrorTrail m_trail{QStringLiteral("ConfigCollab")};
  bool m_AutoNumberState = false;
  int16_t m_LISMode = 0;
  bool m_SkipName = false;
  bool m_SkipDemos = false;
  globals::enumTimeFormat m_TimeFormat = static_cast<globals::enumTimeFormat>(0);
  globals::enumDateFormat m_DateFormat = static_cast<globals::enumDateFormat>(0);
  globals::enumDecimalFormat m_DecimalFormat = static_cast<globals::enumDecimalFormat>(0);
  int32_t m_Language = 0;
  bool m_PrintQualOnly = false;
  bool m_ZEPMode = false;
  uint8_t m_ReportFormat = 0;
  // Last: it goes first, while the fields it binds are still there.
  std::unique_ptr<DynamicBaseCollab> m_dataBoundBase;
};

}  // namespace collaborators
