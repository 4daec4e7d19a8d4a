/*
 * Binds the six kit members to their Kits_ columns, and formats the assay lot as the two-digit hex
 * pair of the lot message.
 */
#include "home/retrievelotinfo.h"

#include "platform/db/bindingcollection.h"

namespace frontdesk {

void RetrieveLotInfo::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("Kits_ID"));
  binding.Add(&m_Active, QStringLiteral("Active"), QStringLiteral("Kits_Active"));
  binding.Add(&m_AssayLot, QStringLiteral("AssayLot"), QStringLiteral("Kits_TestUnitLotNum"));
  binding.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Kits_TestsID"));
  binding.Add(&m_KitLot, QStringLiteral("KitLot"), QStringLiteral("Kits_LotNum"));
  binding.Add(&m_ReagentLot, QStringLiteral("ReagentLot"), QStringLiteral("Kits_ReagentLotNum"));
}

// Worked values: lot 10 gives "0a", upper-cased to "0A"; 127 gives "7F"; -1 or 200 fall outside
// the range and give the fixed pair.
QString RetrieveLotInfo::HexAssayLot() const {
  if (m_AssayLot < 0 || m_AssayLot > 127) return QStringLiteral("A1");
  return QStringLiteral("%1").arg(m_AssayLot, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace frontdesk
