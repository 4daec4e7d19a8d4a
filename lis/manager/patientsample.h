#pragma once
// A patient sample with its Samples row (data member "PSAndSamples"). The order download writes a
// new one; the result upload reads a sample's patient data through its own instance. The setters of
// the written-back properties mark them; SampleID and PatientSampleID are read from the row.
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>

namespace hostlink {

class PatientSample : public LISRecord {
 public:
  PatientSample();

  // 1: made from an LIS order.
  uint8_t CreatedBy() const { return m_CreatedBy; }
  void setCreatedBy(uint8_t v) { setMarked(m_CreatedBy, v, "CreatedBy"); }
  QString AccNum() const { return m_AccNum; }
  void setAccNum(const QString& v) { setMarked(m_AccNum, v, "AccNum"); }
  QString PatientID() const { return m_PatientID; }
  void setPatientID(const QString& v) { setMarked(m_PatientID, v, "PatientID"); }
  QString LastName() const { return m_LastName; }
  void setLastName(const QString& v) { setMarked(m_LastName, v, "LastName"); }
  QString FirstName() const { return m_FirstName; }
  void setFirstName(const QString& v) { setMarked(m_FirstName, v, "FirstName"); }
  // 2 female, 1 male, 0 not known.
  int16_t Sex() const { return m_Sex; }
  void setSex(int16_t v) { setMarked(m_Sex, v, "Sex"); }
  // A day count; 0 when no birth date is known.
  double DOB() const { return m_DOB; }
  void setDOB(double v) { setMarked(m_DOB, v, "DOB"); }
  QString Physician() const { return m_Physician; }
  void setPhysician(const QString& v) { setMarked(m_Physician, v, "Physician"); }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t v) { m_SampleID = v; }
  int32_t PatientSampleID() const { return m_PatientSampleID; }
  void setPatientSampleID(int32_t v) { m_PatientSampleID = v; }

  // "F" for 2, "M" for 1, else empty.
  QString SexChar() const;
  // "Last,First" of the trimmed names; either alone when the other is empty.
  QString PatientName() const;

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  uint8_t m_CreatedBy = 0;
  QString m_AccNum;
  QString m_PatientID;
  QString m_LastName;
  QString m_FirstName;
  int16_t m_Sex = 0;
  double m_DOB = 0.0;
  QString m_Physician;
  int32_t m_SampleID = 0;
  int32_t m_PatientSampleID = 0;
};

}  // namespace hostlink
