#pragma once
// The instrument, laboratory and display formats of the configuration (adjustment log).
// The formats are passed on as stored, also values outside their enumerations.
// A read-only view bound by column name to the data member "Configuration".
#include "kits/logrecord.h"

#include <QString>
#include <cstdint>

namespace calibledger {

class ConfigSettings : public LogRecord {
 public:
  ConfigSettings() : LogRecord(QStringLiteral("Configuration"), QStringLiteral("ConfigSettings")) {}

  QString InstrumentNumber() const { return m_InstrumentNumber; }
  void setInstrumentNumber(const QString& value) { m_InstrumentNumber = value; }
  QString LabName() const { return m_LabName; }
  void setLabName(const QString& value) { m_LabName = value; }
  uint8_t DecimalFormat() const { return m_DecimalFormat; }
  void setDecimalFormat(uint8_t value) { m_DecimalFormat = value; }
  uint8_t DateFormat() const { return m_DateFormat; }
  void setDateFormat(uint8_t value) { m_DateFormat = value; }
  uint8_t TimeFormat() const { return m_TimeFormat; }
  void setTimeFormat(uint8_t value) { m_TimeFormat = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  QString m_InstrumentNumber;
  QString m_LabName;
  uint8_t m_DecimalFormat = 0;
  uint8_t m_DateFormat = 0;
  uint8_t m_TimeFormat = 0;
};

}  // namespace calibledger
