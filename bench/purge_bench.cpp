// The backup run's purge of old results (DatabaseCleanup, as `vl-backup --run` makes it) on a main
// database of 2M results of which 1M are older than the retention, against plain sqlite3 deleting the
// same rows in batches of kPlainBatch by their key, each in its own transaction, on a copy of the same
// file: rows a second, and the longest a writer of another connection (a host storing its analyser's
// results) waited for the write lock meanwhile, taking it again and again. VL_PURGE_BENCH_ROWS names
// another size (half of them old).
#include "programs/backup/databasecleanup.h"

#include "platform/core/clock.h"
#include "platform/db/connection.h"
#include "schema/databasecreator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using platform::db::Connection;

constexpr double kPurgeClock = 46000.5;  // the purge's clock; the old rows 100 days before it, the others 1
constexpr int kPlainBatch = 10000;

class OldResults {
 public:
  static OldResults& instance() {
    static OldResults folder;
    return folder;
  }
  QString file(const QString& name) const { return m_dir.filePath(name); }
  int64_t old() const { return m_old; }
  // The keys of the old rows.
  int64_t firstOld() const { return m_firstOld; }
  int64_t lastOld() const { return m_lastOld; }
  // A fresh copy of the template databases and the backup runs' record, each name after `prefix`.
  void copyTo(const QString& prefix) const {
    for (const char* name : {"main.db", "errors.db", "main.purge"}) {
      QFile::remove(file(prefix + QLatin1String(name)));
      QFile::copy(file(QLatin1String(name)), file(prefix + QLatin1String(name)));
    }
  }

 private:
  OldResults() {
    const int64_t rows = qEnvironmentVariableIsSet("VL_PURGE_BENCH_ROWS") ? qEnvironmentVariableIntValue("VL_PURGE_BENCH_ROWS")
                                                                          : 2000000;
    m_old = rows / 2;
    platform::Clock::setFixed(kPurgeClock);
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo)
        .createMissing({file(QStringLiteral("main.db")), file(QStringLiteral("errors.db")), file(QStringLiteral("languages.db"))});
    const auto main = Connection::open(file(QStringLiteral("main.db")));
    main->executeScript(QStringLiteral("DELETE FROM Results; DELETE FROM RawData;"));
    for (const auto& [count, stamp] : {std::pair{m_old, kPurgeClock - 100}, std::pair{rows - m_old, kPurgeClock - 1}})
      main->Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_Type, Res_TimeCreated) "
                                   "SELECT 0, 1, 20, 1, ? FROM n"),
                    {qlonglong(count), stamp});
    m_firstOld = main->scalar(QStringLiteral("SELECT MIN(Res_ID) FROM Results")).toLongLong();
    m_lastOld = main->scalar(QStringLiteral("SELECT MAX(Res_ID) FROM Results WHERE Res_TimeCreated < ?"), {kPurgeClock - 62}).toLongLong();
    // The folder's first backup run: every row made before it, the next run purges by the retention.
    safekeep::DatabaseCleanup first(*main, file(QStringLiteral("errors.db")), {62, 366, 7, 90});
    first.recordRun();
    main->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  QTemporaryDir m_dir;
  int64_t m_old = 0;
  int64_t m_firstOld = 0;
  int64_t m_lastOld = 0;
};

double secondsSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Another connection that takes the write lock again and again while a deletion runs, as a host
// storing results would: the longest it waited for it (ms).
class WaitingWriter {
 public:
  explicit WaitingWriter(const QString& path) {
    sqlite3_open(path.toUtf8().constData(), &m_db);
    sqlite3_busy_timeout(m_db, 600000);
    m_thread = std::thread([this] {
      while (!m_done.load()) {
        const auto asked = std::chrono::steady_clock::now();
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) continue;
        m_longest = std::max(m_longest, secondsSince(asked) * 1000);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // Stops it; answers the longest wait.
  double longestWaitMs() {
    m_done.store(true);
    m_thread.join();
    sqlite3_close(m_db);
    return m_longest;
  }

 private:
  sqlite3* m_db = nullptr;
  std::atomic<bool> m_done{false};
  double m_longest = 0;
  std::thread m_thread;
};

// Counters: rows a second, the longest transaction and the longest wait of another writer (ms) of each
// side, and the purge's rows a second as a share of plain sqlite3's.
void PurgeAgainstPlainBatches(benchmark::State& state) {
  OldResults& folder = OldResults::instance();
  double oursSeconds = 0, plainSeconds = 0, oursLongest = 0, plainLongest = 0, oursWait = 0, plainWait = 0;
  int64_t oursRows = 0, plainRows = 0;
  for (auto _ : state) {
    folder.copyTo(QStringLiteral("ours-"));
    {
      platform::Clock::setFixed(kPurgeClock + 1.0 / 1440);
      const auto main = Connection::open(folder.file(QStringLiteral("ours-main.db")));
      safekeep::DatabaseCleanup cleanup(*main, folder.file(QStringLiteral("ours-errors.db")), {62, 366, 7, 90});
      WaitingWriter writer(folder.file(QStringLiteral("ours-main.db")));
      const auto start = std::chrono::steady_clock::now();
      cleanup.CleanUpVarenluxDB();
      oursSeconds += secondsSince(start);
      oursWait = std::max(oursWait, writer.longestWaitMs());
      oursRows += cleanup.purged().patientResults;
      oursLongest = std::max(oursLongest, double(cleanup.longestLockHeldMs()));
    }
    folder.copyTo(QStringLiteral("plain-"));
    {
      sqlite3* db = nullptr;
      sqlite3_open(folder.file(QStringLiteral("plain-main.db")).toUtf8().constData(), &db);
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
      sqlite3_stmt* deletion = nullptr;
      sqlite3_prepare_v2(db,
                         "DELETE FROM Results WHERE Res_ID > ?1 AND Res_ID <= ?2 AND Res_Type = 1 AND Res_TimeCreated <= ?3",
                         -1, &deletion, nullptr);
      WaitingWriter writer(folder.file(QStringLiteral("plain-main.db")));
      const auto start = std::chrono::steady_clock::now();
      for (int64_t last = folder.firstOld() - 1; last < folder.lastOld(); last += kPlainBatch) {
        const auto batch = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(deletion, 1, last);
        sqlite3_bind_int64(deletion, 2, last + kPlainBatch);
        sqlite3_bind_double(deletion, 3, kPurgeClock - 62);
        sqlite3_step(deletion);
        sqlite3_reset(deletion);
        plainRows += sqlite3_changes(db);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        plainLongest = std::max(plainLongest, secondsSince(batch) * 1000);
      }
      plainSeconds += secondsSince(start);
      plainWait = std::max(plainWait, writer.longestWaitMs());
      sqlite3_finalize(deletion);
      sqlite3_close(db);
    }
  }
  if (oursRows != folder.old() * int64_t(state.iterations())) state.SkipWithError(QStringLiteral("the purge took %1 of %2 old rows").arg(oursRows).arg(folder.old()).toUtf8().constData());
  state.counters["purge_rows_per_s"] = double(oursRows) / oursSeconds;
  state.counters["plain_rows_per_s"] = double(plainRows) / plainSeconds;
  state.counters["purge_share_of_plain"] = (double(oursRows) / oursSeconds) / (double(plainRows) / plainSeconds);
  // A transaction's time, from taking the lock to its commit's end (the commit's checkpoint, after the
  // lock is let go, included); and the longest a writer waited for the lock.
  state.counters["purge_longest_transaction_ms"] = oursLongest;
  state.counters["plain_longest_transaction_ms"] = plainLongest;
  state.counters["purge_longest_writer_wait_ms"] = oursWait;
  state.counters["plain_longest_writer_wait_ms"] = plainWait;
}

}  // namespace

BENCHMARK(PurgeAgainstPlainBatches)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
