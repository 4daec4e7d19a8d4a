// The backup run's purge of old results (DatabaseCleanup, as `vl-backup --run` makes it) on a main
// database of 2M results of which 1M are older than the retention, against plain sqlite3 deleting the
// same rows in batches of kPlainBatch by their key, each in its own transaction, on a copy of the same
// file: rows a second, and the longest a writer of another connection (a host storing its analyser's
// results) waited for the write lock meanwhile, taking it again and again. VL_PURGE_BENCH_ROWS names
// another size (half of them old). Beside it: the same purge with a writer of one row every 50 ms (a
// host storing its analyser's results), the writer's longest wait; and the purge of the rows old results
// leave without their parent (samples, patient samples) at 200,000, 2,000,000 and (with
// VL_ORPHAN_BENCH_10M=1, its database takes minutes to make) 10,000,000 results, rows a second.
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
#include <map>
#include <memory>
#include <thread>

namespace {

using platform::db::Connection;

constexpr double kPurgeClock = 46000.5;  // the purge's clock; the old rows 100 days before it, the others 1
constexpr int kPlainBatch = 10000;

// A folder of template databases made once, copied fresh for each purge.
class TemplateFolder {
 public:
  QString file(const QString& name) const { return m_dir.filePath(name); }
  // A fresh copy of the template databases and the backup runs' record, each name after `prefix`.
  void copyTo(const QString& prefix) const {
    for (const char* name : {"main.db", "errors.db", "main.purge"}) {
      QFile::remove(file(prefix + QLatin1String(name)));
      QFile::copy(file(QLatin1String(name)), file(prefix + QLatin1String(name)));
    }
  }

 private:
  QTemporaryDir m_dir;
};

// A fresh copy of a template folder's databases (named after `prefix`) and the backup run's purge on it,
// at the purge's clock, as `vl-backup --run` makes it.
class PurgeOfCopy {
 public:
  PurgeOfCopy(const TemplateFolder& folder, const QString& prefix)
      : m_main(freshCopy(folder, prefix)), m_cleanup(*m_main, folder.file(prefix + QStringLiteral("errors.db")), {62, 366, 7, 90}) {}
  safekeep::DatabaseCleanup& cleanup() { return m_cleanup; }

 private:
  static std::shared_ptr<Connection> freshCopy(const TemplateFolder& folder, const QString& prefix) {
    folder.copyTo(prefix);
    platform::Clock::setFixed(kPurgeClock + 1.0 / 1440);
    return Connection::open(folder.file(prefix + QStringLiteral("main.db")));
  }

  std::shared_ptr<Connection> m_main;
  safekeep::DatabaseCleanup m_cleanup;
};

class OldResults : public TemplateFolder {
 public:
  static OldResults& instance() {
    static OldResults folder;
    return folder;
  }
  int64_t old() const { return m_old; }
  // The keys of the old rows.
  int64_t firstOld() const { return m_firstOld; }
  int64_t lastOld() const { return m_lastOld; }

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
    {
      PurgeOfCopy purge(folder, QStringLiteral("ours-"));
      safekeep::DatabaseCleanup& cleanup = purge.cleanup();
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

// A host storing a row every 50 ms beside the purge: each store's wait, from asking the write lock to its
// commit's end, the longest and how many passed 200 ms.
class RowEvery50Ms {
 public:
  explicit RowEvery50Ms(const QString& path) {
    sqlite3_open(path.toUtf8().constData(), &m_db);
    sqlite3_busy_timeout(m_db, 600000);
    sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    m_thread = std::thread([this] {
      while (!m_done.load()) {
        const auto asked = std::chrono::steady_clock::now();
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE; INSERT INTO RawData (Data, TimeCreated) VALUES ('new', 46000.5); COMMIT",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
          sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
          ++m_failed;
        }
        const double waited = secondsSince(asked) * 1000;
        m_longest = std::max(m_longest, waited);
        if (waited > 200) ++m_over200;
        ++m_rows;
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(50));
      }
    });
  }
  void stop() {
    m_done.store(true);
    if (m_thread.joinable()) m_thread.join();
    sqlite3_close(m_db);
  }
  double longestMs() const { return m_longest; }
  int over200() const { return m_over200; }
  int rows() const { return m_rows; }
  int failed() const { return m_failed; }

 private:
  sqlite3* m_db = nullptr;
  std::atomic<bool> m_done{false};
  double m_longest = 0;
  int m_over200 = 0;
  int m_rows = 0;
  int m_failed = 0;
  std::thread m_thread;
};

// Counters: the writer's longest store and the stores past 200 ms, the purge's longest transaction (its
// commit included) and rows a second.
void PurgeBesideARowEvery50Ms(benchmark::State& state) {
  OldResults& folder = OldResults::instance();
  double longest = 0, transaction = 0, seconds = 0;
  int over200 = 0, stores = 0, failed = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    PurgeOfCopy purge(folder, QStringLiteral("writer-"));
    safekeep::DatabaseCleanup& cleanup = purge.cleanup();
    RowEvery50Ms writer(folder.file(QStringLiteral("writer-main.db")));
    const auto start = std::chrono::steady_clock::now();
    cleanup.CleanUpVarenluxDB();
    seconds += secondsSince(start);
    writer.stop();
    longest = std::max(longest, writer.longestMs());
    over200 += writer.over200();
    stores += writer.rows();
    failed += writer.failed();
    rows += cleanup.purged().patientResults;
    transaction = std::max(transaction, double(cleanup.longestLockHeldMs()));
  }
  if (rows != folder.old() * int64_t(state.iterations()) || failed > 0)
    state.SkipWithError(QStringLiteral("the purge took %1 of %2 old rows; %3 stores failed").arg(rows).arg(folder.old()).arg(failed).toUtf8().constData());
  state.counters["writer_longest_wait_ms"] = longest;
  state.counters["writer_waits_over_200ms"] = over200;
  state.counters["writer_stores"] = stores;
  state.counters["purge_longest_transaction_ms"] = transaction;
  state.counters["purge_rows_per_s"] = double(rows) / seconds;
}

// A main database of `results` results, a quarter of a sample each, every sample with its patient's
// link row; the older half of the samples' results gone already (as the dated purge leaves them), so
// that those samples and their link rows are left without their parent.
class OrphanedRows : public TemplateFolder {
 public:
  static OrphanedRows& of(int64_t results) {
    static std::map<int64_t, std::unique_ptr<OrphanedRows>> made;
    auto& folder = made[results];
    if (!folder) folder.reset(new OrphanedRows(results));
    return *folder;
  }
  int64_t orphans() const { return m_orphans; }

 private:
  explicit OrphanedRows(int64_t results) {
    platform::Clock::setFixed(kPurgeClock);
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo)
        .createMissing({file(QStringLiteral("main.db")), file(QStringLiteral("errors.db")), file(QStringLiteral("languages.db"))});
    const auto main = Connection::open(file(QStringLiteral("main.db")));
    main->executeScript(QStringLiteral("DELETE FROM Results; DELETE FROM RawData; DELETE FROM PatientSamples; DELETE FROM Samples;"));
    const int64_t samples = results / 4;
    main->Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO Samples (Sam_Type, Sam_Status, Sam_AccessionNum, Sam_TimeCreated) "
                                 "SELECT 1, 20, 'S' || i, ? FROM n"),
                  {qlonglong(samples), kPurgeClock - 100});
    const qint64 first = main->scalar(QStringLiteral("SELECT MIN(Sam_ID) FROM Samples")).toLongLong();
    main->Execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID) SELECT Sam_ID FROM Samples"));
    main->Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                                 "INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_Type, Res_TimeCreated) "
                                 "SELECT ? + i / 4, 1, 20, 1, ? FROM n"),
                  {qlonglong(samples * 4), first, kPurgeClock - 1});
    // The older half of the samples lost their results.
    main->Execute(QStringLiteral("DELETE FROM Results WHERE Res_SamplesID < ?"), {first + samples / 2});
    m_orphans = 2 * (samples / 2);
    safekeep::DatabaseCleanup recorded(*main, file(QStringLiteral("errors.db")), {62, 366, 7, 90});
    recorded.recordRun();
    main->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  int64_t m_orphans = 0;
};

// Counters: the rows left without their parent purged a second, and the purge's longest transaction.
void OrphanPurge(benchmark::State& state) {
  const int64_t results = state.range(0);
  if (results > 2000000 && !qEnvironmentVariableIsSet("VL_ORPHAN_BENCH_10M")) {
    state.SkipWithError("10,000,000 results only with VL_ORPHAN_BENCH_10M=1 (its database takes minutes to make)");
    for (auto _ : state) {
    }
    return;
  }
  OrphanedRows& folder = OrphanedRows::of(results);
  double seconds = 0, transaction = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    PurgeOfCopy purge(folder, QStringLiteral("ours-"));
    safekeep::DatabaseCleanup& cleanup = purge.cleanup();
    const auto start = std::chrono::steady_clock::now();
    cleanup.CleanUpVarenluxDB();
    seconds += secondsSince(start);
    rows += cleanup.purged().orphanRows;
    transaction = std::max(transaction, double(cleanup.longestLockHeldMs()));
  }
  if (rows < folder.orphans() * int64_t(state.iterations()))
    state.SkipWithError(QStringLiteral("the purge took %1 of %2 rows left without their parent").arg(rows).arg(folder.orphans()).toUtf8().constData());
  state.counters["orphan_rows"] = double(rows) / double(state.iterations());
  state.counters["orphan_rows_per_s"] = double(rows) / seconds;
  state.counters["purge_longest_transaction_ms"] = transaction;
}

}  // namespace

BENCHMARK(PurgeBesideARowEvery50Ms)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(OrphanPurge)->Arg(200000)->Arg(2000000)->Arg(10000000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(PurgeAgainstPlainBatches)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
