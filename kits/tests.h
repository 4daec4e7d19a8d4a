#pragma once
// A test that has at least one kit adjustment (adjustment log).
// A read-only view bound by column name to the data member "TestsWithAdjustments".
#include "kits/logrecord.h"

#include <QString>
#include <cstdint>

namespace calibledger {

class Tests : public LogRecord {
 public:
  Tests() : LogRecord(QStringLiteral("TestsWithAdjustments"), QStringLiteral("Tests")) {}

  int32_t ID() const { return m_ID; }
  void setID(int32_t value) { m_ID = value; }
  QString Name() const { return m_Name; }
  void setName(const QString& value) { m_Name = value; }
  uint8_t NumOfCalibrators() const { return m_NumOfCalibrators; }
  void setNumOfCalibrators(uint8_t value) { m_NumOfCalibrators = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_ID = 0;
  QString m_Name;
  uint8_t m_NumOfCalibrators = 0;
};

}  // namespace calibledger
