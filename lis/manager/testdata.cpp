/*
 * Maps one test-and-range row onto TestData's fields and writes its four range limits as text.
 * Init binds through LISRecord and keeps the decimal format, and addBindings pairs each field with
 * its column. After each fetch the caller marks the row with showRangeRow or
 * showTestWithoutRanges, because scaled writes nothing while m_noRangeRow is set.
 */
#include "lis/manager/testdata.h"

#include "database/istrongbox.h"
#include "platform/core/valueformatter.h"
#include "platform/db/bindingcollection.h"

namespace hostlink {

TestData::TestData() : LISRecord(QStringLiteral("TestsAndTestRanges"), QStringLiteral("TestData")) {}

void TestData::Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox, uint8_t enDecimalFormat) {
  LISRecord::Init(objStrongbox);
  m_decimalFormat = enDecimalFormat;
}

void TestData::showTestWithoutRanges(const QString& sTestName, int16_t nFormulaNum) {
  m_TestName = sTestName;
  m_FormulaNum = nFormulaNum;
  m_AssayMax = m_AssayMin = m_UserRange1High = m_UserRange1Low = 0;
  m_ReportingUnits.clear();
  m_ReportingFactor = 0;
  m_SigDigits = 0;
  // Stays set until showRangeRow, so the ranges read empty for this row and for any later row that
  // is not marked with it.
  m_noRangeRow = true;
}

QString TestData::scaled(double limit) const {
  if (m_noRangeRow) return QString();
  // A factor of 0 means "not converted", as the result formatter reads it: the values sent beside
  // these ranges are the formatter's, so both must scale alike.
  const double factor = m_ReportingFactor == 0 ? 1.0 : m_ReportingFactor;
  // A limit of 12.5 formats as 12.5 with factor 0 and as 25 with factor 2, each written to
  // m_SigDigits significant digits.
  return platform::ValueFormatter::FormatSignificant(factor * limit, m_SigDigits, m_decimalFormat);
}

void TestData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("Tests_Name"));
  b.Add(&m_AssayMax, QStringLiteral("AssayMax"), QStringLiteral("Tests_AssayMax"));
  b.Add(&m_AssayMin, QStringLiteral("AssayMin"), QStringLiteral("Tests_AssayMin"));
  b.Add(&m_UserRange1High, QStringLiteral("UserRange1High"), QStringLiteral("TR_High"));
  b.Add(&m_UserRange1Low, QStringLiteral("UserRange1Low"), QStringLiteral("TR_Low"));
  b.Add(&m_ReportingUnits, QStringLiteral("ReportingUnits"), QStringLiteral("Tests_ReportingUnits"));
  b.Add(&m_ReportingFactor, QStringLiteral("ReportingFactor"), QStringLiteral("Tests_ReportingFactor"));
  b.Add(&m_FormulaNum, QStringLiteral("FormulaNum"), QStringLiteral("Tests_Formula"));
  b.Add(&m_SigDigits, QStringLiteral("SigDigits"), QStringLiteral("Tests_SigDigits"));
}

}  // namespace hostlink
