#pragma once
// What the kit screen's bound records share: typed properties bound by column name to one data member
// of the collaborator's data object. Records that write back mark each property they set, so that
// the data object's Update stores it; read-only ones only store the value. Init raises the data
// object's error either unchanged or with "|<class>::<place>" added, as each record reports it.
#include "platform/db/boundrecord.h"

#include <QString>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace reagentry {

class KitRecord : protected platform::db::BoundRecord {
 public:
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox);
  using platform::db::BoundRecord::DestroyBindingCollection;
  using platform::db::BoundRecord::isBound;

 protected:
  // An empty `trailPlace` passes Init's errors on unchanged.
  KitRecord(QString keyName, QString className, QString trailPlace);
  using platform::db::BoundRecord::setMarked;

 private:
  QString m_className;
  QString m_trailPlace;
};

}  // namespace reagentry
