/*
 * Lists each adjustment history field with the property name its setter reports and the database
 * column it is bound to, so that the binding collection built in Init can carry values between the
 * fields and the row.
 */
#include "results/adjustmenthistory.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

// Each Add takes the field's address, the property name and the column. The property name is the
// same string the matching setter passes to markChanged, so renaming one means renaming the other.
void AdjustmentHistory::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_AdjustmentHistoryID, QStringLiteral("AdjustmentHistoryID"), QStringLiteral("AdjHist_ID"));
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("AdjHist_KitsID"));
  binding.Add(&m_Slope, QStringLiteral("Slope"), QStringLiteral("AdjHist_Slope"));
  binding.Add(&m_Intercept, QStringLiteral("Intercept"), QStringLiteral("AdjHist_Intercept"));
  binding.Add(&m_AdjustorCPS, QStringLiteral("AdjustorCPS"), QStringLiteral("AdjHist_AdjustorCPS"));
  binding.Add(&m_CalibrationStatus, QStringLiteral("CalibrationStatus"), QStringLiteral("AdjHist_CalibrationStatus"));
  binding.Add(&m_CalibrationDate, QStringLiteral("CalibrationDate"), QStringLiteral("AdjHist_CalibrationDate"));
  binding.Add(&m_AvgAssaySlope, QStringLiteral("AvgAssaySlope"), QStringLiteral("AdjHist_AvgAssaySlope"));
  binding.Add(&m_AvgInstrumentSlope, QStringLiteral("AvgInstrumentSlope"), QStringLiteral("AdjHist_AvgInstrumentSlope"));
  binding.Add(&m_NumAssayDataPoints, QStringLiteral("NumAssayDataPoints"), QStringLiteral("AdjHist_NumAssayDataPoints"));
  binding.Add(&m_NumInstrumentDataPoints, QStringLiteral("NumInstrumentDataPoints"), QStringLiteral("AdjHist_NumInstrumentDataPoints"));
  binding.Add(&m_InterceptGuideline, QStringLiteral("InterceptGuideline"), QStringLiteral("AdjHist_InterceptGuideline"));
}

}  // namespace reckoner
