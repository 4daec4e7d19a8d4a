/*
 * Returns the record's text under the key, trimmed; any platform error gets this function's name
 * added to its trail before being rethrown.
 */
#include "lis/manager/utility.h"

#include "platform/core/error.h"

namespace hostlink {

QString FindDictionaryItem(int32_t lKey, const platform::astm::RecordPtr& dctRecord) {
  try {
    // A null record is raised as a platform error, so the catch below tags it too.
    if (!dctRecord) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    return dctRecord->fieldText(lKey).trimmed();
  } catch (platform::Error& e) {
    e.addSpacedTrail(QStringLiteral("Utility"), QStringLiteral("FindDictionaryItem"));
    throw;
  }
}

}  // namespace hostlink
