/*
 * Binds each field of the repeated-test row to a property name and a column of the joined sample,
 * result and test row, so the base record can read that row.
 */
#include "lis/screen/lisscreenrepetitivetests.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

// The column prefixes Sam_, Res_ and Tests_ show which table each field comes from. Dose reads
// Res_CalcAnswer and ResultFlag reads Res_RatioFlag, so these two property names differ from their
// column names.
void LISScreenRepetitiveTests::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Sam_ID"));
  b.Add(&m_SampleType, QStringLiteral("SampleType"), QStringLiteral("Sam_Type"));
  b.Add(&m_AccessionNumber, QStringLiteral("AccessionNumber"), QStringLiteral("Sam_AccessionNum"));
  b.Add(&m_CreatedBy, QStringLiteral("CreatedBy"), QStringLiteral("Sam_CreatedBy"));
  b.Add(&m_LinkToSampleID, QStringLiteral("LinkToSampleID"), QStringLiteral("Sam_LinkToSampleID"));
  b.Add(&m_ResultID, QStringLiteral("ResultID"), QStringLiteral("Res_ID"));
  b.Add(&m_Dose, QStringLiteral("Dose"), QStringLiteral("Res_CalcAnswer"));
  b.Add(&m_ResultFlag, QStringLiteral("ResultFlag"), QStringLiteral("Res_RatioFlag"));
  b.Add(&m_ResultStatus, QStringLiteral("ResultStatus"), QStringLiteral("Res_Status"));
  b.Add(&m_SendTag, QStringLiteral("SendTag"), QStringLiteral("Res_LISSendTag"));
  b.Add(&m_SendCount, QStringLiteral("SendCount"), QStringLiteral("Res_LISSendCount"));
  b.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Tests_ID"));
  b.Add(&m_NumberOfRepeatTests, QStringLiteral("NumberOfRepeatTests"), QStringLiteral("Tests_NumOfRepeatTests"));
}

}  // namespace hostpanel
