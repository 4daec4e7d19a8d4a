/*
 * Binds the kit key and its P1 and P2 to the Kits columns, so a fetch of INTERCEPT_GUIDELINE_DATA
 * fills them for GetInterceptGuideline.
 */
#include "results/interceptguidelinedata.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void InterceptGuidelineData::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_KitsID, QStringLiteral("KitsID"), QStringLiteral("Kits_ID"));
  binding.Add(&m_KitsP1, QStringLiteral("KitsP1"), QStringLiteral("Kits_P1"));
  binding.Add(&m_KitsP2, QStringLiteral("KitsP2"), QStringLiteral("Kits_P2"));
}

}  // namespace reckoner
