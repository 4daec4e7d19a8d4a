/*
 * Binds the ratio-definition fields to the RatioDefConfiguration columns. All seven are bound, so
 * a read fills the id, the name and the edit and visible flags too, though only the two tests and
 * the active flag are marked by their setters.
 */
#include "configuration/ratiodefsconfig.h"

#include "platform/db/bindingcollection.h"

namespace setupdesk {

RatioDefsConfig::RatioDefsConfig()
    : BoundConfig(QStringLiteral("RatioDefsConfig"), QStringLiteral("RatioDefConfiguration")) {}

void RatioDefsConfig::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_RatioDefID, QStringLiteral("RatioDefID"), QStringLiteral("RDC_ID"));
  binding.Add(&m_RatioDefName, QStringLiteral("RatioDefName"), QStringLiteral("RDC_Name"));
  binding.Add(&m_RatioDefTest1, QStringLiteral("RatioDefTest1"), QStringLiteral("RDC_Test1"));
  binding.Add(&m_RatioDefTest2, QStringLiteral("RatioDefTest2"), QStringLiteral("RDC_Test2"));
  // RDC_Active holds -1 for active, so a test for active compares with 0 rather than with 1.
  binding.Add(&m_RatioDefActive, QStringLiteral("RatioDefActive"), QStringLiteral("RDC_Active"));
  binding.Add(&m_RatioDefTestEdit, QStringLiteral("RatioDefTestEdit"), QStringLiteral("RDC_Edit"));
  binding.Add(&m_RatioDefTestVisible, QStringLiteral("RatioDefTestVisible"), QStringLiteral("RDC_Visible"));
}

}  // namespace setupdesk
