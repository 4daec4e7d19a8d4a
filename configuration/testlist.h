#pragma once
// The test definitions as the configuration screen shows them. Of a test's twelve values shown here
// the laboratory may change three, which are written back: the reporting units, the reporting factor
// and the number of repeat tests. The other setters change the object only; the next row change
// brings the stored values back.
#include "configuration/boundconfig.h"

#include <QString>
#include <cstdint>

namespace setupdesk {

// Tests_RptUnits (not bound here): which of a test's two unit labels is reported.
enum enumRptUnits : int32_t {
  DEFAULT_UNIT = 0,    // Tests_DefUnits
  ALTERNATE_UNIT = 1,  // Tests_AltUnits
};

class TestList : public BoundConfig {
 public:
  TestList();

  int32_t ID() const { return m_ID; }
  void setID(int32_t value) { m_ID = value; }
  QString Name() const { return m_Name; }
  void setName(const QString& value) { m_Name = value; }
  QString DefUnitLabel() const { return m_DefUnitLabel; }
  void setDefUnitLabel(const QString& value) { m_DefUnitLabel = value; }
  QString AltUnitLabel() const { return m_AltUnitLabel; }
  void setAltUnitLabel(const QString& value) { m_AltUnitLabel = value; }
  QString ReportingUnits() const { return m_ReportingUnits; }
  void setReportingUnits(const QString& value) { setMarked(m_ReportingUnits, value, "ReportingUnits"); }
  double ReportingFactor() const { return m_ReportingFactor; }
  void setReportingFactor(double value) { setMarked(m_ReportingFactor, value, "ReportingFactor"); }
  double ConversionFactor() const { return m_ConversionFactor; }
  void setConversionFactor(double value) { m_ConversionFactor = value; }
  double Assay_Min() const { return m_Assay_Min; }
  void setAssay_Min(double value) { m_Assay_Min = value; }
  double Assay_Max() const { return m_Assay_Max; }
  void setAssay_Max(double value) { m_Assay_Max = value; }
  int16_t Formula_Number() const { return m_Formula_Number; }
  void setFormula_Number(int16_t value) { m_Formula_Number = value; }
  int16_t Sig_Digits() const { return m_Sig_Digits; }
  void setSig_Digits(int16_t value) { m_Sig_Digits = value; }
  // The repeat-test list takes only the tests whose number is above 0.
  int16_t NumOfRepeatTests() const { return m_NumOfRepeatTests; }
  void setNumOfRepeatTests(int16_t value) { setMarked(m_NumOfRepeatTests, value, "NumOfRepeatTests"); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_ID = 0;
  QString m_Name;
  QString m_DefUnitLabel;
  QString m_AltUnitLabel;
  QString m_ReportingUnits;
  double m_ReportingFactor = 0.0;
  double m_ConversionFactor = 0.0;
  double m_Assay_Min = 0.0;
  double m_Assay_Max = 0.0;
  int16_t m_Formula_Number = 0;
  int16_t m_Sig_Digits = 0;
  int16_t m_NumOfRepeatTests = 0;
};

}  // namespace setupdesk
