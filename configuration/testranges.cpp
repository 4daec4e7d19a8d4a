/*
 * Binds the reference-range fields to TestRanges columns; every setter marks, so all seven are
 * written back.
 */
#include "configuration/testranges.h"

#include "platform/db/bindingcollection.h"

namespace setupdesk {

TestRanges::TestRanges() : BoundConfig(QStringLiteral("TestRanges"), QStringLiteral("TestRanges")) {}

void TestRanges::addBindings(platform::db::BindingCollection& binding) {
  // m_ID reads TR_TestsID, the owning test's Tests_ID, not an id of the range itself.
  binding.Add(&m_ID, QStringLiteral("ID"), QStringLiteral("TR_TestsID"));
  binding.Add(&m_RangeNumber, QStringLiteral("RangeNumber"), QStringLiteral("TR_RangeNum"));
  binding.Add(&m_RangeDesc, QStringLiteral("RangeDesc"), QStringLiteral("TR_Desc"));
  binding.Add(&m_LowLimit, QStringLiteral("LowLimit"), QStringLiteral("TR_Low"));
  binding.Add(&m_HighLimit, QStringLiteral("HighLimit"), QStringLiteral("TR_High"));
  // TR_HighOperator and TR_LowOperator keep whatever code is set; nothing here maps them.
  binding.Add(&m_HighLimitOper, QStringLiteral("HighLimitOper"), QStringLiteral("TR_HighOperator"));
  binding.Add(&m_LowLimitOper, QStringLiteral("LowLimitOper"), QStringLiteral("TR_LowOperator"));
}

}  // namespace setupdesk
