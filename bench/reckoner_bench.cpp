// One instrument result through result calculation (match, corrected count, dose, status, sample
// completion) on a file database that already holds 10,000, 1,000,000 or 10,000,000 results, against the
// same row writes done with plain sqlite3 statements in one transaction per result on the same file.
// New samples take lab-like cup numbers 1 to 99, as the stored ones have, so the sample look-up by
// sequence, cup and status meets as many stored samples as it would in a lab. ResultThroughMainAgainstPlain
// runs both in turn, one result each, and gives their CPU and wall time ratios.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/plainstatements.h"
#include "bench/resultroad.h"
#include "bench/sidebyside.h"

namespace {

using namespace resultroad;

// Argument: results already stored. Counter results_per_second: of the timed part, in wall time.
void ResultThroughMain(benchmark::State& state) {
  ResultRoadDatabase::withResults(static_cast<int>(state.range(0)));
  DrivenMain driven;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QVariant record = driven.makePending(++n);
    state.ResumeTiming();
    driven.main.InstrumentDataRetrieval(record);
  }
  state.counters["errors"] = driven.errors.errors;
  state.counters["results_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// What a careful plain program storing one result does, on a connection of its own opened with the
// sqlite3 C API alone (none of the data layer's hooks, the same durability: WAL, synchronous FULL),
// with statements prepared once, reading only the columns it uses: it finds the tube's sample by
// sequence, cup and state, the active kit of the test and lots, the sample's first pending result of
// that kit and the kit's adjustment in use (the dose needs its slope and intercept, the flags the
// kit's curve and expiry); it writes what the result road writes in the fewest statements: the
// matched result's reagent lot, count, time, dilution, in-control state, adjustment, dose, flag and
// final status in one UPDATE, and the sample's state in one UPDATE that applies only when the sample
// has no result still open. One transaction per result. The writes go to a sample and result made
// pending beforehand on the same connection, outside the timing, with the columns the road's sample
// and result creation write, so both sides move the same kind of rows from in process to finished
// (and their entries in the status indexes with them). A look-up that finds nothing is counted
// (`misses`): the figures then mean nothing.
class PlainResultWrites {
 public:
  explicit PlainResultWrites(const QString& path)
      : m_db(openPlain(path)),
        m_newSample(m_db, {"INSERT INTO Samples (Sam_CupNum, Sam_SeqNum, Sam_Type, Sam_Status) VALUES (?1, ?2, 1, 1)"}),
        m_newResult(m_db, {"INSERT INTO Results (Res_Status, Res_SamplesID, Res_Type, Res_KitsID, Res_TestUnitLot, "
                           "Res_ReplicateNum) VALUES (1, ?1, 1, 1, 11, 1)"}),
        m_begin(m_db, {"BEGIN IMMEDIATE"}),
        m_sample(prepare("SELECT Sam_ID, Sam_Type FROM Samples WHERE Sam_SeqNum = ?1 AND Sam_CupNum = ?2 AND Sam_Status = 1")),
        m_kit(prepare("SELECT Kits_ID, Kits_ExpDate, Kits_P1, Kits_P2, Kits_P3, Kits_P4 FROM Kits WHERE Kits_TestsID = ?1 "
                      "AND Kits_TestUnitLotNum = ?2 AND Kits_ReagentLotNum = ?3 AND Kits_Active = -1")),
        m_result(prepare("SELECT Res_ID, Res_ReplicateNum FROM Results WHERE Res_SamplesID = ?1 AND Res_TestUnitLot = ?2 "
                         "AND Res_KitsID = ?3 AND Res_Status < 20 AND Res_Status <> 3 "
                         "ORDER BY Res_ReplicateNum, Res_TimeCreated, Res_ID LIMIT 1")),
        m_adjustment(prepare("SELECT AdjHist_ID, AdjHist_Slope, AdjHist_Intercept FROM AdjustmentHistories "
                             "WHERE AdjHist_KitsID = ?1 AND (AdjHist_CalibrationStatus = 10 OR AdjHist_CalibrationStatus = 0) "
                             "ORDER BY AdjHist_TimeCreated DESC, AdjHist_ID DESC LIMIT 1")),
        m_resultWrite(m_db, {"UPDATE Results SET Res_ReagentLot = 21, Res_CorrectedCPS = 60000, Res_TimeAnalyzed = 45950.25, "
                             "Res_TotalDilution = 1, Res_InControl = 0, Res_AdjustmentHistoriesID = ?2, Res_CalcAnswer = 2.5, "
                             "Res_RatioFlag = 255, Res_Status = 20 WHERE Res_ID = ?1"}),
        m_sampleWrite(m_db, {"UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?1 AND NOT EXISTS "
                             "(SELECT 1 FROM Results WHERE Res_SamplesID = ?1 AND Res_Status < 20)"}),
        m_commit(m_db, {"COMMIT"}) {}
  ~PlainResultWrites() {
    for (sqlite3_stmt* statement : {m_sample, m_kit, m_result, m_adjustment}) sqlite3_finalize(statement);
    // The statements still held by the members are finalised after this: the engine closes then.
    sqlite3_close_v2(m_db);
  }
  PlainResultWrites(const PlainResultWrites&) = delete;
  PlainResultWrites& operator=(const PlainResultWrites&) = delete;

  // The sample and its pending result, before the timing.
  void makePending(int n) {
    m_sequence = sequenceOf(n);
    m_cup = cupOf(n);
    m_newSample.run({m_cup, m_sequence});
    m_newResult.run({sqlite3_last_insert_rowid(m_db)});
  }
  // Kept out of line, so that a profiler can tell it from the rest.
  [[gnu::noinline]] void store() {
    m_begin.run({});
    const int64_t sampleId = firstRow(m_sample, {m_sequence, m_cup}, 2);
    const int64_t kitId = firstRow(m_kit, {1, 11, 21}, 6);
    const int64_t resultId = firstRow(m_result, {sampleId, 11, kitId}, 2);
    const int64_t adjustmentId = firstRow(m_adjustment, {kitId}, 3);
    m_resultWrite.run({resultId, adjustmentId});
    m_sampleWrite.run({sampleId});
    if (sqlite3_changes(m_db) != 1) ++misses;  // every sample here has the one result: it must finish
    m_commit.run({});
  }
  int misses = 0;

 private:
  // The creation times the schema's defaults ask for (the function every program on these files has).
  static void now(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_double(context, platform::Clock::now()); }
  static sqlite3* openPlain(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, platform::db::Connection::kDefaultBusyTimeoutMs);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, &now, nullptr, nullptr, nullptr);
    return db;
  }
  sqlite3_stmt* prepare(const char* text) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(m_db, text, -1, &statement, nullptr);
    return statement;
  }
  // Runs a query with the values bound and reads the first `columns` columns of its first row, as a
  // program using them would; answers the first column as a number (0 when there is no row).
  int64_t firstRow(sqlite3_stmt* query, std::initializer_list<int64_t> values, int columns) {
    int index = 1;
    for (int64_t value : values) sqlite3_bind_int64(query, index++, value);
    int64_t first = 0;
    if (sqlite3_step(query) == SQLITE_ROW) {
      first = sqlite3_column_int64(query, 0);
      for (int column = 1; column < columns; ++column) m_read += sqlite3_column_double(query, column);
    } else {
      ++misses;
    }
    sqlite3_reset(query);
    return first;
  }

  sqlite3* m_db;
  benchsupport::PlainStatements m_newSample;
  benchsupport::PlainStatements m_newResult;
  benchsupport::PlainStatements m_begin;
  sqlite3_stmt* m_sample;
  sqlite3_stmt* m_kit;
  sqlite3_stmt* m_result;
  sqlite3_stmt* m_adjustment;
  benchsupport::PlainStatements m_resultWrite;
  benchsupport::PlainStatements m_sampleWrite;
  benchsupport::PlainStatements m_commit;
  int16_t m_sequence = 0;
  int16_t m_cup = 0;
  double m_read = 0;  // what was read goes somewhere, so that no read is left out
};

void SameWritesWithPlainSqlite(benchmark::State& state) {
  const ResultRoadDatabase& database = ResultRoadDatabase::withResults(static_cast<int>(state.range(0)));
  PlainResultWrites plain(database.path());
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    plain.makePending(++n);
    state.ResumeTiming();
    plain.store();
  }
  if (plain.misses > 0) state.SkipWithError("a look-up of the plain side found nothing");
  state.counters["results_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// This thread's CPU time and the wall time of one piece of work, in milliseconds.
struct Spent {
  double cpuMs = 0;
  double wallMs = 0;
};
template <typename Work>
Spent spentOn(Work&& work) {
  timespec cpu0{}, cpu1{}, wall0{}, wall1{};
  const auto ms = [](const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
  };
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  clock_gettime(CLOCK_MONOTONIC, &wall0);
  work();
  clock_gettime(CLOCK_MONOTONIC, &wall1);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  return {ms(cpu0, cpu1), ms(wall0, wall1)};
}

// Both of the above side by side, one result each in turn, on two databases holding the same stored
// results (so that neither side's commits make the other's reads start again): the load of the machine
// falls on both alike. Counters: each side's CPU and wall milliseconds per result and their ratios
// (Main over plain).
void ResultThroughMainAgainstPlain(benchmark::State& state) {
  const int stored = static_cast<int>(state.range(0));
  ResultRoadDatabase::withResults(stored);  // made first: the plain side's is a copy of it
  const ResultRoadDatabase& plainDatabase = ResultRoadDatabase::withResults(stored, 1);
  ResultRoadDatabase::withResults(stored);  // the settings name the one Main opens
  PlainResultWrites plain(plainDatabase.path());
  DrivenMain driven;
  Spent mainSpent, plainSpent;
  int n = 0;
  for (auto _ : state) {
    QVariant record = driven.makePending(++n);
    plain.makePending(n);
    const Spent byMain = spentOn([&] { driven.main.InstrumentDataRetrieval(record); });
    const Spent byPlain = spentOn([&] { plain.store(); });
    mainSpent.cpuMs += byMain.cpuMs;
    mainSpent.wallMs += byMain.wallMs;
    plainSpent.cpuMs += byPlain.cpuMs;
    plainSpent.wallMs += byPlain.wallMs;
  }
  if (plain.misses > 0) state.SkipWithError("a look-up of the plain side found nothing");
  state.counters["errors"] = driven.errors.errors;
  vlbench::pairCounters(state, "main_cpu_ms", mainSpent.cpuMs, "plain_cpu_ms", plainSpent.cpuMs, "cpu_ratio");
  vlbench::pairCounters(state, "main_wall_ms", mainSpent.wallMs, "plain_wall_ms", plainSpent.wallMs, "wall_ratio");
}

// Stored results: a lab's few weeks, a few years and the instrument's life.
void storedSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(10000)->Arg(1000000)->Arg(10000000)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(ResultThroughMain)->Apply(storedSizes);
BENCHMARK(SameWritesWithPlainSqlite)->Apply(storedSizes);
BENCHMARK(ResultThroughMainAgainstPlain)->Apply(storedSizes);

}  // namespace
