/*
 * Adds a fetch whose condition carries bound values, casting the member number to the data
 * object's enum. An error gains " | BatchDAWrapper::Fetch" and is rethrown.
 */
#include "logs/batchdawrapper.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"

namespace bulkfeeder {

bool BatchDAWrapper::Fetch(const QString& sWhere, const QVariantList& values, int32_t enDataMember) {
  try {
    return Strongbox()->Fetch(sWhere, values, static_cast<strongbox::enumDataMembers>(enDataMember));
  } catch (platform::Error& error) {
    error.addSpacedTrail(QStringLiteral("BatchDAWrapper"), QStringLiteral("Fetch"));
    throw;
  }
}

}  // namespace bulkfeeder
