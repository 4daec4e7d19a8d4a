#pragma once
// One row of the upload's result join (a result with its sample, kit and LIS test row) as the
// result upload reads it, and the three texts of the result record that need the result formatter:
// the value sent, the units and the abnormal flag. Read only: nothing is ever written back.
//
// What SetResultInfo makes of the formatter's text (the texts are the text server's, in the
// configured language; the formatter is handed this same server, so the comparison holds in any):
//   | formatter gives                     | Result              | Flag                        |
//   |-------------------------------------|---------------------|-----------------------------|
//   | text 1240 / 1239 / 1241 (qualitative)| "0" / "1" / "2"     | "N"                         |
//   | text 1242 to 1245 (no value)        | ""                  | ""                          |
//   | ">" or "<" and a number             | the number          | ">" or "<"                  |
//   | anything else (a value, or "")      | as given            | "H" for the high flag's text, "L" for the low
//   |                                     |                     | flag's, whichever comes first; else "N" |
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace strongbox {
class IStrongbox;
}
namespace platform {
class TextServer;
}
namespace typesetter {
class ResultFormatWrapper;
}

namespace hostlink {

class ResultData : public LISRecord {
 public:
  // Makes the object's own result formatter (its own connection to the main database) and text
  // server.
  ResultData();
  ~ResultData() override;

  uint8_t ResultType() const { return m_ResultType; }
  void setResultType(uint8_t v) { m_ResultType = v; }
  QString PatientID() const { return m_PatientID; }
  void setPatientID(const QString& v) { m_PatientID = v; }
  int32_t ResultID() const { return m_ResultID; }
  void setResultID(int32_t v) { m_ResultID = v; }
  QString AccessionNumber() const { return m_AccessionNumber; }
  void setAccessionNumber(const QString& v) { m_AccessionNumber = v; }
  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t v) { m_KitID = v; }
  int32_t KitLotNum() const { return m_KitLotNum; }
  void setKitLotNum(int32_t v) { m_KitLotNum = v; }
  float TotalDilution() const { return static_cast<float>(m_TotalDilution); }
  void setTotalDilution(float v) { m_TotalDilution = v; }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t v) { m_TestID = v; }
  int32_t SamplesID() const { return m_SamplesID; }
  void setSamplesID(int32_t v) { m_SamplesID = v; }
  uint8_t QualResult() const { return m_QualResult; }
  void setQualResult(uint8_t v) { m_QualResult = v; }
  double QuantResult() const { return m_QuantResult; }
  void setQuantResult(double v) { m_QuantResult = v; }
  bool SendTag() const { return m_SendTag; }
  void setSendTag(bool v) { m_SendTag = v; }
  int16_t SendCount() const { return m_SendCount; }
  void setSendCount(int16_t v) { m_SendCount = v; }
  QString OrderDate() const { return m_OrderDate; }
  void setOrderDate(const QString& v) { m_OrderDate = v; }
  QString CollectTime() const { return m_CollectTime; }
  void setCollectTime(const QString& v) { m_CollectTime = v; }
  QString Priority() const { return m_Priority; }
  void setPriority(const QString& v) { m_Priority = v; }
  double TimeCreated() const { return m_TimeCreated; }
  void setTimeCreated(double v) { m_TimeCreated = v; }
  double TimeAnalyzed() const { return m_TimeAnalyzed; }
  void setTimeAnalyzed(double v) { m_TimeAnalyzed = v; }
  QString UserField1() const { return m_UserField1; }
  void setUserField1(const QString& v) { m_UserField1 = v; }
  QString UserField2() const { return m_UserField2; }
  void setUserField2(const QString& v) { m_UserField2 = v; }
  int32_t CorrectedCPS() const { return m_CorrectedCPS; }
  void setCorrectedCPS(int32_t v) { m_CorrectedCPS = v; }
  QString UserID() const { return m_UserID; }
  void setUserID(const QString& v) { m_UserID = v; }
  int16_t SampleCup() const { return m_SampleCup; }
  void setSampleCup(int16_t v) { m_SampleCup = v; }

  // As left by the last SetResultInfo (empty before the first).
  QString Result() const { return m_Result; }
  QString Units() const { return m_Units; }
  QString Flag() const { return m_Flag; }

  // Hands the text server to the formatter, binds to "KitsResultsSamplesLISTestsOJ" (which must be
  // open on the data object) and keeps the two qualitative-only settings: the general one and the
  // one for formulas 26 and 27.
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox, bool bQualResult, bool bHepQualResult);
  // Result, Units and Flag of the current row; nFormulaNum is the test's formula.
  void SetResultInfo(int16_t nFormulaNum);

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  QString text(int32_t lTextNumber) const;
  bool resultIs(int32_t lTextNumber) const;

  std::shared_ptr<platform::TextServer> m_textServer;
  std::unique_ptr<typesetter::ResultFormatWrapper> m_formatter;
  bool m_qualOnly = false;
  bool m_hepQualOnly = false;

  uint8_t m_ResultType = 0;
  QString m_PatientID;
  int32_t m_ResultID = 0;
  QString m_AccessionNumber;
  int32_t m_KitID = 0;
  int32_t m_KitLotNum = 0;
  double m_TotalDilution = 0;
  int32_t m_TestID = 0;
  int32_t m_SamplesID = 0;
  uint8_t m_QualResult = 0;
  double m_QuantResult = 0;
  bool m_SendTag = false;
  int16_t m_SendCount = 0;
  QString m_OrderDate;
  QString m_CollectTime;
  QString m_Priority;
  double m_TimeCreated = 0;
  double m_TimeAnalyzed = 0;
  QString m_UserField1;
  QString m_UserField2;
  int32_t m_CorrectedCPS = 0;
  QString m_UserID;
  int16_t m_SampleCup = 0;

  QString m_Result;
  QString m_Units;
  QString m_Flag;
};

}  // namespace hostlink
