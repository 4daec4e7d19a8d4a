/*
 * Ties the seven members of a ratio result row to their RatioResults columns.
 */
#include "results/ratioresults.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

// Each property name must equal the string its setter passes to markChanged in the header.
void RatioResults::addBindings(platform::db::BindingCollection& binding) {
  // The key is the only member whose setter marks nothing.
  binding.Add(&m_RatioResultID, QStringLiteral("RatioResultID"), QStringLiteral("RR_ID"));
  binding.Add(&m_RatioResultTest1ResId, QStringLiteral("RatioResultTest1ResId"), QStringLiteral("RR_Test1ResID"));
  binding.Add(&m_RatioResultTest2ResId, QStringLiteral("RatioResultTest2ResId"), QStringLiteral("RR_Test2ResID"));
  binding.Add(&m_RatioResultStatus, QStringLiteral("RatioResultStatus"), QStringLiteral("RR_Status"));
  binding.Add(&m_RatioDefConfigId, QStringLiteral("RatioDefConfigId"), QStringLiteral("RR_RatioDefConfigID"));
  binding.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("RR_SampleID"));
  binding.Add(&m_TimeCreated, QStringLiteral("TimeCreated"), QStringLiteral("RR_TimeCreated"));
}

}  // namespace reckoner
