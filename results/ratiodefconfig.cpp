/*
 * Ties the ratio definition's four members to their columns.
 */
#include "results/ratiodefconfig.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

// RDC_Test1 and RDC_Test2 are also read directly by the named-tests query of RatioTests, so
// renaming a column means changing both.
void RatioDefConfig::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_RatioDefID, QStringLiteral("RatioDefID"), QStringLiteral("RDC_ID"));
  binding.Add(&m_RatioDefTest1, QStringLiteral("RatioDefTest1"), QStringLiteral("RDC_Test1"));
  binding.Add(&m_RatioDefTest2, QStringLiteral("RatioDefTest2"), QStringLiteral("RDC_Test2"));
  binding.Add(&m_RatioDilAllowed, QStringLiteral("RatioDilAllowed"), QStringLiteral("RDC_DilAllowed"));
}

}  // namespace reckoner
