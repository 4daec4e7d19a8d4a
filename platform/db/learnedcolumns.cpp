#include "platform/db/learnedcolumns.h"

#include <QHash>
#include <algorithm>
#include <mutex>

namespace platform::db {

namespace {

using Learnt = LearnedColumns::Learnt;

// Screens open a few dozen texts; past this many the whole account starts again rather than
// growing with texts built from values.
constexpr qsizetype kMostKeys = 2048;

std::mutex& guard() {
  static std::mutex mutex;
  return mutex;
}

QHash<QString, Learnt>& learnt() {
  static QHash<QString, Learnt> byKey;
  return byKey;
}

// The entry of the key under that schema version, made or begun anew where needed; nullptr when
// the entry is of a later schema (schema versions of one file only grow: a plan of an older schema
// teaches nothing any more). Called under the guard.
Learnt* entry(const QString& key, int64_t schemaVersion) {
  QHash<QString, Learnt>& byKey = learnt();
  auto found = byKey.find(key);
  if (found == byKey.end()) {
    if (byKey.size() >= kMostKeys) byKey.clear();
    found = byKey.insert(key, Learnt{schemaVersion, {}, 0, 0});
  }
  if (found->schemaVersion > schemaVersion) return nullptr;
  if (found->schemaVersion < schemaVersion) *found = Learnt{schemaVersion, {}, 0, 0};
  return &*found;
}

}  // namespace

QString LearnedColumns::key(const QString& file, const QString& sql, bool withKeys) {
  if (file.isEmpty()) return {};
  return file + QChar(0) + (withKeys ? QLatin1Char('k') : QLatin1Char('r')) + sql;
}

LearnedColumns::Learnt LearnedColumns::find(const QString& key, int64_t schemaVersion) {
  if (key.isEmpty()) return {};
  const std::lock_guard<std::mutex> lock(guard());
  const auto found = learnt().constFind(key);
  if (found == learnt().constEnd() || found->schemaVersion != schemaVersion) return {};
  return *found;
}

void LearnedColumns::noteSize(const QString& key, int64_t schemaVersion, int rows, size_t bytes) {
  if (key.isEmpty()) return;
  const std::lock_guard<std::mutex> lock(guard());
  if (Learnt* learnt = entry(key, schemaVersion)) {
    learnt->rows = rows;
    learnt->bytes = bytes;
  }
}

void LearnedColumns::note(const QString& key, int64_t schemaVersion, int column) {
  if (key.isEmpty()) return;
  const std::lock_guard<std::mutex> lock(guard());
  Learnt* learnt = entry(key, schemaVersion);
  if (!learnt) return;
  std::vector<int>& columns = learnt->columns;
  const auto at = std::lower_bound(columns.begin(), columns.end(), column);
  if (at == columns.end() || *at != column) columns.insert(at, column);
}

}  // namespace platform::db
