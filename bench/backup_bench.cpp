// A backup copy of a large database (the engine's online copy: one consistent snapshot, synced and
// renamed into place) against `cp` of the same file, with and without syncing the copy. The database
// is 256 MiB unless VL_BACKUP_BENCH_MIB names another size.
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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

void runCp(bool sync) {
  const LargeDatabase& database = LargeDatabase::instance();
  QProcess::execute(QStringLiteral("cp"), {database.path(), database.copyPath()});
  if (sync) QProcess::execute(QStringLiteral("sync"), {database.copyPath()});
}

void BM_BackupCopy(benchmark::State& state) {
  const LargeDatabase& database = LargeDatabase::instance();
  for (auto _ : state) {
    DatabaseMaintenance::copyDatabase(database.path(), database.copyPath());
    state.PauseTiming();
    QFile::remove(database.copyPath());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * database.bytes());
}

void BM_CpFile(benchmark::State& state) {
  const LargeDatabase& database = LargeDatabase::instance();
  for (auto _ : state) {
    runCp(state.range(0) != 0);
    state.PauseTiming();
    QFile::remove(database.copyPath());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * database.bytes());
}

}  // namespace

BENCHMARK(BM_BackupCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// 0: cp alone; 1: cp and a sync of the copy (the backup copy is synced).
BENCHMARK(BM_CpFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
