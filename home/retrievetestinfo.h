/*
 * Each field stays zero or empty until the binding fills it or a setter assigns it. No setter
 * calls markChanged, unlike RawData's.
 */
#pragma once
// One test row. Its setters only store.
// Bound by column name to the data member under the key "Tests".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace frontdesk {

class RetrieveTestInfo : public reckoner::BoundRecord {
 public:
  RetrieveTestInfo() : BoundRecord(QStringLiteral("Tests")) {}

  // Two signed bytes, bound to Tests_Formula.
  int16_t FormulaNumber() const { return m_FormulaNumber; }
  void setFormulaNumber(int16_t value) { m_FormulaNumber = value; }
  const QString& DefUnits() const { return m_DefUnits; }
  void setDefUnits(const QString& value) { m_DefUnits = value; }
  const QString& AltUnits() const { return m_AltUnits; }
  void setAltUnits(const QString& value) { m_AltUnits = value; }
  // Unfilled, the multiplier is 0.0, not 1.0.
  double ConvertUnitMultiplier() const { return m_ConvertUnitMultiplier; }
  void setConvertUnitMultiplier(double value) { m_ConvertUnitMultiplier = value; }
  // RptUnits, SigDigits, NumOfReplicates, NumCalibrators and Cycles are each one unsigned byte, so
  // they hold only 0 to 255.
  uint8_t RptUnits() const { return m_RptUnits; }
  void setRptUnits(uint8_t value) { m_RptUnits = value; }
  uint8_t SigDigits() const { return m_SigDigits; }
  void setSigDigits(uint8_t value) { m_SigDigits = value; }
  uint8_t NumOfReplicates() const { return m_NumOfReplicates; }
  void setNumOfReplicates(uint8_t value) { m_NumOfReplicates = value; }
  uint8_t NumCalibrators() const { return m_NumCalibrators; }
  void setNumCalibrators(uint8_t value) { m_NumCalibrators = value; }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t value) { m_TestID = value; }
  const QString& TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }
  const QString& TestFullName() const { return m_TestFullName; }
  void setTestFullName(const QString& value) { m_TestFullName = value; }
  // A 32-bit integer bound to Tests_Color; the record stores it and does not interpret it.
  int32_t TestColor() const { return m_TestColor; }
  void setTestColor(int32_t value) { m_TestColor = value; }
  uint8_t Cycles() const { return m_Cycles; }
  void setCycles(uint8_t value) { m_Cycles = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  // These defaults are what a record never bound or set reports: zero for each number and empty
  // strings for the units and names.
  int16_t m_FormulaNumber = 0;
  QString m_DefUnits;
  QString m_AltUnits;
  double m_ConvertUnitMultiplier = 0.0;
  uint8_t m_RptUnits = 0;
  uint8_t m_SigDigits = 0;
  uint8_t m_NumOfReplicates = 0;
  uint8_t m_NumCalibrators = 0;
  int32_t m_TestID = 0;
  QString m_TestName;
  QString m_TestFullName;
  int32_t m_TestColor = 0;
  uint8_t m_Cycles = 0;
};

}  // namespace frontdesk
