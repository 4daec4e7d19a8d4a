/*
 * Registers SampleInfo's eight data members with the binding collection, pairing each with a
 * property name and its Samples column, so fetched rows fill them and saves write them back.
 */
#include "results/sampleinfo.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

// Most columns are the property name behind a Sam_ prefix; SampleID and SampleType map to the
// shorter Sam_ID and Sam_Type.
void SampleInfo::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ManualDilution, QStringLiteral("ManualDilution"), QStringLiteral("Sam_ManualDilution"));
  binding.Add(&m_AccessionNum, QStringLiteral("AccessionNum"), QStringLiteral("Sam_AccessionNum"));
  binding.Add(&m_CupNum, QStringLiteral("CupNum"), QStringLiteral("Sam_CupNum"));
  binding.Add(&m_DilutionCupNum, QStringLiteral("DilutionCupNum"), QStringLiteral("Sam_DilutionCupNum"));
  binding.Add(&m_SeqNum, QStringLiteral("SeqNum"), QStringLiteral("Sam_SeqNum"));
  binding.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Sam_ID"));
  binding.Add(&m_SampleType, QStringLiteral("SampleType"), QStringLiteral("Sam_Type"));
  binding.Add(&m_Status, QStringLiteral("Status"), QStringLiteral("Sam_Status"));
}

}  // namespace reckoner
