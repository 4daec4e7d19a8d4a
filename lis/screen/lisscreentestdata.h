/*
 * Holds the fields of one TestsAndTestRanges row. LISScreenResultData reads FormulaNum from it,
 * and LISScreenSendTagOnly reads CalibFreq and NumberOfRepeatTests. No setter calls setMarked, so
 * none of this record's columns is ever marked as changed.
 */
#pragma once
// The test (with one of its range rows) on which member 83 stands. Read only: a setter changes what
// the object answers until the member moves.
#include "lis/screen/lisscreenrecord.h"

#include <cstdint>

namespace hostpanel {

class LISScreenTestData : public LISScreenRecord {
 public:
  // Like LISScreenResultsOnlyData, it passes its own class name as the base's second argument.
  LISScreenTestData() : LISScreenRecord(QStringLiteral("TestsAndTestRanges"), QStringLiteral("LISScreenTestData")) {}

  QString Name() const { return m_Name; }
  void setName(const QString& v) { m_Name = v; }
  double AssayMax() const { return m_AssayMax; }
  void setAssayMax(double v) { m_AssayMax = v; }
  double AssayMin() const { return m_AssayMin; }
  void setAssayMin(double v) { m_AssayMin = v; }
  double UserRange1High() const { return m_UserRange1High; }
  void setUserRange1High(double v) { m_UserRange1High = v; }
  double UserRange1Low() const { return m_UserRange1Low; }
  void setUserRange1Low(double v) { m_UserRange1Low = v; }
  int16_t FormulaNum() const { return m_FormulaNum; }
  void setFormulaNum(int16_t v) { m_FormulaNum = v; }
  bool InControl() const { return m_InControl; }
  void setInControl(bool v) { m_InControl = v; }
  int32_t CalibFreq() const { return m_CalibFreq; }
  void setCalibFreq(int32_t v) { m_CalibFreq = v; }
  int16_t NumberOfRepeatTests() const { return m_NumberOfRepeatTests; }
  void setNumberOfRepeatTests(int16_t v) { m_NumberOfRepeatTests = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  QString m_Name;
  double m_AssayMax = 0.0;
  double m_AssayMin = 0.0;
  double m_UserRange1High = 0.0;
  double m_UserRange1Low = 0.0;
  // LISScreenResultData compares this with 26 and 27 to choose the qualitative handling.
  int16_t m_FormulaNum = 0;
  bool m_InControl = false;
  int32_t m_CalibFreq = 0;
  // HoldForRepeatTests holds a result when this value is above 0.
  int16_t m_NumberOfRepeatTests = 0;
};

}  // namespace hostpanel
