/*
 * Binds the fields of one adjustment row to columns prefixed AdjHist_, Kits_ and Tests_. ID,
 * Intercept, Slope, Status and AdjDate use the same AdjHist_ columns that the kit side's
 * AdjHistory writes, so the log reads back what an adjustment stored. The slope-point counts,
 * average slopes and intercept guideline are bound only here.
 */
#include "kits/adjustments.h"

#include "platform/db/bindingcollection.h"

namespace calibledger {

void Adjustments::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ID, QStringLiteral("ID"), QStringLiteral("AdjHist_ID"));
  binding.Add(&m_Intercept, QStringLiteral("Intercept"), QStringLiteral("AdjHist_Intercept"));
  binding.Add(&m_Slope, QStringLiteral("Slope"), QStringLiteral("AdjHist_Slope"));
  binding.Add(&m_Status, QStringLiteral("Status"), QStringLiteral("AdjHist_CalibrationStatus"));
  binding.Add(&m_AdjDate, QStringLiteral("AdjDate"), QStringLiteral("AdjHist_CalibrationDate"));
  binding.Add(&m_KitLot, QStringLiteral("KitLot"), QStringLiteral("Kits_LotNum"));
  binding.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("Tests_Name"));
  binding.Add(&m_KitExpDate, QStringLiteral("KitExpDate"), QStringLiteral("Kits_ExpDate"));
  binding.Add(&m_TestFormula, QStringLiteral("TestFormula"), QStringLiteral("Tests_Formula"));
  binding.Add(&m_NumInstrumentSlopePoints, QStringLiteral("NumInstrumentSlopePoints"), QStringLiteral("AdjHist_NumInstrumentDataPoints"));
  binding.Add(&m_NumAssaySlopePoints, QStringLiteral("NumAssaySlopePoints"), QStringLiteral("AdjHist_NumAssayDataPoints"));
  binding.Add(&m_AvgInstrumentSlope, QStringLiteral("AvgInstrumentSlope"), QStringLiteral("AdjHist_AvgInstrumentSlope"));
  binding.Add(&m_AvgAssaySlope, QStringLiteral("AvgAssaySlope"), QStringLiteral("AdjHist_AvgAssaySlope"));
  binding.Add(&m_InterceptGuideline, QStringLiteral("InterceptGuideline"), QStringLiteral("AdjHist_InterceptGuideline"));
  binding.Add(&m_NumOfCalibrators, QStringLiteral("NumOfCalibrators"), QStringLiteral("Tests_NumOfCalibrators"));
}

}  // namespace calibledger
