/*
 * For each of the thirteen members, names the Tests_ column it is bound to, so a single row of
 * that table fills the whole record by column name.
 */
#include "home/retrievetestinfo.h"

#include "platform/db/bindingcollection.h"

namespace frontdesk {

void RetrieveTestInfo::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_FormulaNumber, QStringLiteral("FormulaNumber"), QStringLiteral("Tests_Formula"));
  binding.Add(&m_DefUnits, QStringLiteral("DefUnits"), QStringLiteral("Tests_DefUnits"));
  binding.Add(&m_AltUnits, QStringLiteral("AltUnits"), QStringLiteral("Tests_AltUnits"));
  binding.Add(&m_ConvertUnitMultiplier, QStringLiteral("ConvertUnitMultiplier"), QStringLiteral("Tests_ConvertUnitMultiplier"));
  binding.Add(&m_RptUnits, QStringLiteral("RptUnits"), QStringLiteral("Tests_RptUnits"));
  binding.Add(&m_SigDigits, QStringLiteral("SigDigits"), QStringLiteral("Tests_SigDigits"));
  binding.Add(&m_NumOfReplicates, QStringLiteral("NumOfReplicates"), QStringLiteral("Tests_NumOfReplicates"));
  // Member and column names differ here: NumCalibrators is bound to Tests_NumOfCalibrators, so a
  // search for one name will not find the other.
  binding.Add(&m_NumCalibrators, QStringLiteral("NumCalibrators"), QStringLiteral("Tests_NumOfCalibrators"));
  // The same Tests_ID column that RepetitiveTestResults binds its TestID to, so its rows can be
  // matched to this record.
  binding.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("Tests_Name"));
  binding.Add(&m_TestFullName, QStringLiteral("TestFullName"), QStringLiteral("Tests_FullName"));
  binding.Add(&m_TestColor, QStringLiteral("TestColor"), QStringLiteral("Tests_Color"));
  binding.Add(&m_Cycles, QStringLiteral("Cycles"), QStringLiteral("Tests_Cycles"));
}

}  // namespace frontdesk
