/*
 * Binds the record's only member, the test-control link id, to the TstCtl_ID column.
 */
#include "results/retrievetstctl.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void RetrieveTstCtl::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_TestControlID, QStringLiteral("TestControlID"), QStringLiteral("TstCtl_ID"));
}

}  // namespace reckoner
