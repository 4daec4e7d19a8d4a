/*
 * Binds each of the result row's seventeen data members to its column, each under the same
 * property name its setter passes to markChanged.
 */
#include "results/results.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void Results::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_ReagentLot, QStringLiteral("ReagentLot"), QStringLiteral("Res_ReagentLot"));
  // The assay lot is stored in Res_TestUnitLot, the column MatchResults filters on with the
  // analyser's assay lot.
  binding.Add(&m_AssayLot, QStringLiteral("AssayLot"), QStringLiteral("Res_TestUnitLot"));
  // Res_ID is bound like the others, but setResultID marks nothing changed.
  binding.Add(&m_ResultID, QStringLiteral("ResultID"), QStringLiteral("Res_ID"));
  binding.Add(&m_SampleType, QStringLiteral("SampleType"), QStringLiteral("Res_Type"));
  binding.Add(&m_ReplicateNumber, QStringLiteral("ReplicateNumber"), QStringLiteral("Res_ReplicateNum"));
  binding.Add(&m_Temperature_Status, QStringLiteral("Temperature_Status"), QStringLiteral("Res_TempStatus"));
  binding.Add(&m_AnalysisTime, QStringLiteral("AnalysisTime"), QStringLiteral("Res_TimeAnalyzed"));
  binding.Add(&m_KitID, QStringLiteral("KitID"), QStringLiteral("Res_KitsID"));
  binding.Add(&m_Dilution_Factor, QStringLiteral("Dilution_Factor"), QStringLiteral("Res_TotalDilution"));
  binding.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Res_SamplesID"));
  // The dose and its flag sit in Res_CalcAnswer and Res_RatioFlag, the pair that RatioFlag reads
  // together.
  binding.Add(&m_Dose, QStringLiteral("Dose"), QStringLiteral("Res_CalcAnswer"));
  binding.Add(&m_ResultFlag, QStringLiteral("ResultFlag"), QStringLiteral("Res_RatioFlag"));
  binding.Add(&m_Corrected_CPS, QStringLiteral("Corrected_CPS"), QStringLiteral("Res_CorrectedCPS"));
  binding.Add(&m_Result_Status, QStringLiteral("Result_Status"), QStringLiteral("Res_Status"));
  binding.Add(&m_AdjustmentHistoriesID, QStringLiteral("AdjustmentHistoriesID"), QStringLiteral("Res_AdjustmentHistoriesID"));
  binding.Add(&m_InControl, QStringLiteral("InControl"), QStringLiteral("Res_InControl"));
  binding.Add(&m_RatioResult, QStringLiteral("RatioResult"), QStringLiteral("Res_RatioResult"));
}

}  // namespace reckoner
