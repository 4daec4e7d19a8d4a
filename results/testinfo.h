/*
 * One Tests row held as typed members filled through the bindings. Values reach callers through
 * the getters. None of the setters calls markChanged, so changing a member marks no column as
 * changed.
 */
#pragma once
// A test: formula, limits, replicate and adjustment settings, QC state; read only.
// Bound by column name to the data member under the key "Tests".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

// The member types bound the values a row can bring: the uint8_t counts hold 0 to 255, and the
// int16_t fields hold up to 32767.
class TestInfo : public BoundRecord {
 public:
  // The key names the table this record is bound to.
  TestInfo() : BoundRecord(QStringLiteral("Tests")) {}

  uint8_t NumberOfCycles() const { return m_NumberOfCycles; }
  void setNumberOfCycles(uint8_t value) { m_NumberOfCycles = value; }
  uint8_t NumberOfCalibrators() const { return m_NumberOfCalibrators; }
  void setNumberOfCalibrators(uint8_t value) { m_NumberOfCalibrators = value; }
  int16_t FormulaNumber() const { return m_FormulaNumber; }
  void setFormulaNumber(int16_t value) { m_FormulaNumber = value; }
  double Assay_Max() const { return m_Assay_Max; }
  void setAssay_Max(double value) { m_Assay_Max = value; }
  double CVLow() const { return m_CVLow; }
  void setCVLow(double value) { m_CVLow = value; }
  double CVHigh() const { return m_CVHigh; }
  void setCVHigh(double value) { m_CVHigh = value; }
  // Read as a uint8_t, so a replicate count above 255 cannot be held.
  uint8_t NumberOfReplicates() const { return m_NumberOfReplicates; }
  void setNumberOfReplicates(uint8_t value) { m_NumberOfReplicates = value; }
  double MaxSlope() const { return m_MaxSlope; }
  void setMaxSlope(double value) { m_MaxSlope = value; }
  double MinSlope() const { return m_MinSlope; }
  void setMinSlope(double value) { m_MinSlope = value; }
  double MaxIntercept() const { return m_MaxIntercept; }
  void setMaxIntercept(double value) { m_MaxIntercept = value; }
  int32_t DiluentReq() const { return m_DiluentReq; }
  void setDiluentReq(int32_t value) { m_DiluentReq = value; }
  int32_t DiluentID() const { return m_DiluentID; }
  void setDiluentID(int32_t value) { m_DiluentID = value; }
  // The only bool setting. Read as false until a row sets it.
  bool DiluteControl() const { return m_DiluteControl; }
  void setDiluteControl(bool value) { m_DiluteControl = value; }
  int16_t CalibrationFrequency() const { return m_CalibrationFrequency; }
  void setCalibrationFrequency(int16_t value) { m_CalibrationFrequency = value; }
  const QString& TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }
  double P5() const { return m_P5; }
  void setP5(double value) { m_P5 = value; }
  double P6() const { return m_P6; }
  void setP6(double value) { m_P6 = value; }
  int32_t InControl() const { return m_InControl; }
  void setInControl(int32_t value) { m_InControl = value; }
  int32_t AcceptCriteria() const { return m_AcceptCriteria; }
  void setAcceptCriteria(int32_t value) { m_AcceptCriteria = value; }
  int32_t TestsID() const { return m_TestsID; }
  void setTestsID(int32_t value) { m_TestsID = value; }
  double AssayMin() const { return m_AssayMin; }
  void setAssayMin(double value) { m_AssayMin = value; }
  int16_t SigDigit() const { return m_SigDigit; }
  void setSigDigit(int16_t value) { m_SigDigit = value; }

 protected:
  // Fills the binding collection with the pairs listed in testinfo.cpp.
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  // All members start at zero, false or empty, so a record read before any fetch yields zeros.
  uint8_t m_NumberOfCycles = 0;
  uint8_t m_NumberOfCalibrators = 0;
  int16_t m_FormulaNumber = 0;
  double m_Assay_Max = 0.0;
  double m_CVLow = 0.0;
  double m_CVHigh = 0.0;
  uint8_t m_NumberOfReplicates = 0;
  double m_MaxSlope = 0.0;
  double m_MinSlope = 0.0;
  double m_MaxIntercept = 0.0;
  int32_t m_DiluentReq = 0;
  int32_t m_DiluentID = 0;
  bool m_DiluteControl = false;
  int16_t m_CalibrationFrequency = 0;
  QString m_TestName;
  double m_P5 = 0.0;
  double m_P6 = 0.0;
  int32_t m_InControl = 0;
  int32_t m_AcceptCriteria = 0;
  int32_t m_TestsID = 0;
  double m_AssayMin = 0.0;
  int16_t m_SigDigit = 0;
};

}  // namespace reckoner
