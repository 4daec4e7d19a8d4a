#include "programs/backup/batcheddeletion.h"

#include "platform/core/error.h"
#include "platform/db/connection.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace safekeep {

int BatchedDeletion::run(const QString& table, const QString& key, const QString& condition, const QVariantList& values,
                         qint64 upTo, const BatchDone& batchDone) {
  // The chunk's bounds on the key come first, and are the only ones the engine can walk by; its rows are
  // the last parameter.
  const int after = int(values.size()) + 1;
  const QString endOfChunk =
      QStringLiteral("SELECT MAX(k) FROM (SELECT %1 AS k FROM %2 WHERE %1 > ?%3 AND %1 <= ?%4 AND (%5) ORDER BY %1 LIMIT ?%6)")
          .arg(key, table)
          .arg(after)
          .arg(after + 1)
          .arg(condition)
          .arg(after + 2);
  const QString deletion =
      QStringLiteral("DELETE FROM %1 WHERE %2 > ?%3 AND %2 <= ?%4 AND (%5)").arg(table, key).arg(after).arg(after + 1).arg(condition);
  qint64 last = std::numeric_limits<qint64>::min();
  const auto nextEnd = [&] {
    QVariantList bounds = values;
    bounds << last << upTo << m_chunk;
    return m_database.scalar(endOfChunk, bounds);
  };
  // The transactions commit without waiting on the disk: each holds the lock for its deletions alone
  // (the one that begins the log anew for one flush of its header). The connection's first flush of the
  // log, which flushes the folder too, is made before the first, and the log is flushed after the last.
  if (!m_logFlushedBefore) {
    m_database.flushLog();
    m_logFlushedBefore = true;
  }
  m_database.setCommitsFlushedLater(true);
  int deleted = 0;
  const auto flushed = [&] {
    m_database.setCommitsFlushedLater(false);
    if (deleted > 0) m_database.flushLog();
  };
  // However the deletion ends, what it deleted is flushed; a failure to flush it then does not hide the
  // failure that ended it.
  auto onFailure = qScopeGuard([&] {
    try {
      flushed();
    } catch (const platform::Error&) {
    }
  });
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
    // As many chunks as their cost in the last transaction, its commit included, fits in the budget.
    const int chunks = m_chunkMs > 0 ? std::max(1, int(kTargetMs / m_chunkMs)) : std::numeric_limits<int>::max();
    int done = 0;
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
        if (++done >= chunks || took.elapsed() >= kTargetMs) break;
        end = nextEnd();
      } while (!end.isNull());
    });
    const qint64 held = took.elapsed();
    m_longestHeld = std::max(m_longestHeld, held);
    m_freeFor = std::max<qint64>(kFreeMs, 2 * held);
    m_chunkMs = std::max(0.1, double(held) / done);
    // One chunk alone past the budget: smaller chunks; well within it again: back towards the full size.
    if (done == 1 && held > kTargetMs && m_chunk > kMinChunk) {
      m_chunk = std::max(kMinChunk, m_chunk / 2);
      m_chunkMs /= 2;
    } else if (m_chunk < kChunk && m_chunkMs * 4 < kTargetMs) {
      m_chunk = std::min(kChunk, m_chunk * 2);
      m_chunkMs *= 2;
    }
    m_sinceBatch.start();
    if (batchDone) batchDone(deleted);
  }
  onFailure.dismiss();
  flushed();
  return deleted;
}

}  // namespace safekeep
