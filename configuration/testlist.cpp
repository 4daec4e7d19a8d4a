/*
 * Binds twelve TestList fields to columns of the Tests table, one Add per field. Only
 * ReportingUnits, ReportingFactor and NumOfRepeatTests have marking setters; the others are bound
 * so that each row change refills them.
 */
#include "configuration/testlist.h"

#include "platform/db/bindingcollection.h"

namespace setupdesk {

TestList::TestList() : BoundConfig(QStringLiteral("TestList"), QStringLiteral("Tests")) {}

void TestList::addBindings(platform::db::BindingCollection& binding) {
  // Tests_ID is the value that TestRanges stores in TR_TestsID.
  binding.Add(&m_ID, QStringLiteral("ID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_Name, QStringLiteral("Name"), QStringLiteral("Tests_Name"));
  binding.Add(&m_DefUnitLabel, QStringLiteral("DefUnitLabel"), QStringLiteral("Tests_DefUnits"));
  binding.Add(&m_AltUnitLabel, QStringLiteral("AltUnitLabel"), QStringLiteral("Tests_AltUnits"));
  binding.Add(&m_ReportingUnits, QStringLiteral("ReportingUnits"), QStringLiteral("Tests_ReportingUnits"));
  binding.Add(&m_ReportingFactor, QStringLiteral("ReportingFactor"), QStringLiteral("Tests_ReportingFactor"));
  // ConversionFactor reads Tests_ConvertUnitMultiplier; the property name differs from its column.
  binding.Add(&m_ConversionFactor, QStringLiteral("ConversionFactor"), QStringLiteral("Tests_ConvertUnitMultiplier"));
  binding.Add(&m_Assay_Min, QStringLiteral("Assay_Min"), QStringLiteral("Tests_AssayMin"));
  binding.Add(&m_Assay_Max, QStringLiteral("Assay_Max"), QStringLiteral("Tests_AssayMax"));
  binding.Add(&m_Formula_Number, QStringLiteral("Formula_Number"), QStringLiteral("Tests_Formula"));
  binding.Add(&m_Sig_Digits, QStringLiteral("Sig_Digits"), QStringLiteral("Tests_SigDigits"));
  // One of the three columns written back; a value of 0 keeps the test off the repeat-test list.
  binding.Add(&m_NumOfRepeatTests, QStringLiteral("NumOfRepeatTests"), QStringLiteral("Tests_NumOfRepeatTests"));
}

}  // namespace setupdesk
