#pragma once
// A patient sample with its patient row: read from the first sample, written into the follow-up sample.
// Bound by column name to the data member under the key "PSAndSamples".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace frontdesk {

class FollowupPatientSample : public reckoner::BoundRecord {
 public:
  FollowupPatientSample() : BoundRecord(QStringLiteral("PSAndSamples")) {}

  double ManualDilution() const { return m_ManualDilution; }
  void setManualDilution(double value) {
    m_ManualDilution = value;
    markChanged(QStringLiteral("ManualDilution"));
  }
  uint8_t CreatedBy() const { return m_CreatedBy; }
  void setCreatedBy(uint8_t value) {
    m_CreatedBy = value;
    markChanged(QStringLiteral("CreatedBy"));
  }
  const QString& AccessionNumber() const { return m_AccessionNumber; }
  void setAccessionNumber(const QString& value) {
    m_AccessionNumber = value;
    markChanged(QStringLiteral("AccessionNumber"));
  }
  int32_t LinkToSampleID() const { return m_LinkToSampleID; }
  void setLinkToSampleID(int32_t value) {
    m_LinkToSampleID = value;
    markChanged(QStringLiteral("LinkToSampleID"));
  }
  const QString& LastName() const { return m_LastName; }
  void setLastName(const QString& value) {
    m_LastName = value;
    markChanged(QStringLiteral("LastName"));
  }
  const QString& FirstName() const { return m_FirstName; }
  void setFirstName(const QString& value) {
    m_FirstName = value;
    markChanged(QStringLiteral("FirstName"));
  }
  const QString& PatientID() const { return m_PatientID; }
  void setPatientID(const QString& value) {
    m_PatientID = value;
    markChanged(QStringLiteral("PatientID"));
  }
  int32_t Sex() const { return m_Sex; }
  void setSex(int32_t value) {
    m_Sex = value;
    markChanged(QStringLiteral("Sex"));
  }
  double DOB() const { return m_DOB; }
  void setDOB(double value) {
    m_DOB = value;
    markChanged(QStringLiteral("DOB"));
  }
  const QString& Physician() const { return m_Physician; }
  void setPhysician(const QString& value) {
    m_Physician = value;
    markChanged(QStringLiteral("Physician"));
  }
  const QString& Comments() const { return m_Comments; }
  void setComments(const QString& value) {
    m_Comments = value;
    markChanged(QStringLiteral("Comments"));
  }
  const QString& MedicalRecordNumber() const { return m_MedicalRecordNumber; }
  void setMedicalRecordNumber(const QString& value) {
    m_MedicalRecordNumber = value;
    markChanged(QStringLiteral("MedicalRecordNumber"));
  }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  double m_ManualDilution = 0.0;
  uint8_t m_CreatedBy = 0;
  QString m_AccessionNumber;
  int32_t m_LinkToSampleID = 0;
  QString m_LastName;
  QString m_FirstName;
  QString m_PatientID;
  int32_t m_Sex = 0;
  double m_DOB = 0.0;
  QString m_Physician;
  QString m_Comments;
  QString m_MedicalRecordNumber;
};

}  // namespace frontdesk
