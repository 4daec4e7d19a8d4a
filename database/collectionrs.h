#pragma once
// The open members of one data object: each member's recordset under its key name, keys compared
// without case. Holding a shared reference lets a bound record keep a recordset that was replaced.
#include "platform/core/keyedcollection.h"

#include <QString>
#include <memory>
#include <vector>

namespace platform::db {
class Recordset;
}

namespace strongbox {

class CollectionRS {
 public:
  using RecordsetPtr = std::shared_ptr<platform::db::Recordset>;

  const RecordsetPtr& Item(const QString& key) const;
  int Count() const;
  std::vector<RecordsetPtr> NewEnum() const;
  // Stores under the key; a key in use is freed first.
  void Add(const RecordsetPtr& recordset, const QString& key);
  void Remove(const QString& key);

 private:
  platform::KeyedCollection<QString, RecordsetPtr> m_recordsets;
};

}  // namespace strongbox
