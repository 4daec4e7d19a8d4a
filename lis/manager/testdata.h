#pragma once
// One row of the test-and-range join as the result upload reads it: the test's name and formula and
// its four range values (reporting factor times a limit, written with the test's significant
// digits in the configured decimal format). Read only: nothing is ever written back.
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace hostlink {

enum enumDecimalFormat : uint8_t { US_DECIMAL = 1, EUROPEAN_DECIMAL = 2 };

class TestData : public LISRecord {
 public:
  TestData();

  QString TestName() const { return m_TestName; }
  void setTestName(const QString& v) { m_TestName = v; }
  double AssayMax() const { return m_AssayMax; }
  void setAssayMax(double v) { m_AssayMax = v; }
  double AssayMin() const { return m_AssayMin; }
  void setAssayMin(double v) { m_AssayMin = v; }
  double UserRange1High() const { return m_UserRange1High; }
  void setUserRange1High(double v) { m_UserRange1High = v; }
  double UserRange1Low() const { return m_UserRange1Low; }
  void setUserRange1Low(double v) { m_UserRange1Low = v; }
  QString ReportingUnits() const { return m_ReportingUnits; }
  void setReportingUnits(const QString& v) { m_ReportingUnits = v; }
  double ReportingFactor() const { return m_ReportingFactor; }
  void setReportingFactor(double v) { m_ReportingFactor = v; }
  int16_t FormulaNum() const { return m_FormulaNum; }
  void setFormulaNum(int16_t v) { m_FormulaNum = v; }
  uint8_t SigDigits() const { return m_SigDigits; }
  void setSigDigits(uint8_t v) { m_SigDigits = v; }

  // Computed at each read from the current row.
  QString RangeMax() const { return scaled(m_AssayMax); }
  QString RangeMin() const { return scaled(m_AssayMin); }
  QString RangeHigh() const { return scaled(m_UserRange1High); }
  QString RangeLow() const { return scaled(m_UserRange1Low); }

  // Binds to the member "TestsAndTestRanges", which must be open on the data object.
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox, uint8_t enDecimalFormat);

  // The fetch found the test's range row: the properties are that row's.
  void showRangeRow() { m_noRangeRow = false; }
  // The test has no range row: its name and formula as given, empty ranges, so that nothing of the
  // test shown before stays behind.
  void showTestWithoutRanges(const QString& sTestName, int16_t nFormulaNum);

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  QString scaled(double limit) const;

  QString m_TestName;
  double m_AssayMax = 0;
  double m_AssayMin = 0;
  double m_UserRange1High = 0;
  double m_UserRange1Low = 0;
  QString m_ReportingUnits;
  double m_ReportingFactor = 0;
  int16_t m_FormulaNum = 0;
  uint8_t m_SigDigits = 0;
  uint8_t m_decimalFormat = US_DECIMAL;
  bool m_noRangeRow = false;
};

}  // namespace hostlink
