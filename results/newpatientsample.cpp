/*
 * Ties the four members of a sample's patient row to their columns.
 */
#include "results/newpatientsample.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

// The second argument matches the name setSamplesID passes to markChanged, the only setter of this
// record that marks.
void NewPatientSample::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_PatientID, QStringLiteral("PatientID"), QStringLiteral("PS_ID"));
  binding.Add(&m_SamplesID, QStringLiteral("SamplesID"), QStringLiteral("PS_SamplesID"));
  binding.Add(&m_FirstName, QStringLiteral("FirstName"), QStringLiteral("PS_FName"));
  binding.Add(&m_LastName, QStringLiteral("LastName"), QStringLiteral("PS_LName"));
}

}  // namespace reckoner
