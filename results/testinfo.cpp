/*
 * Registers all twenty-two TestInfo members with the binding collection, pairing each with its
 * property name and its Tests column, so a fetched Tests row fills them.
 */
#include "results/testinfo.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

// Several columns are spelled differently from their property: NumberOfCycles is Tests_Cycles,
// FormulaNumber is Tests_Formula, CalibrationFrequency is Tests_CalibrationFreq, TestName is
// Tests_Name, TestsID is Tests_ID and SigDigit is Tests_SigDigits. Renaming either side must keep
// the pair in step.
void TestInfo::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_NumberOfCycles, QStringLiteral("NumberOfCycles"), QStringLiteral("Tests_Cycles"));
  binding.Add(&m_NumberOfCalibrators, QStringLiteral("NumberOfCalibrators"), QStringLiteral("Tests_NumOfCalibrators"));
  binding.Add(&m_FormulaNumber, QStringLiteral("FormulaNumber"), QStringLiteral("Tests_Formula"));
  binding.Add(&m_Assay_Max, QStringLiteral("Assay_Max"), QStringLiteral("Tests_AssayMax"));
  binding.Add(&m_CVLow, QStringLiteral("CVLow"), QStringLiteral("Tests_CVLow"));
  binding.Add(&m_CVHigh, QStringLiteral("CVHigh"), QStringLiteral("Tests_CVHigh"));
  binding.Add(&m_NumberOfReplicates, QStringLiteral("NumberOfReplicates"), QStringLiteral("Tests_NumOfReplicates"));
  binding.Add(&m_MaxSlope, QStringLiteral("MaxSlope"), QStringLiteral("Tests_MaxSlope"));
  binding.Add(&m_MinSlope, QStringLiteral("MinSlope"), QStringLiteral("Tests_MinSlope"));
  binding.Add(&m_MaxIntercept, QStringLiteral("MaxIntercept"), QStringLiteral("Tests_MaxIntercept"));
  binding.Add(&m_DiluentReq, QStringLiteral("DiluentReq"), QStringLiteral("Tests_DiluentReq"));
  binding.Add(&m_DiluentID, QStringLiteral("DiluentID"), QStringLiteral("Tests_DiluentID"));
  binding.Add(&m_DiluteControl, QStringLiteral("DiluteControl"), QStringLiteral("Tests_DiluteControl"));
  binding.Add(&m_CalibrationFrequency, QStringLiteral("CalibrationFrequency"), QStringLiteral("Tests_CalibrationFreq"));
  binding.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("Tests_Name"));
  binding.Add(&m_P5, QStringLiteral("P5"), QStringLiteral("Tests_P5"));
  binding.Add(&m_P6, QStringLiteral("P6"), QStringLiteral("Tests_P6"));
  binding.Add(&m_InControl, QStringLiteral("InControl"), QStringLiteral("Tests_InControl"));
  binding.Add(&m_AcceptCriteria, QStringLiteral("AcceptCriteria"), QStringLiteral("Tests_AcceptCriteria"));
  binding.Add(&m_TestsID, QStringLiteral("TestsID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_AssayMin, QStringLiteral("AssayMin"), QStringLiteral("Tests_AssayMin"));
  binding.Add(&m_SigDigit, QStringLiteral("SigDigit"), QStringLiteral("Tests_SigDigits"));
}

}  // namespace reckoner
