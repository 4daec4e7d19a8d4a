/*
 * Holds one row of the RepetitiveTestResults source as typed fields, with a getter and setter for
 * each. The fields are filled through the bindings that addBindings lists. setSendCount is the
 * only setter that goes through setMarked, passing the same property text that is bound. Every
 * other setter changes only the in-memory field.
 */
#pragma once
// One result of a repeated test with its sample (member 105), read by the repeat-test majority. Only
// the send count is written back. Init passes a failure on unchanged.
#include "lis/screen/lisscreenrecord.h"

#include <cstdint>

namespace hostpanel {

class LISScreenRepetitiveTests : public LISScreenRecord {
 public:
  // The source name goes to the base record. The second argument is left empty, where
  // LISScreenResultsOnlyData passes its own class name.
  LISScreenRepetitiveTests() : LISScreenRecord(QStringLiteral("RepetitiveTestResults"), QString()) {}

  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t v) { m_SampleID = v; }
  int32_t SampleType() const { return m_SampleType; }
  void setSampleType(int32_t v) { m_SampleType = v; }
  QString AccessionNumber() const { return m_AccessionNumber; }
  void setAccessionNumber(const QString& v) { m_AccessionNumber = v; }
  uint8_t CreatedBy() const { return m_CreatedBy; }
  void setCreatedBy(uint8_t v) { m_CreatedBy = v; }
  int32_t LinkToSampleID() const { return m_LinkToSampleID; }
  void setLinkToSampleID(int32_t v) { m_LinkToSampleID = v; }
  int32_t ResultID() const { return m_ResultID; }
  void setResultID(int32_t v) { m_ResultID = v; }
  double Dose() const { return m_Dose; }
  void setDose(double v) { m_Dose = v; }
  int32_t ResultFlag() const { return m_ResultFlag; }
  void setResultFlag(int32_t v) { m_ResultFlag = v; }
  int32_t ResultStatus() const { return m_ResultStatus; }
  void setResultStatus(int32_t v) { m_ResultStatus = v; }
  bool SendTag() const { return m_SendTag; }
  void setSendTag(bool v) { m_SendTag = v; }
  int16_t SendCount() const { return m_SendCount; }
  // The text "SendCount" must stay identical to the property name used for m_SendCount in
  // addBindings.
  void setSendCount(int16_t v) { setMarked(m_SendCount, v, "SendCount"); }
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t v) { m_TestID = v; }
  int16_t NumberOfRepeatTests() const { return m_NumberOfRepeatTests; }
  void setNumberOfRepeatTests(int16_t v) { m_NumberOfRepeatTests = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  // The fields hold these defaults until values are read into them from a row.
  int32_t m_SampleID = 0;
  int32_t m_SampleType = 0;
  QString m_AccessionNumber;
  uint8_t m_CreatedBy = 0;
  int32_t m_LinkToSampleID = 0;
  int32_t m_ResultID = 0;
  double m_Dose = 0.0;
  int32_t m_ResultFlag = 0;
  int32_t m_ResultStatus = 0;
  bool m_SendTag = false;
  // As an int16_t this field tops out at 32767.
  int16_t m_SendCount = 0;
  int32_t m_TestID = 0;
  int16_t m_NumberOfRepeatTests = 0;
};

}  // namespace hostpanel
