#include "programs/backup/batcheddeletion.h"

#include "platform/db/connection.h"

#include <QElapsedTimer>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace safekeep {

int BatchedDeletion::run(const QString& table, const QString& key, const QString& condition, const QVariantList& values) {
  const int after = int(values.size()) + 1;
  const QString within = QStringLiteral("%1 > ?%2 AND (%3)").arg(key).arg(after).arg(condition);
  const QString endOfChunk = QStringLiteral("SELECT MAX(k) FROM (SELECT %1 AS k FROM %2 WHERE %3 ORDER BY %1 LIMIT %4)")
                                 .arg(key, table, within)
                                 .arg(kChunk);
  const QString deletion = QStringLiteral("DELETE FROM %1 WHERE %2 AND %3 <= ?%4").arg(table, within, key).arg(after + 1);
  qint64 last = std::numeric_limits<qint64>::min();
  const auto nextEnd = [&] {
    QVariantList bounds = values;
    bounds << last;
    return m_database.scalar(endOfChunk, bounds);
  };
  int deleted = 0;
  for (;;) {
    if (m_beforeBatch) m_beforeBatch();
    // Whether there is anything to delete is read without the write lock.
    QVariant end = nextEnd();
    if (end.isNull()) break;
    // The lock was left free after the previous batch, of this table or another, long enough.
    if (m_sinceBatch.isValid()) {
      const qint64 rest = m_freeFor - m_sinceBatch.elapsed();
      if (rest > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rest));
    }
    // Timed from when the lock is held (another writer may hold it first).
    QElapsedTimer took;
    // Chunk after chunk while the transaction is young; the condition is asked again under the lock, so
    // only rows it still chooses go.
    m_database.runAtomically([&] {
      took.start();
      do {
        QVariantList bounds = values;
        bounds << last << end.toLongLong();
        deleted += m_database.Execute(deletion, bounds);
        last = end.toLongLong();
        if (took.elapsed() >= kTargetMs) break;
        end = nextEnd();
      } while (!end.isNull());
    });
    m_freeFor = std::max<qint64>(kFreeMs, 2 * took.elapsed());
    m_sinceBatch.start();
  }
  return deleted;
}

}  // namespace safekeep
