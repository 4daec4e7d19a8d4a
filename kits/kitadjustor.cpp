/*
 * Binds KitAdjustor's five fields to their Adj_ columns, storing AdjCPS in Adj_DefaultCPS and
 * GoldCount in Adj_GoldCount.
 */
#include "kits/kitadjustor.h"

#include "platform/db/bindingcollection.h"

namespace reagentry {

void KitAdjustor::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("Adj_KitsID"));
  binding.Add(&m_AdjLot, QStringLiteral("AdjLot"), QStringLiteral("Adj_LotNum"));
  binding.Add(&m_AdjLevel, QStringLiteral("AdjLevel"), QStringLiteral("Adj_Level"));
  binding.Add(&m_AdjCPS, QStringLiteral("AdjCPS"), QStringLiteral("Adj_DefaultCPS"));
  binding.Add(&m_GoldCount, QStringLiteral("GoldCount"), QStringLiteral("Adj_GoldCount"));
}

}  // namespace reagentry
