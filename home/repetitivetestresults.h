/*
 * Every field stays zero or empty until the binding fills it or a setter assigns it. Unlike
 * RawData's setter, none of these calls markChanged.
 */
#pragma once
// One result of a test that is repeated on a follow-up sample, with its sample and test. Its setters only store.
// Bound by column name to the data member under the key "RepetitiveTestResults".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace frontdesk {

class RepetitiveTestResults : public reckoner::BoundRecord {
 public:
  RepetitiveTestResults() : BoundRecord(QStringLiteral("RepetitiveTestResults")) {}

  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) { m_SampleID = value; }
  int32_t SampleType() const { return m_SampleType; }
  void setSampleType(int32_t value) { m_SampleType = value; }
  const QString& AccessionNumber() const { return m_AccessionNumber; }
  void setAccessionNumber(const QString& value) { m_AccessionNumber = value; }
  // A single unsigned byte, so CreatedBy holds only 0 to 255.
  uint8_t CreatedBy() const { return m_CreatedBy; }
  void setCreatedBy(uint8_t value) { m_CreatedBy = value; }
  int32_t LinkToSampleID() const { return m_LinkToSampleID; }
  void setLinkToSampleID(int32_t value) { m_LinkToSampleID = value; }
  int32_t ResultID() const { return m_ResultID; }
  void setResultID(int32_t value) { m_ResultID = value; }
  // Filled from Res_CalcAnswer, since no column here is named for dose.
  double Dose() const { return m_Dose; }
  void setDose(double value) { m_Dose = value; }
  int32_t ResultFlag() const { return m_ResultFlag; }
  void setResultFlag(int32_t value) { m_ResultFlag = value; }
  int32_t ResultStatus() const { return m_ResultStatus; }
  void setResultStatus(int32_t value) { m_ResultStatus = value; }
  // It is bound to Tests_ID, the same column RetrieveTestInfo binds its TestID to, so rows of the
  // two records can be matched on it.
  int32_t TestID() const { return m_TestID; }
  void setTestID(int32_t value) { m_TestID = value; }
  // Two signed bytes, bound to Tests_NumOfRepeatTests: a count above 32767 cannot be held.
  int16_t NumberOfRepeatTests() const { return m_NumberOfRepeatTests; }
  void setNumberOfRepeatTests(int16_t value) { m_NumberOfRepeatTests = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  // These defaults are what a record never bound or set reports: zero for each number and an empty
  // accession number.
  int32_t m_SampleID = 0;
  int32_t m_SampleType = 0;
  QString m_AccessionNumber;
  uint8_t m_CreatedBy = 0;
  int32_t m_LinkToSampleID = 0;
  int32_t m_ResultID = 0;
  double m_Dose = 0.0;
  int32_t m_ResultFlag = 0;
  int32_t m_ResultStatus = 0;
  int32_t m_TestID = 0;
  int16_t m_NumberOfRepeatTests = 0;
};

}  // namespace frontdesk
