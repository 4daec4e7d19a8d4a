#pragma once
// What the LIS manager's bound records share: typed properties bound by column name to one data
// member of the manager's data object. A property that is written back has a setter that marks it,
// so that the data object's Update stores it; the others are read from the row. Init raises the data
// object's error with " | <class>::Init" added (unchanged for a record without a class name).
#include "platform/db/boundrecord.h"

#include <QString>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace hostlink {

class LISRecord : protected platform::db::BoundRecord {
 public:
  // Binds to the record's member, which must be open on the data object.
  void Init(const std::shared_ptr<strongbox::IStrongbox>& objStrongbox);
  using platform::db::BoundRecord::DestroyBindingCollection;
  using platform::db::BoundRecord::isBound;

 protected:
  LISRecord(QString keyName, QString className);
  using platform::db::BoundRecord::setMarked;

 private:
  QString m_className;
};

}  // namespace hostlink
