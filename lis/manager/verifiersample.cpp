/*
 * Gives the verifier sample its data member and record names, and binds each member to a field
 * name and a column prefixed Sam_ or VS_.
 */
#include "lis/manager/verifiersample.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

VerifierSample::VerifierSample() : LISRecord(QStringLiteral("VSAndSamples"), QStringLiteral("VerifierSample")) {}

// Each member is bound by address, so the collection works on the live value; the field names
// match the names the setters pass to setMarked.
void VerifierSample::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_CreatedBy, QStringLiteral("CreatedBy"), QStringLiteral("Sam_CreatedBy"));
  b.Add(&m_AccNum, QStringLiteral("AccNum"), QStringLiteral("Sam_AccessionNum"));
  b.Add(&m_VerifierLotNum, QStringLiteral("VerifierLotNum"), QStringLiteral("VS_LotNum"));
  b.Add(&m_VerifierLevel, QStringLiteral("VerifierLevel"), QStringLiteral("VS_Level"));
  b.Add(&m_VerifierLowRange, QStringLiteral("VerifierLowRange"), QStringLiteral("VS_LowRange"));
  b.Add(&m_VerifierHighRange, QStringLiteral("VerifierHighRange"), QStringLiteral("VS_HighRange"));
  b.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Sam_ID"));
  b.Add(&m_VerifierSampleID, QStringLiteral("VerifierSampleID"), QStringLiteral("VS_ID"));
}

}  // namespace hostlink
