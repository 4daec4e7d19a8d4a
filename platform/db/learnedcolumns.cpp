#include "platform/db/learnedcolumns.h"

#include <QHash>
#include <algorithm>
#include <mutex>

namespace platform::db {

namespace {

struct Learnt {
  int64_t schemaVersion = -1;
  std::vector<int> columns;  // ascending
};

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

}  // namespace

QString LearnedColumns::key(const QString& file, const QString& sql, bool withKeys) {
  if (file.isEmpty()) return {};
  return file + QChar(0) + (withKeys ? QLatin1Char('k') : QLatin1Char('r')) + sql;
}

std::vector<int> LearnedColumns::find(const QString& key, int64_t schemaVersion) {
  if (key.isEmpty()) return {};
  const std::lock_guard<std::mutex> lock(guard());
  const auto found = learnt().constFind(key);
  if (found == learnt().constEnd() || found->schemaVersion != schemaVersion) return {};
  return found->columns;
}

void LearnedColumns::note(const QString& key, int64_t schemaVersion, int column) {
  if (key.isEmpty()) return;
  const std::lock_guard<std::mutex> lock(guard());
  QHash<QString, Learnt>& byKey = learnt();
  auto found = byKey.find(key);
  if (found == byKey.end()) {
    if (byKey.size() >= kMostKeys) byKey.clear();
    found = byKey.insert(key, Learnt{schemaVersion, {}});
  }
  // Schema versions of one file only grow: a plan of an older schema teaches nothing any more.
  if (found->schemaVersion > schemaVersion) return;
  if (found->schemaVersion < schemaVersion) *found = Learnt{schemaVersion, {}};
  std::vector<int>& columns = found->columns;
  const auto at = std::lower_bound(columns.begin(), columns.end(), column);
  if (at == columns.end() || *at != column) columns.insert(at, column);
}

}  // namespace platform::db
