#pragma once
// What the bound configuration classes share: typed properties bound by column name to one data
// member of a data object (the DataWrapper's Strongbox). Init binds and fills every property from the
// member's current row; every move or rebuild of the member refills them. Setters of the properties
// that are written back mark them, and the marked ones reach their columns when the data object saves
// or leaves the row; the other setters change the object only, and the next fill overwrites them.
// DestroyBindingCollection ends the binding; the properties keep their last values.
//
// Init raises the data object's error (member not open, a column the member lacks) with the number and
// description unchanged and "|<class>::Init" added to the source.
#include "platform/db/bindingcollection.h"
#include "platform/db/boundrecord.h"

#include <QString>
#include <memory>
#include <optional>

namespace strongbox {
class IStrongbox;
}

namespace setupdesk {

class BoundConfig : protected platform::db::BoundRecord {
 public:
  // `objStrongbox` must hold the class's member open (DataWrapper::CreateDataMember or Fetch first).
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox);
  using platform::db::BoundRecord::DestroyBindingCollection;
  using platform::db::BoundRecord::isBound;

 protected:
  BoundConfig(QString className, QString keyName,
              std::optional<int> updateMode = platform::db::BindingCollection::UpdateWhenRowChanges);
  using platform::db::BoundRecord::markChanged;
  using platform::db::BoundRecord::setMarked;

 private:
  QString m_className;
};

}  // namespace setupdesk
