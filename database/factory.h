#pragma once
// The creatable entry of the library: it keeps nothing, and each creating member makes a new object
// on every call.
#include "database/datamembers.h"

#include <QString>
#include <memory>

namespace strongbox {

class IStrongbox;
class IWLSupportArchive;
class IQCSupportArchive;

class Factory {
 public:
  // A new data object with a new open connection to the main database.
  std::shared_ptr<IStrongbox> CreateIStrongbox() const;
  // A new worklist look-up object with a connection of its own.
  std::shared_ptr<IWLSupportArchive> CreateWLSupportArchive() const;
  // A new, empty QC support object: no connection until SetupDBConnection, no result until Init.
  std::shared_ptr<IQCSupportArchive> CreateQCSupportArchive() const;
  // The member's key name, for callers that bind records by name.
  QString ConvertDataMember(enumDataMembers enDataMember) const;
};

}  // namespace strongbox
