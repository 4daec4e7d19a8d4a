/*
 * Derives the sex letter and the displayed name from the stored fields, and binds each of the
 * record's ten properties to a property name and a column of the joined patient-sample and Samples
 * row. The property names are the strings the header's setters mark, so the two must stay spelled
 * alike.
 */
#include "lis/manager/patientsample.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

PatientSample::PatientSample() : LISRecord(QStringLiteral("PSAndSamples"), QStringLiteral("PatientSample")) {}

// Any other value, such as 0 or 3, gives an empty text.
QString PatientSample::SexChar() const {
  if (m_Sex == 2) return QStringLiteral("F");
  if (m_Sex == 1) return QStringLiteral("M");
  return QString();
}

QString PatientSample::PatientName() const {
  const QString last = m_LastName.trimmed();
  const QString first = m_FirstName.trimmed();
  // Example: " Doe " and "Jane" give "Doe,Jane"; "" and "Jane" give "Jane"; both empty give an
  // empty text.
  if (!last.isEmpty() && !first.isEmpty()) return last + QLatin1Char(',') + first;
  return last + first;
}

// The third argument is the column: the Sam_ columns belong to the sample row, the PS_ columns to
// the patient-sample row.
void PatientSample::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_CreatedBy, QStringLiteral("CreatedBy"), QStringLiteral("Sam_CreatedBy"));
  b.Add(&m_AccNum, QStringLiteral("AccNum"), QStringLiteral("Sam_AccessionNum"));
  b.Add(&m_PatientID, QStringLiteral("PatientID"), QStringLiteral("PS_Identifier"));
  b.Add(&m_LastName, QStringLiteral("LastName"), QStringLiteral("PS_LName"));
  b.Add(&m_FirstName, QStringLiteral("FirstName"), QStringLiteral("PS_FName"));
  b.Add(&m_Sex, QStringLiteral("Sex"), QStringLiteral("PS_Sex"));
  b.Add(&m_DOB, QStringLiteral("DOB"), QStringLiteral("PS_DOB"));
  b.Add(&m_Physician, QStringLiteral("Physician"), QStringLiteral("PS_Physician"));
  b.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Sam_ID"));
  b.Add(&m_PatientSampleID, QStringLiteral("PatientSampleID"), QStringLiteral("PS_ID"));
}

}  // namespace hostlink
