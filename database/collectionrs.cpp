#include "database/collectionrs.h"

#include "platform/core/errortrail.h"

namespace strongbox {

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("CollectionRS"));
}  // namespace

const CollectionRS::RecordsetPtr& CollectionRS::Item(const QString& key) const {
  return kTrail.plain("Item", [&]() -> const RecordsetPtr& { return m_recordsets.Item(key); });
}

int CollectionRS::Count() const {
  return kTrail.plain("Count", [&] { return m_recordsets.Count(); });
}

std::vector<CollectionRS::RecordsetPtr> CollectionRS::NewEnum() const {
  return kTrail.plain("NewEnum", [&] {
    std::vector<RecordsetPtr> recordsets;
    for (const auto& entry : m_recordsets) recordsets.push_back(entry.second);
    return recordsets;
  });
}

void CollectionRS::Add(const RecordsetPtr& recordset, const QString& key) {
  kTrail.plain("Add", [&] {
    // A member's recordset is replaced on every Fetch: the key in use is freed in the same look-up,
    // rather than by a raised "key in use", which costs far more.
    m_recordsets.Replace(key, recordset);
  });
}

void CollectionRS::Remove(const QString& key) {
  kTrail.plain("Remove", [&] { m_recordsets.Remove(key); });
}

}  // namespace strongbox
