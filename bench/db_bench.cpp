// The recordset layer against the same work done with plain sqlite3 statements: open a filtered join
// of 100,000 results and walk it reading three columns (on a connection that walked it before, and as
// a screen's first open on a new connection), and update 1,000 rows through a join in one
// transaction. WalkAgainstPlain, FirstOpenAgainstPlain and JoinUpdateAgainstPlain run both forms side
// by side and print their ratio; FirstOpenInFreshProcessAgainstPlain runs the first open of each form in
// a new process (vl-first-open). The plain side is what a careful program would write: it selects the
// three columns it reads, and prepares the update's statements once.
#include "bench/joinwalk.h"
#include "bench/sidebyside.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using platform::db::Connection;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::Recordset;
using joinwalk::kWalkSql;
using joinwalk::walkPlain;
using joinwalk::walkWithRecordset;

constexpr int kSamples = 20000;
constexpr int kResultsPerSample = 6;  // 120,000 results, 100,000 of them finished

const char* const kUpdateSql =
    "SELECT Samples.*, Results.* FROM Results, Samples WHERE Results.Res_SamplesID = Samples.Sam_ID "
    "AND Res_ID <= 1000";

// One database for the whole run, built once.
class BenchDatabase {
 public:
  static BenchDatabase& instance() {
    static BenchDatabase database;
    return database;
  }
  QString path() const { return m_dir.filePath("bench.db"); }

 private:
  BenchDatabase() {
    auto c = Connection::open(path(), Connection::OpenMode::CreateIfMissing);
    c->executeScript(R"sql(
      CREATE TABLE Samples (Sam_ID INTEGER PRIMARY KEY AUTOINCREMENT, Sam_Type INTEGER NOT NULL DEFAULT 0,
        Sam_Status INTEGER NOT NULL DEFAULT 0, Sam_CupNum INTEGER NOT NULL DEFAULT 0,
        Sam_AccessionNum TEXT COLLATE NOCASE, Sam_TimeCreated REAL DEFAULT (vl_now()));
      CREATE TABLE Results (Res_ID INTEGER PRIMARY KEY AUTOINCREMENT, Res_SamplesID INTEGER NOT NULL DEFAULT 0,
        Res_KitsID INTEGER NOT NULL DEFAULT 0, Res_Type INTEGER NOT NULL DEFAULT 0,
        Res_Status INTEGER NOT NULL DEFAULT 0, Res_CalcAnswer REAL NOT NULL DEFAULT -999,
        Res_CorrectedCPS INTEGER NOT NULL DEFAULT 0, Res_TimeAnalyzed REAL NOT NULL DEFAULT 0,
        Res_RatioFlag INTEGER NOT NULL DEFAULT 255, Res_LISSendTag INTEGER NOT NULL DEFAULT 0);
      CREATE INDEX Results_Sample ON Results (Res_SamplesID);
    )sql");
    c->BeginTrans();
    for (int s = 1; s <= kSamples; ++s)
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (?, 1, 20, ?, ?)",
                 {s, s % 100, QString("ACC%1").arg(s)});
    for (int r = 1; r <= kSamples * kResultsPerSample; ++r)
      c->Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_CalcAnswer, "
                 "Res_CorrectedCPS, Res_TimeAnalyzed) VALUES (?, ?, 1, 1, ?, ?, ?, ?)",
                 {r, (r - 1) / kResultsPerSample + 1, r % kResultsPerSample == 0 ? 5 : 25, r * 0.5, r * 3, 45000.0 + r});
    c->CommitTrans();
  }
  QTemporaryDir m_dir;
};

int columnNamed(sqlite3_stmt* stmt, const char* name) {
  for (int i = 0; i < sqlite3_column_count(stmt); ++i)
    if (sqlite3_stricmp(sqlite3_column_name(stmt, i), name) == 0) return i;
  return -1;
}

// A screen's first open: a new connection, the walk, the connection closed.
int firstOpenWithRecordset() { return joinwalk::firstOpenWithRecordset(BenchDatabase::instance().path()); }
int firstOpenPlain() { return joinwalk::firstOpenPlain(BenchDatabase::instance().path()); }

void RecordsetOpenAndWalk(benchmark::State& state) {
  auto c = Connection::open(BenchDatabase::instance().path());
  for (auto _ : state) state.counters["rows"] = walkWithRecordset(c);
}

void PlainOpenAndWalk(benchmark::State& state) {
  auto c = Connection::open(BenchDatabase::instance().path());
  for (auto _ : state) state.counters["rows"] = walkPlain(c->handle());
}

// What a snapshot of the rows costs by itself: plain statements reading every column of every row.
void PlainOpenAndReadEveryColumn(benchmark::State& state) {
  auto c = Connection::open(BenchDatabase::instance().path());
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(c->handle(), kWalkSql, -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    double sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        sqlite3_value* value = sqlite3_column_value(stmt, i);
        if (sqlite3_value_type(value) == SQLITE_TEXT)
          sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value))).size();
        else
          sum += sqlite3_value_double(value);
      }
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
  }
}

// The update: in one transaction, open the join of 1,000 results and change two columns of each.
void joinUpdateWithRecordset(const std::shared_ptr<Connection>& c, int round) {
  c->BeginTrans();
  Recordset rs(c);
  rs.Open(kUpdateSql, CursorType::Keyset, LockType::Pessimistic);
  const int flag = rs.fieldIndex("Res_LISSendTag");
  const int cps = rs.fieldIndex("Res_CorrectedCPS");
  for (; !rs.IsEOF(); rs.MoveNext()) {
    rs.setValue(flag, round % 2 == 0);
    rs.setValue(cps, round);
    rs.Update();
  }
  c->CommitTrans();
}

// The plain side's statements, prepared once as a program that runs the update again and again would.
class PlainJoinUpdater {
 public:
  explicit PlainJoinUpdater(sqlite3* db) {
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &m_begin, nullptr);
    sqlite3_prepare_v2(db, kUpdateSql, -1, &m_select, nullptr);
    sqlite3_prepare_v2(db, "UPDATE Results SET Res_LISSendTag = ?1, Res_CorrectedCPS = ?2 WHERE Res_ID = ?3", -1,
                       &m_update, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &m_commit, nullptr);
    m_idColumn = columnNamed(m_select, "Res_ID");
  }
  ~PlainJoinUpdater() {
    for (sqlite3_stmt* stmt : {m_begin, m_select, m_update, m_commit}) sqlite3_finalize(stmt);
  }
  PlainJoinUpdater(const PlainJoinUpdater&) = delete;
  PlainJoinUpdater& operator=(const PlainJoinUpdater&) = delete;

  void run(int round) {
    runOnce(m_begin);
    m_ids.clear();
    while (sqlite3_step(m_select) == SQLITE_ROW) m_ids.push_back(sqlite3_column_int64(m_select, m_idColumn));
    sqlite3_reset(m_select);
    for (sqlite3_int64 id : m_ids) {
      sqlite3_bind_int(m_update, 1, round % 2 == 0 ? -1 : 0);
      sqlite3_bind_int(m_update, 2, round);
      sqlite3_bind_int64(m_update, 3, id);
      runOnce(m_update);
    }
    runOnce(m_commit);
  }

 private:
  static void runOnce(sqlite3_stmt* stmt) {
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_stmt* m_begin = nullptr;
  sqlite3_stmt* m_select = nullptr;
  sqlite3_stmt* m_update = nullptr;
  sqlite3_stmt* m_commit = nullptr;
  int m_idColumn = -1;
  std::vector<sqlite3_int64> m_ids;
};

void RecordsetJoinUpdate(benchmark::State& state) {
  auto c = Connection::open(BenchDatabase::instance().path());
  int round = 0;
  for (auto _ : state) joinUpdateWithRecordset(c, ++round);
}

void PlainJoinUpdate(benchmark::State& state) {
  auto c = Connection::open(BenchDatabase::instance().path());
  PlainJoinUpdater plain(c->handle());
  int round = 0;
  for (auto _ : state) plain.run(++round);
}

// Both forms of one piece of work, one after the other in every iteration, so that the load of the
// machine falls on both alike; the counters give each one's milliseconds per run (CPU time of this
// thread) and the ratio of the data layer to plain sqlite3.
template <typename Work>
double threadCpuMs(Work&& work) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
}

// Both forms do their work once before the timing, so that what is timed is the work a program does
// again and again, not what its first time on a connection costs (the engine filling its page cache,
// the data layer working out the query's plan and learning which columns the walk reads; the statement
// that reads only those is prepared in the first timed run). Where every run opens a new connection,
// this leaves the file in the operating system's cache alone.
template <typename Layer, typename Plain>
void sideBySide(benchmark::State& state, Layer&& layer, Plain&& plain) {
  layer();
  plain();
  double layerMs = 0, plainMs = 0;
  for (auto _ : state) {
    layerMs += threadCpuMs(layer);
    plainMs += threadCpuMs(plain);
  }
  vlbench::pairCounters(state, "layer_ms", layerMs, "plain_ms", plainMs, "ratio");
}

void WalkAgainstPlain(benchmark::State& state) {
  auto c = Connection::open(BenchDatabase::instance().path());
  sideBySide(state, [&] { walkWithRecordset(c); }, [&] { walkPlain(c->handle()); });
}

// Every run opens a new connection on each side (the operating system's cache holds the file).
void FirstOpenAgainstPlain(benchmark::State& state) {
  sideBySide(state, [] { firstOpenWithRecordset(); }, [] { firstOpenPlain(); });
}

// The first open in a process of its own (vl-first-open), each side in a new process in every run, in
// turn: nothing of an earlier walk is known to the data layer or the engine, only the operating
// system's cache holds the file (both sides walk it once beforehand). Counters: the CPU milliseconds of
// the open and walk (layer_ms, plain_ms, ratio) and of the whole process with its start
// (layer_process_ms, plain_process_ms, process_ratio).
// Argument 0: the layer's walk opens the join as a screen that saves does (optimistic lock); 1: as one
// that only shows it (read-only), whose first open reads the keys alone and fills in what the first row
// read at the first move.
void FirstOpenInFreshProcessAgainstPlain(benchmark::State& state) {
  const char* const layerSide = state.range(0) == 1 ? "layer-readonly" : "layer";
  const QString path = BenchDatabase::instance().path();
  struct Spent {
    double openMs = 0, processMs = 0;
  };
  bool failed = false;
  const auto run = [&](const char* side) {
    QProcess child;
    child.start(QStringLiteral(VL_FIRST_OPEN_PROGRAM), {QString::fromLatin1(side), path});
    Spent spent;
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      failed = true;
      return spent;
    }
    const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
    if (figures.size() != 3) failed = true;
    else spent = {figures[0].toDouble(), figures[1].toDouble()};
    return spent;
  };
  firstOpenWithRecordset();
  firstOpenPlain();
  Spent layer, plain;
  for (auto _ : state) {
    const Spent l = run(layerSide), p = run("plain");
    layer.openMs += l.openMs;
    layer.processMs += l.processMs;
    plain.openMs += p.openMs;
    plain.processMs += p.processMs;
  }
  if (failed) state.SkipWithError("vl-first-open failed or printed something else");
  vlbench::pairCounters(state, "layer_ms", layer.openMs, "plain_ms", plain.openMs, "ratio");
  vlbench::pairCounters(state, "layer_process_ms", layer.processMs, "plain_process_ms", plain.processMs, "process_ratio");
}

void JoinUpdateAgainstPlain(benchmark::State& state) {
  auto c = Connection::open(BenchDatabase::instance().path());
  PlainJoinUpdater plain(c->handle());
  int round = 0;
  sideBySide(state, [&] { joinUpdateWithRecordset(c, ++round); }, [&] { plain.run(++round); });
}

BENCHMARK(RecordsetOpenAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainOpenAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainOpenAndReadEveryColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordsetJoinUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainJoinUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkAgainstPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpenAgainstPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpenInFreshProcessAgainstPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(JoinUpdateAgainstPlain)->Unit(benchmark::kMillisecond);

}  // namespace
