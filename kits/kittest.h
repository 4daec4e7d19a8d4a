#pragma once
// The test of the current kit (data member "Tests"). Read only in effect: a setter stores the value
// in the record and nothing reaches the database.
#include "kits/kitrecord.h"

#include <QString>
#include <cstdint>

namespace reagentry {

class KitTest : public KitRecord {
 public:
  KitTest() : KitRecord(QStringLiteral("Tests"), QStringLiteral("KitTest"), QString()) {}

  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t value) { m_TestID = value; }
  QString TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }
  double MaxSlope() const { return m_MaxSlope; }
  void setMaxSlope(double value) { m_MaxSlope = value; }
  double MinSlope() const { return m_MinSlope; }
  void setMinSlope(double value) { m_MinSlope = value; }
  double MaxIntercept() const { return m_MaxIntercept; }
  void setMaxIntercept(double value) { m_MaxIntercept = value; }
  int16_t CalibrationFreq() const { return m_CalibrationFreq; }
  void setCalibrationFreq(int16_t value) { m_CalibrationFreq = value; }
  int16_t Formula() const { return m_Formula; }
  void setFormula(int16_t value) { m_Formula = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_TestID = 0;
  QString m_TestName;
  double m_MaxSlope = 0.0;
  double m_MinSlope = 0.0;
  double m_MaxIntercept = 0.0;
  int16_t m_CalibrationFreq = 0;
  int16_t m_Formula = 0;
};

}  // namespace reagentry
