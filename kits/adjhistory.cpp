/*
 * Registers each of AdjHistory's seven fields with the binding collection. Each pairs the field's
 * pointer with its property name and the AdjHist_ column it reads and writes, so the data object
 * fills and stores the record by column name.
 */
#include "kits/adjhistory.h"

#include "platform/db/bindingcollection.h"

namespace reagentry {

void AdjHistory::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_AdjHistID, QStringLiteral("AdjHistID"), QStringLiteral("AdjHist_ID"));
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("AdjHist_kitsID"));
  binding.Add(&m_CalibrationDate, QStringLiteral("CalibrationDate"), QStringLiteral("AdjHist_CalibrationDate"));
  binding.Add(&m_CalibrationStatus, QStringLiteral("CalibrationStatus"), QStringLiteral("AdjHist_CalibrationStatus"));
  binding.Add(&m_Slope, QStringLiteral("Slope"), QStringLiteral("AdjHist_Slope"));
  binding.Add(&m_Intercept, QStringLiteral("Intercept"), QStringLiteral("AdjHist_Intercept"));
  binding.Add(&m_AdjCPS, QStringLiteral("AdjCPS"), QStringLiteral("AdjHist_AdjustorCPS"));
}

}  // namespace reagentry
