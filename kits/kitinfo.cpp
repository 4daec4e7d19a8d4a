/*
 * Gives KitInfo its range-checked test setter and ties each property to its column of the Kits
 * table, so a row read fills these fields and the marked ones are written back by Update.
 */
#include "kits/kitinfo.h"

#include "platform/core/error.h"
#include "platform/db/bindingcollection.h"

#include <limits>

namespace reagentry {

void KitInfo::setTestID(int32_t value) {
  // The field is 16-bit, so a value such as 40000 raises Overflow here instead of wrapping.
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow);
  setMarked(m_TestID, value, "TestID");
}

void KitInfo::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("Kits_ID"));
  binding.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Kits_TestsID"));
  binding.Add(&m_KitLot, QStringLiteral("KitLot"), QStringLiteral("Kits_LotNum"));
  binding.Add(&m_ReagentLot, QStringLiteral("ReagentLot"), QStringLiteral("Kits_ReagentLotNum"));
  binding.Add(&m_TestLot, QStringLiteral("TestLot"), QStringLiteral("Kits_TestUnitLotNum"));
  binding.Add(&m_KitExpiration, QStringLiteral("KitExpiration"), QStringLiteral("Kits_ExpDate"));
  // Kits_ExpDate is bound twice: once as a number, and once as the stored value, which keeps Null
  // for a kit without expiry.
  binding.Add(&m_KitExpirationAsStored, QStringLiteral("KitExpirationAsStored"), QStringLiteral("Kits_ExpDate"));
  binding.Add(&m_CP1, QStringLiteral("CP1"), QStringLiteral("Kits_P1"));
  binding.Add(&m_CP2, QStringLiteral("CP2"), QStringLiteral("Kits_P2"));
  binding.Add(&m_CP3, QStringLiteral("CP3"), QStringLiteral("Kits_P3"));
  binding.Add(&m_CP4, QStringLiteral("CP4"), QStringLiteral("Kits_P4"));
  binding.Add(&m_Active, QStringLiteral("Active"), QStringLiteral("Kits_Active"));
}

}  // namespace reagentry
