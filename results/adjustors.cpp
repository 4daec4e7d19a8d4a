/*
 * Binds each field of the joined adjustor and adjustor sample row to its column by property name.
 */
#include "results/adjustors.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void Adjustors::addBindings(platform::db::BindingCollection& binding) {
  // AdjustorCPS is bound to the column Adj_DefaultCPS, so here the property name and the column
  // name differ.
  binding.Add(&m_AdjustorCPS, QStringLiteral("AdjustorCPS"), QStringLiteral("Adj_DefaultCPS"));
  binding.Add(&m_GoldCount, QStringLiteral("GoldCount"), QStringLiteral("Adj_GoldCount"));
  binding.Add(&m_AdjustmentHistoriesID, QStringLiteral("AdjustmentHistoriesID"), QStringLiteral("AS_AdjustmentHistoriesID"));
  // AS_ID is the key UpdateAdjustorStatus uses when no sample ID is given.
  binding.Add(&m_AdjustorSamplesID, QStringLiteral("AdjustorSamplesID"), QStringLiteral("AS_ID"));
  binding.Add(&m_Level, QStringLiteral("Level"), QStringLiteral("Adj_Level"));
  binding.Add(&m_Status, QStringLiteral("Status"), QStringLiteral("AS_Status"));
  binding.Add(&m_Mean, QStringLiteral("Mean"), QStringLiteral("AS_Mean"));
  binding.Add(&m_CV, QStringLiteral("CV"), QStringLiteral("AS_CV"));
  binding.Add(&m_DroppedIndex, QStringLiteral("DroppedIndex"), QStringLiteral("AS_DroppedIndex"));
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("Adj_KitsID"));
}

}  // namespace reckoner
