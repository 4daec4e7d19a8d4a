/*
 * Binds the ratio tests, each row tied to its definition through RT_RatioDefConfigID.
 */
#include "configuration/ratiotests.h"

#include "platform/db/bindingcollection.h"

namespace setupdesk {

// The std::nullopt third argument keeps the collection's own update mode; with no marking setters
// the rows are not written.
RatioTests::RatioTests() : BoundConfig(QStringLiteral("RatioTests"), QStringLiteral("RatioTests"), std::nullopt) {}

void RatioTests::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_RatioTestID, QStringLiteral("RatioTestID"), QStringLiteral("RT_ID"));
  binding.Add(&m_RatioDefID, QStringLiteral("RatioDefID"), QStringLiteral("RT_RatioDefConfigID"));
  binding.Add(&m_FormulaPosition, QStringLiteral("FormulaPosition"), QStringLiteral("RT_FormulaPosition"));
  binding.Add(&m_TestCode, QStringLiteral("TestCode"), QStringLiteral("RT_TestCode"));
  // Tests_Name is a column of Tests, not of RatioTests, so this field is filled only through the
  // member's join with Tests.
  binding.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("Tests_Name"));
}

}  // namespace setupdesk
