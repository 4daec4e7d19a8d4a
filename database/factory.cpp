/*
 * Creates the library's objects and hands them back behind their interfaces, with each call
 * wrapped by one shared error trail.
 */
#include "database/factory.h"

#include "database/qcsupportarchive.h"
#include "database/strongbox.h"
#include "database/utility.h"
#include "database/wlsupportarchive.h"
#include "platform/core/errortrail.h"

namespace strongbox {

namespace {
// One const trail serves every Factory instance; the factory itself holds no state.
const platform::ErrorTrail kTrail(QStringLiteral("Factory"));
}  // namespace

std::shared_ptr<IStrongbox> Factory::CreateIStrongbox() const {
  // The concrete object is built with make_shared and returned as an interface pointer that shares
  // the same control block.
  return kTrail.plain("CreateIStrongbox", [] { return std::shared_ptr<IStrongbox>(std::make_shared<Strongbox>()); });
}

std::shared_ptr<IWLSupportArchive> Factory::CreateWLSupportArchive() const {
  return kTrail.plain("CreateWLSupportArchive",
                      [] { return std::shared_ptr<IWLSupportArchive>(std::make_shared<WLSupportArchive>()); });
}

std::shared_ptr<IQCSupportArchive> Factory::CreateQCSupportArchive() const {
  return kTrail.plain("CreateQCSupportArchive",
                      [] { return std::shared_ptr<IQCSupportArchive>(std::make_shared<QCSupportArchive>()); });
}

QString Factory::ConvertDataMember(enumDataMembers enDataMember) const {
  return kTrail.plain("ConvertDataMember", [&] { return Utility::GetDataMemberName(enDataMember); });
}

}  // namespace strongbox
