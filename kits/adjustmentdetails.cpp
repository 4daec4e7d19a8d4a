/*
 * Binds the ten fields of one adjustor replicate result to their columns by property name. The
 * columns carry AS_, Adj_ and Res_ prefixes; CPS comes from Res_CorrectedCPS and MeanCPS from
 * AS_Mean.
 */
#include "kits/adjustmentdetails.h"

#include "platform/db/bindingcollection.h"

namespace calibledger {

void AdjustmentDetails::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_DroppedIndex, QStringLiteral("DroppedIndex"), QStringLiteral("AS_DroppedIndex"));
  binding.Add(&m_Level, QStringLiteral("Level"), QStringLiteral("Adj_Level"));
  binding.Add(&m_CV, QStringLiteral("CV"), QStringLiteral("AS_CV"));
  binding.Add(&m_MeanCPS, QStringLiteral("MeanCPS"), QStringLiteral("AS_Mean"));
  binding.Add(&m_DefaultCPS, QStringLiteral("DefaultCPS"), QStringLiteral("Adj_DefaultCPS"));
  binding.Add(&m_GoldCount, QStringLiteral("GoldCount"), QStringLiteral("Adj_GoldCount"));
  binding.Add(&m_TimeAnalyzed, QStringLiteral("TimeAnalyzed"), QStringLiteral("Res_TimeAnalyzed"));
  binding.Add(&m_AdjustorLotNumber, QStringLiteral("AdjustorLotNumber"), QStringLiteral("Adj_LotNum"));
  binding.Add(&m_CPS, QStringLiteral("CPS"), QStringLiteral("Res_CorrectedCPS"));
  binding.Add(&m_ReplicateNumber, QStringLiteral("ReplicateNumber"), QStringLiteral("Res_ReplicateNum"));
}

}  // namespace calibledger
