/*
 * Holds one configuration row's settings as typed members, each with a getter and a setter that
 * only stores. The constructor names the record "Configuration" to BoundRecord, and addBindings
 * supplies each member's property and column names so the row's values land in these members.
 * Readers use only the getters, and nothing here writes back to the database.
 */
#pragma once
// The configuration row as the home screen layer reads it. Its setters only store: the record never writes the row.
// Bound by column name to the data member under the key "Configuration".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace frontdesk {

class ConfigParameters : public reckoner::BoundRecord {
 public:
  // The key given to BoundRecord is the only row name this record uses.
  ConfigParameters() : BoundRecord(QStringLiteral("Configuration")) {}

  bool ZEPModeOn() const { return m_ZEPModeOn; }
  void setZEPModeOn(bool value) { m_ZEPModeOn = value; }
  bool TestModeOn() const { return m_TestModeOn; }
  void setTestModeOn(bool value) { m_TestModeOn = value; }
  uint8_t DateFormat() const { return m_DateFormat; }
  void setDateFormat(uint8_t value) { m_DateFormat = value; }
  uint8_t DecimalFormat() const { return m_DecimalFormat; }
  void setDecimalFormat(uint8_t value) { m_DecimalFormat = value; }
  uint8_t TimeFormat() const { return m_TimeFormat; }
  void setTimeFormat(uint8_t value) { m_TimeFormat = value; }
  int32_t Language() const { return m_Language; }
  void setLanguage(int32_t value) { m_Language = value; }
  int16_t LowTestsLeftLimit() const { return m_LowTestsLeftLimit; }
  void setLowTestsLeftLimit(int16_t value) { m_LowTestsLeftLimit = value; }
  int16_t LISMode() const { return m_LISMode; }
  void setLISMode(int16_t value) { m_LISMode = value; }
  double PMTMultiplier() const { return m_PMTMultiplier; }
  void setPMTMultiplier(double value) { m_PMTMultiplier = value; }
  int16_t AttenFactor() const { return m_AttenFactor; }
  void setAttenFactor(int16_t value) { m_AttenFactor = value; }
  bool AutoPrintAdjustors() const { return m_AutoPrintAdjustors; }
  void setAutoPrintAdjustors(bool value) { m_AutoPrintAdjustors = value; }
  bool AutoPrintControls() const { return m_AutoPrintControls; }
  void setAutoPrintControls(bool value) { m_AutoPrintControls = value; }
  bool AutoPrintPatients() const { return m_AutoPrintPatients; }
  void setAutoPrintPatients(bool value) { m_AutoPrintPatients = value; }
  bool AutoPrintVerifiers() const { return m_AutoPrintVerifiers; }
  void setAutoPrintVerifiers(bool value) { m_AutoPrintVerifiers = value; }
  uint8_t ReportFormat() const { return m_ReportFormat; }
  void setReportFormat(uint8_t value) { m_ReportFormat = value; }
  bool ReportQualOnly() const { return m_ReportQualOnly; }
  void setReportQualOnly(bool value) { m_ReportQualOnly = value; }
  int16_t AutoprintWaitTimer() const { return m_AutoprintWaitTimer; }
  void setAutoprintWaitTimer(int16_t value) { m_AutoprintWaitTimer = value; }

 protected:
  // BoundRecord calls this to learn which members to fill, and it adds every member declared
  // below.
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  // Each default stands until a value is bound in, so a record never filled reports false, 0 and
  // 0.0 throughout.
  bool m_ZEPModeOn = false;
  bool m_TestModeOn = false;
  uint8_t m_DateFormat = 0;
  uint8_t m_DecimalFormat = 0;
  uint8_t m_TimeFormat = 0;
  int32_t m_Language = 0;
  int16_t m_LowTestsLeftLimit = 0;
  int16_t m_LISMode = 0;
  // PMTMultiplier is the only floating-point setting, and its column value is read as a double.
  double m_PMTMultiplier = 0.0;
  int16_t m_AttenFactor = 0;
  bool m_AutoPrintAdjustors = false;
  bool m_AutoPrintControls = false;
  bool m_AutoPrintPatients = false;
  bool m_AutoPrintVerifiers = false;
  uint8_t m_ReportFormat = 0;
  bool m_ReportQualOnly = false;
  int16_t m_AutoprintWaitTimer = 0;
};

}  // namespace frontdesk
