#pragma once
// The patient row of a sample: its link written back, names read.
// Bound by column name to the data member under the key "PatientSampleData".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class NewPatientSample : public BoundRecord {
 public:
  NewPatientSample() : BoundRecord(QStringLiteral("PatientSampleData")) {}

  int32_t PatientID() const { return m_PatientID; }
  void setPatientID(int32_t value) { m_PatientID = value; }
  int32_t SamplesID() const { return m_SamplesID; }
  void setSamplesID(int32_t value) {
    m_SamplesID = value;
    markChanged(QStringLiteral("SamplesID"));
  }
  const QString& FirstName() const { return m_FirstName; }
  void setFirstName(const QString& value) { m_FirstName = value; }
  const QString& LastName() const { return m_LastName; }
  void setLastName(const QString& value) { m_LastName = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_PatientID = 0;
  int32_t m_SamplesID = 0;
  QString m_FirstName;
  QString m_LastName;
};

}  // namespace reckoner
