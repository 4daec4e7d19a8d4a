#pragma once
// A deletion of many rows that never holds the database's write lock for long: the rows a condition
// chooses go in the order of their keys, in chunks, as many chunks in one transaction as fit in its
// budget of kTargetMs, its commit counted in it. The commits do not wait for the disk's flush
// (Connection::setCommitsFlushedLater): a transaction holds the lock for its deletions alone, and the
// one that begins the log anew (after a checkpoint took all of it) for the one flush of the log's new
// header besides. The connection's first flush of the log, which flushes the folder too, is made before
// the first transaction, outside the lock, and the log is flushed again after the last, so that what a
// deletion took is on the disk when it returns, however it ended; a power cut during a deletion may bring
// back the rows of the transactions since, which a purge takes again at its next run. How long a chunk
// costs, its share of the commit included, is learnt from the transactions before (a loaded disk is slow): a
// transaction takes no more chunks than that cost fits in the budget, and stops early when its
// deletions alone reach it. A chunk whose cost alone passes the budget is halved (down to kMinChunk
// rows), and grows back to kChunk rows when the disk is quick again: past one chunk (and the flush of the
// log's new header), nothing shortens a transaction. After each transaction the lock is left free, before the next
// one of any table, for twice as long as it was held: the engine's busy wait sleeps between two tries
// at most about half as long as it has waited so far (up to 100 ms), so a program that began to wait
// during the transaction (a host storing what its analyser sends) takes the lock in that time. What was
// deleted stays deleted when a later transaction fails or the deletion is stopped: each is whole or not
// at all. Each chunk reads only its own rows: its bounds on the key are the only terms on the key the
// engine can walk by (a condition's own terms on the key carry a "+", which keeps them from being walked
// by), and the deletion's highest key bounds the search for the next chunk, so the rows after it are
// never read.
#include <QElapsedTimer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <limits>

namespace platform::db {
class Connection;
}

namespace safekeep {

class BatchedDeletion {
 public:
  static constexpr int kChunk = 256;
  static constexpr int kMinChunk = 16;
  // A transaction's budget: its deletions and its commit together.
  static constexpr int kTargetMs = 50;
  static constexpr int kFreeMs = 2;  // the least time the lock is left free after a transaction

  // Called before each transaction: raises to stop the deletion there.
  using BatchCheck = std::function<void()>;
  BatchedDeletion(platform::db::Connection& database, BatchCheck beforeBatch = {})
      : m_database(database), m_beforeBatch(std::move(beforeBatch)) {}

  // Called after each transaction with the rows deleted so far.
  using BatchDone = std::function<void(int deleted)>;
  // Deletes the rows of `table` with a key up to `upTo` that `condition` (engine text whose parameters
  // are ?1 to ?n, bound to `values`) chooses, batch by batch by `key`; answers the rows deleted.
  int run(const QString& table, const QString& key, const QString& condition, const QVariantList& values,
          qint64 upTo = std::numeric_limits<qint64>::max(), const BatchDone& batchDone = {});
  // The longest any of its transactions held the write lock, commit included (ms).
  qint64 longestHeldMs() const { return m_longestHeld; }

 private:
  platform::db::Connection& m_database;
  BatchCheck m_beforeBatch;
  // Since the last transaction's commit, and how long the lock is left free after it.
  QElapsedTimer m_sinceBatch;
  qint64 m_freeFor = 0;
  qint64 m_longestHeld = 0;
  // The rows of a chunk now, and what a chunk cost in the last transaction, its commit included (ms).
  int m_chunk = kChunk;
  double m_chunkMs = 0;
  bool m_logFlushedBefore = false;
};

}  // namespace safekeep
