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
    // Looked at before adding: a member's recordset is replaced on every Fetch, and a raised "key in
    // use" costs far more than the look.
    if (m_recordsets.Exists(key)) m_recordsets.Remove(key);
    m_recordsets.Add(key, recordset);
  });
}

void CollectionRS::Remove(const QString& key) {
  kTrail.plain("Remove", [&] { m_recordsets.Remove(key); });
}

}  // namespace strongbox
