#include "home/followuppatientsample.h"

#include "platform/db/bindingcollection.h"

namespace frontdesk {

void FollowupPatientSample::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ManualDilution, QStringLiteral("ManualDilution"), QStringLiteral("Sam_ManualDilution"));
  binding.Add(&m_CreatedBy, QStringLiteral("CreatedBy"), QStringLiteral("Sam_CreatedBy"));
  binding.Add(&m_AccessionNumber, QStringLiteral("AccessionNumber"), QStringLiteral("Sam_AccessionNum"));
  binding.Add(&m_LinkToSampleID, QStringLiteral("LinkToSampleID"), QStringLiteral("Sam_LinkToSampleID"));
  binding.Add(&m_LastName, QStringLiteral("LastName"), QStringLiteral("PS_LName"));
  binding.Add(&m_FirstName, QStringLiteral("FirstName"), QStringLiteral("PS_FName"));
  binding.Add(&m_PatientID, QStringLiteral("PatientID"), QStringLiteral("PS_Identifier"));
  binding.Add(&m_Sex, QStringLiteral("Sex"), QStringLiteral("PS_Sex"));
  binding.Add(&m_DOB, QStringLiteral("DOB"), QStringLiteral("PS_DOB"));
  binding.Add(&m_Physician, QStringLiteral("Physician"), QStringLiteral("PS_Physician"));
  binding.Add(&m_Comments, QStringLiteral("Comments"), QStringLiteral("PS_Comments"));
  binding.Add(&m_MedicalRecordNumber, QStringLiteral("MedicalRecordNumber"), QStringLiteral("PS_MedRecNum"));
}

}  // namespace frontdesk
