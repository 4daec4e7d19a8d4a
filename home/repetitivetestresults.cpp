/*
 * For each of the record's eleven members, names the column it is bound to, so a single row
 * carrying all of these columns fills the whole record.
 */
#include "home/repetitivetestresults.h"

#include "platform/db/bindingcollection.h"

namespace frontdesk {

// The column prefixes show the row spans three kinds of data: Sam_ for the sample, Res_ for its
// result and Tests_ for the test. The row must carry every one of these exact names.
void RepetitiveTestResults::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_SampleID, QStringLiteral("SampleID"), QStringLiteral("Sam_ID"));
  binding.Add(&m_SampleType, QStringLiteral("SampleType"), QStringLiteral("Sam_Type"));
  binding.Add(&m_AccessionNumber, QStringLiteral("AccessionNumber"), QStringLiteral("Sam_AccessionNum"));
  binding.Add(&m_CreatedBy, QStringLiteral("CreatedBy"), QStringLiteral("Sam_CreatedBy"));
  binding.Add(&m_LinkToSampleID, QStringLiteral("LinkToSampleID"), QStringLiteral("Sam_LinkToSampleID"));
  binding.Add(&m_ResultID, QStringLiteral("ResultID"), QStringLiteral("Res_ID"));
  // Member and column names part ways here and on the next line: Dose is bound to Res_CalcAnswer
  // and ResultFlag to Res_RatioFlag.
  binding.Add(&m_Dose, QStringLiteral("Dose"), QStringLiteral("Res_CalcAnswer"));
  binding.Add(&m_ResultFlag, QStringLiteral("ResultFlag"), QStringLiteral("Res_RatioFlag"));
  binding.Add(&m_ResultStatus, QStringLiteral("ResultStatus"), QStringLiteral("Res_Status"));
  binding.Add(&m_TestID, QStringLiteral("TestID"), QStringLiteral("Tests_ID"));
  binding.Add(&m_NumberOfRepeatTests, QStringLiteral("NumberOfRepeatTests"), QStringLiteral("Tests_NumOfRepeatTests"));
}

}  // namespace frontdesk
