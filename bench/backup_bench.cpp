// A backup copy of a large database against `cp` and `sync` of the same file, side by side in every
// iteration so that the machine's load falls on both alike: the copy as it runs when the write-ahead
// log holds nothing of the copied moment (the file whole), and when a reader of an older moment keeps
// frames in the log (the engine's page copy). Then compaction of that database, which has nothing
// free. The database is 256 MiB unless VL_BACKUP_BENCH_MIB names another size.
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <unistd.h>

namespace {

using platform::db::Connection;
using platform::db::DatabaseMaintenance;

class LargeDatabase {
 public:
  static LargeDatabase& instance() {
    static LargeDatabase database;
    return database;
  }
  QString path() const { return m_dir.filePath(QStringLiteral("large.db")); }
  QString copyPath() const { return m_dir.filePath(QStringLiteral("copy.bak")); }
  int64_t bytes() const { return QFileInfo(path()).size(); }

 private:
  LargeDatabase() {
    const int mib = qEnvironmentVariableIsSet("VL_BACKUP_BENCH_MIB") ? qEnvironmentVariableIntValue("VL_BACKUP_BENCH_MIB") : 256;
    const auto connection = Connection::open(path(), Connection::OpenMode::CreateIfMissing);
    // Rows of 4000 random bytes: about one row a page.
    connection->executeScript(QStringLiteral(
        "CREATE TABLE Filler (Id INTEGER PRIMARY KEY, Data BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Filler (Data) SELECT randomblob(4000) FROM n;"
        "PRAGMA wal_checkpoint(TRUNCATE);")
                                  .arg(int64_t(mib) * 1024 * 1024 / 4096));
  }
  QTemporaryDir m_dir;
};

template <typename Work>
double wallSeconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The copy and its sync, as a person would make it.
void cpAndSync(const LargeDatabase& database) {
  QProcess::execute(QStringLiteral("cp"), {database.path(), database.copyPath()});
  QProcess::execute(QStringLiteral("sync"), {database.copyPath()});
}

// Arg 0: the log holds nothing of the copied moment. Arg 1: a reader of an older moment keeps frames
// in the log through the copy. Counters: MB/s of each side, the backup's share of cp and sync, and
// whether the file was copied whole (1) or page by page (0).
void BackupAgainstCpSync(benchmark::State& state) {
  const LargeDatabase& database = LargeDatabase::instance();
  const auto writer = Connection::open(database.path());
  std::shared_ptr<Connection> olderReader;
  if (state.range(0) != 0) {
    writer->Execute(QStringLiteral("UPDATE Filler SET Data = randomblob(4000) WHERE Id = 1"));
    olderReader = Connection::open(database.path());
    sqlite3_exec(olderReader->handle(), "BEGIN; SELECT count(*) FROM Filler;", nullptr, nullptr, nullptr);
    writer->Execute(QStringLiteral("UPDATE Filler SET Data = randomblob(4000) WHERE Id = 2"));
  }
  double backupSeconds = 0, cpSeconds = 0;
  DatabaseMaintenance::CopyRoad road = DatabaseMaintenance::CopyRoad::PageByPage;
  // Each side starts with nothing of ours left to write back (the database just made, the copy just
  // removed), and the sides take turns to go first.
  const auto backup = [&] {
    ::sync();
    backupSeconds += wallSeconds([&] { road = DatabaseMaintenance::copyDatabase(database.path(), database.copyPath()); });
    QFile::remove(database.copyPath());
  };
  const auto cp = [&] {
    ::sync();
    cpSeconds += wallSeconds([&] { cpAndSync(database); });
    QFile::remove(database.copyPath());
  };
  bool backupFirst = true;
  for (auto _ : state) {
    if (backupFirst) {
      backup();
      cp();
    } else {
      cp();
      backup();
    }
    backupFirst = !backupFirst;
  }
  olderReader.reset();
  writer->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  const double megabytes = double(database.bytes()) * double(state.iterations()) / 1e6;
  state.counters["backup_MB_per_s"] = megabytes / backupSeconds;
  state.counters["cp_sync_MB_per_s"] = megabytes / cpSeconds;
  state.counters["backup_share_of_cp_sync"] = cpSeconds / backupSeconds;
  state.counters["whole_file"] = road == DatabaseMaintenance::CopyRoad::WholeFile ? 1 : 0;
}

// The compaction step of a run on that database, which has no free page.
void CompactNothingFree(benchmark::State& state) {
  const LargeDatabase& database = LargeDatabase::instance();
  DatabaseMaintenance::CompactOutcome outcome{};
  for (auto _ : state) outcome = DatabaseMaintenance::compactDatabase(database.path(), 0);
  state.counters["compacted"] = outcome == DatabaseMaintenance::CompactOutcome::Compacted ? 1 : 0;
}

}  // namespace

BENCHMARK(BackupAgainstCpSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(CompactNothingFree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
