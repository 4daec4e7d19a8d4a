/*
 * Maps an adjustor sample's fields to database columns. Each binding pairs a member with a field
 * name and a column that is prefixed Sam_ for the Samples row or AS_ for the adjustor sample row.
 */
#include "lis/manager/adjustorsample.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

// Passes "ASAndSamples" as the data member and "AdjustorSample" to LISRecord.
AdjustorSample::AdjustorSample() : LISRecord(QStringLiteral("ASAndSamples"), QStringLiteral("AdjustorSample")) {}

// Binds members by address, so the binding collection reads and writes these fields directly.
void AdjustorSample::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_CreatedBy, QStringLiteral("CreatedBy"), QStringLiteral("Sam_CreatedBy"));
  b.Add(&m_AccNum, QStringLiteral("AccNum"), QStringLiteral("Sam_AccessionNum"));
  b.Add(&m_AdjustorsID, QStringLiteral("AdjustorsID"), QStringLiteral("AS_AdjustorsID"));
  b.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Sam_ID"));
  b.Add(&m_AdjustorSampleID, QStringLiteral("AdjustorSampleID"), QStringLiteral("AS_ID"));
}

}  // namespace hostlink
