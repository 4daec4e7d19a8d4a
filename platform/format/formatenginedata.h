#pragma once
// The input and output record of one run of the result-format engine (see formatengine.h for the rules).
// The result formatter makes one for its life, resets it before each result, sets the inputs it has,
// runs the engine on it and reads the outputs.
//
// Each input is a pair of members of one name: the one-argument form sets it, the other reads it. The
// two level limits remember whether they were set since the last Reset: a control result whose level
// row is missing leaves them unset, and the engine then skips the level check instead of comparing
// with 0. The outputs are written by the engine (the set... members) and read by the formatter;
// FlagCodes is handed out for appending, as the formatter adds codes of its own.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::format {

class FormatEngineData {
 public:
  FormatEngineData() { Reset(); }

  // Inputs, in interface order.
  void ResultType(int32_t value) { m_resultType = value; }
  int32_t ResultType() const { return m_resultType; }
  void ResultValue(double value) { m_resultValue = value; }
  double ResultValue() const { return m_resultValue; }
  void ResultFlag(int32_t value) { m_resultFlag = value; }
  int32_t ResultFlag() const { return m_resultFlag; }
  void DisplayQualOnly(bool value) { m_displayQualOnly = value; }
  bool DisplayQualOnly() const { return m_displayQualOnly; }
  void TotalDilution(int32_t value) { m_totalDilution = value; }
  int32_t TotalDilution() const { return m_totalDilution; }
  void ReportingFactor(double value) { m_reportingFactor = value; }
  double ReportingFactor() const { return m_reportingFactor; }
  void AssayMax(double value) { m_assayMax = value; }
  double AssayMax() const { return m_assayMax; }
  void AssayMin(double value) { m_assayMin = value; }
  double AssayMin() const { return m_assayMin; }
  void LevelHighLimit(double value) { m_levelHighLimit = value; }
  std::optional<double> LevelHighLimit() const { return m_levelHighLimit; }
  void LevelLowLimit(double value) { m_levelLowLimit = value; }
  std::optional<double> LevelLowLimit() const { return m_levelLowLimit; }
  void FormulaNumber(int32_t value) { m_formulaNumber = value; }
  int32_t FormulaNumber() const { return m_formulaNumber; }
  void SigDigits(int32_t value) { m_sigDigits = value; }
  int32_t SigDigits() const { return m_sigDigits; }
  void MultiRules(bool value) { m_multiRules = value; }
  bool MultiRules() const { return m_multiRules; }
  void AdjustmentValid(bool value) { m_adjustmentValid = value; }
  bool AdjustmentValid() const { return m_adjustmentValid; }
  void TemperatureOK(bool value) { m_temperatureOK = value; }
  bool TemperatureOK() const { return m_temperatureOK; }
  void QCOutOfControl(bool value) { m_qcOutOfControl = value; }
  bool QCOutOfControl() const { return m_qcOutOfControl; }
  void DecimalFormat(uint8_t value) { m_decimalFormat = value; }
  uint8_t DecimalFormat() const { return m_decimalFormat; }
  void NormalRangeHigh(double value) { m_normalRangeHigh = value; }
  double NormalRangeHigh() const { return m_normalRangeHigh; }
  void NormalRangeLow(double value) { m_normalRangeLow = value; }
  double NormalRangeLow() const { return m_normalRangeLow; }

  // Outputs.
  const QString& TextPart1() const { return m_textPart1; }
  const QString& TextPart2() const { return m_textPart2; }
  int32_t InfoCode() const { return m_infoCode; }
  std::vector<int32_t>& FlagCodes() { return m_flagCodes; }
  const std::vector<int32_t>& FlagCodes() const { return m_flagCodes; }
  bool NotReportable() const { return m_notReportable; }

  void setTextPart1(const QString& text) { m_textPart1 = text; }
  void setTextPart2(const QString& text) { m_textPart2 = text; }
  void setInfoCode(int32_t code) { m_infoCode = code; }
  void setNotReportable(bool value) { m_notReportable = value; }

  // Every input and output back to its starting value: no result, no flags, adjustment valid,
  // temperature OK, US decimals, dilution 1, reporting factor 1, level limits unset.
  void Reset();

 private:
  int32_t m_resultType;
  double m_resultValue;
  int32_t m_resultFlag;
  bool m_displayQualOnly;
  int32_t m_totalDilution;
  double m_reportingFactor;
  double m_assayMax;
  double m_assayMin;
  std::optional<double> m_levelHighLimit;
  std::optional<double> m_levelLowLimit;
  int32_t m_formulaNumber;
  int32_t m_sigDigits;
  bool m_multiRules;
  bool m_adjustmentValid;
  bool m_temperatureOK;
  bool m_qcOutOfControl;
  uint8_t m_decimalFormat;
  double m_normalRangeHigh;
  double m_normalRangeLow;

  QString m_textPart1;
  QString m_textPart2;
  int32_t m_infoCode;
  std::vector<int32_t> m_flagCodes;
  bool m_notReportable;
};

}  // namespace platform::format
