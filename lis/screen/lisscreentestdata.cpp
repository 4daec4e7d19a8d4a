/*
 * Binds the test's name, assay limits, formula, in-control flag, calibration frequency and repeat
 * count to Tests_ columns, and the first user range to TR_High and TR_Low. The record reads these
 * from whichever joined test and range row it stands on.
 */
#include "lis/screen/lisscreentestdata.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

void LISScreenTestData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_Name, QStringLiteral("Name"), QStringLiteral("Tests_Name"));
  b.Add(&m_AssayMax, QStringLiteral("AssayMax"), QStringLiteral("Tests_AssayMax"));
  b.Add(&m_AssayMin, QStringLiteral("AssayMin"), QStringLiteral("Tests_AssayMin"));
  b.Add(&m_UserRange1High, QStringLiteral("UserRange1High"), QStringLiteral("TR_High"));
  b.Add(&m_UserRange1Low, QStringLiteral("UserRange1Low"), QStringLiteral("TR_Low"));
  b.Add(&m_FormulaNum, QStringLiteral("FormulaNum"), QStringLiteral("Tests_Formula"));
  b.Add(&m_InControl, QStringLiteral("InControl"), QStringLiteral("Tests_InControl"));
  b.Add(&m_CalibFreq, QStringLiteral("CalibFreq"), QStringLiteral("Tests_CalibrationFreq"));
  b.Add(&m_NumberOfRepeatTests, QStringLiteral("NumberOfRepeatTests"), QStringLiteral("Tests_NumOfRepeatTests"));
}

}  // namespace hostpanel
