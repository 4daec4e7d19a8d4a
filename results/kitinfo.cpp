#include "results/kitinfo.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void KitInfo::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("Kits_ID"));
  binding.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Kits_TestsID"));
  binding.Add(&m_ReagentLot, QStringLiteral("ReagentLot"), QStringLiteral("Kits_ReagentLotNum"));
  binding.Add(&m_TestUnitLot, QStringLiteral("TestUnitLot"), QStringLiteral("Kits_TestUnitLotNum"));
  binding.Add(&m_KitLot, QStringLiteral("KitLot"), QStringLiteral("Kits_LotNum"));
  binding.Add(&m_KitExpDate, QStringLiteral("KitExpDate"), QStringLiteral("Kits_ExpDate"));
  binding.Add(&m_P1, QStringLiteral("P1"), QStringLiteral("Kits_P1"));
  binding.Add(&m_P2, QStringLiteral("P2"), QStringLiteral("Kits_P2"));
  binding.Add(&m_P3, QStringLiteral("P3"), QStringLiteral("Kits_P3"));
  binding.Add(&m_P4, QStringLiteral("P4"), QStringLiteral("Kits_P4"));
}

}  // namespace reckoner
