#pragma once
// The result rows of one sample for the results review screen and the result export: data member 70,
// each result with its test, its kit and, for a control result, its control-level row; earliest
// analysed first. Nothing is written back.
#include "collaborators/review/reviewcollab.h"
#include "globals/varenluxglobals.h"

#include <cstdint>

namespace collaborators {

class ResRRCollab : public ReviewCollab {
 public:
  ResRRCollab();

  globals::enumSampleType ResultType() const { return m_ResultType; }
  void setResultType(globals::enumSampleType value) { m_ResultType = value; }
  globals::enumStatus ResultStatus() const { return m_ResultStatus; }
  void setResultStatus(globals::enumStatus value) { m_ResultStatus = value; }
  const QString& TestCode() const { return m_TestCode; }
  void setTestCode(const QString& value) { m_TestCode = value; }
  int32_t LevelsID() const { return m_LevelsID; }
  void setLevelsID(int32_t value) { m_LevelsID = value; }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t value) { m_TestID = value; }
  double Results() const { return m_Results; }
  void setResults(double value) { m_Results = value; }
  globals::enumResultFlag RatioFlag() const { return m_RatioFlag; }
  void setRatioFlag(globals::enumResultFlag value) { m_RatioFlag = value; }
  const QString& Units() const { return m_Units; }
  void setUnits(const QString& value) { m_Units = value; }
  const QString& AltUnits() const { return m_AltUnits; }
  void setAltUnits(const QString& value) { m_AltUnits = value; }
  double ReportingFactor() const { return m_ReportingFactor; }
  void setReportingFactor(double value) { m_ReportingFactor = value; }
  const QString& ReportingUnits() const { return m_ReportingUnits; }
  void setReportingUnits(const QString& value) { m_ReportingUnits = value; }
  int16_t KitLotNum() const { return m_KitLotNum; }
  void setKitLotNum(int16_t value) { m_KitLotNum = value; }
  int32_t CorrectedCPS() const { return m_CorrectedCPS; }
  void setCorrectedCPS(int32_t value) { m_CorrectedCPS = value; }
  double DateTimeAnalyzed() const { return m_DateTimeAnalyzed; }
  void setDateTimeAnalyzed(double value) { m_DateTimeAnalyzed = value; }
  uint8_t SigDigits() const { return m_SigDigits; }
  void setSigDigits(uint8_t value) { m_SigDigits = value; }
  int16_t FormulaNum() const { return m_FormulaNum; }
  void setFormulaNum(int16_t value) { m_FormulaNum = value; }
  double AssayMaxLimit() const { return m_AssayMaxLimit; }
  void setAssayMaxLimit(double value) { m_AssayMaxLimit = value; }
  double AssayMinLimit() const { return m_AssayMinLimit; }
  void setAssayMinLimit(double value) { m_AssayMinLimit = value; }
  int32_t VerdictorSetting() const { return m_VerdictorSetting; }
  void setVerdictorSetting(int32_t value) { m_VerdictorSetting = value; }
  globals::enumTempStatus TemperStatus() const { return m_TemperStatus; }
  void setTemperStatus(globals::enumTempStatus value) { m_TemperStatus = value; }
  int32_t AdjHistID() const { return m_AdjHistID; }
  void setAdjHistID(int32_t value) { m_AdjHistID = value; }
  int16_t TotalDilFact() const { return m_TotalDilFact; }
  void setTotalDilFact(int16_t value) { m_TotalDilFact = value; }
  bool InControl() const { return m_InControl; }
  void setInControl(bool value) { m_InControl = value; }
  int32_t ResultID() const { return m_ResultID; }
  void setResultID(int32_t value) { m_ResultID = value; }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) { m_SampleID = value; }

  // The sample's results, of one test (by name, compared as data) when given, of status enResStatus or
  // above when it is not -1; earliest analysed first.
  bool FetchBySampleIDEtc(int32_t lSampleID, const QString& sTestCode = QString(),
                          globals::enumStatus enResStatus = static_cast<globals::enumStatus>(-1));
  // The results of all the samples meeting sSampleCondition (trusted condition text on the Samples
  // table, as SampleReviewCollab::sampleCondition gives it), with the same test and status choice: by
  // sample (SampleID ascending), each sample's in the order FetchBySampleIDEtc gives them. One query
  // instead of one per sample for a caller that walks many samples (the result export).
  bool FetchBySampleConditionEtc(const QString& sSampleCondition, const QString& sTestCode = QString(),
                                 globals::enumStatus enResStatus = static_cast<globals::enumStatus>(-1));
  void SetupResRRC();
  // Takes trusted condition text only (one comparison built by the caller), never a user's typing.
  using RowNavigation<DynamicBaseCollab>::Find;

 private:
  globals::enumSampleType m_ResultType = static_cast<globals::enumSampleType>(-1);
  globals::enumStatus m_ResultStatus = static_cast<globals::enumStatus>(-1);
  QString m_TestCode;
  int32_t m_LevelsID = 0;
  int32_t m_TestID = 0;
  double m_Results = 0.0;
  globals::enumResultFlag m_RatioFlag = static_cast<globals::enumResultFlag>(-1);
  QString m_Units;
  QString m_AltUnits;
  double m_ReportingFactor = 0.0;
  QString m_ReportingUnits;
  int16_t m_KitLotNum = 0;
  int32_t m_CorrectedCPS = 0;
  double m_DateTimeAnalyzed = 0.0;
  uint8_t m_SigDigits = 0;
  int16_t m_FormulaNum = 0;
  double m_AssayMaxLimit = 0.0;
  double m_AssayMinLimit = 0.0;
  int32_t m_VerdictorSetting = 0;
  globals::enumTempStatus m_TemperStatus = static_cast<globals::enumTempStatus>(-1);
  int32_t m_AdjHistID = 0;
  int16_t m_TotalDilFact = 0;
  bool m_InControl = false;
  int32_t m_ResultID = 0;
  int32_t m_SampleID = 0;

  bool fetchResults(const QString& sSampleFilter, QVariantList values, const QString& sTestCode,
                    globals::enumStatus enResStatus, const QString& sOrder);
};

}  // namespace collaborators
