/*
 * Binds the kit id and slope of an earlier adjustment to the AdjHist_KitsID and AdjHist_Slope
 * columns.
 */
#include "kits/prioradjustment.h"

#include "platform/db/bindingcollection.h"

namespace calibledger {

void PriorAdjustment::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_KitsID, QStringLiteral("KitsID"), QStringLiteral("AdjHist_KitsID"));
  binding.Add(&m_PriorAdjSlope, QStringLiteral("PriorAdjSlope"), QStringLiteral("AdjHist_Slope"));
}

}  // namespace calibledger
