// One instrument result through result calculation (match, corrected count, dose, status, sample
// completion) on a file database that already holds 10,000, 100,000 or 1,000,000 results, against the
// same row writes done with plain sqlite3 statements in one transaction per result on the same file.
// New samples take lab-like cup numbers 1 to 99, as the stored ones have, so the sample look-up by
// sequence, cup and status meets as many stored samples as it would in a lab. ResultThroughMainAgainstPlain
// runs both in turn, one result each, and gives their CPU and wall time ratios.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/plainstatements.h"
#include "bench/resultroad.h"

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

// The rows one result writes, each as the statement that stores it, in one transaction as the result
// road stores them: the matched result's reagent lot; count, time and dilution; in-control state,
// adjustment, dose and flag; the final status; the sample. They are written to a sample and result made
// pending beforehand on the same connection, outside the timing, with the columns the road's sample and
// result creation write, so both sides move the same kind of rows from in process to finished (and their
// entries in the status indexes with them).
class PlainResultWrites {
 public:
  explicit PlainResultWrites(sqlite3* db)
      : m_db(db),
        m_newSample(db, {"INSERT INTO Samples (Sam_CupNum, Sam_SeqNum, Sam_Type, Sam_Status) VALUES (?1, ?2, 1, 1)"}),
        m_newResult(db, {"INSERT INTO Results (Res_Status, Res_SamplesID, Res_Type, Res_KitsID, Res_TestUnitLot, "
                         "Res_ReplicateNum) VALUES (1, ?1, 1, 1, 11, 1)"}),
        m_writes(db, {
                         "BEGIN IMMEDIATE",
                         "UPDATE Results SET Res_ReagentLot = 21 WHERE Res_ID = ?1",
                         "UPDATE Results SET Res_CorrectedCPS = 60000, Res_TimeAnalyzed = 45950.25, "
                         "Res_TotalDilution = 1 WHERE Res_ID = ?1",
                         "UPDATE Results SET Res_InControl = 0, Res_AdjustmentHistoriesID = 8, Res_CalcAnswer = 2.5, "
                         "Res_RatioFlag = 255 WHERE Res_ID = ?1",
                         "UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?1",
                         "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?2",
                         "COMMIT",
                     }) {}
  // The sample and its pending result, before the timing.
  void makePending(int n) {
    m_newSample.run({cupOf(n), sequenceOf(n)});
    m_sampleId = sqlite3_last_insert_rowid(m_db);
    m_newResult.run({m_sampleId});
    m_resultId = sqlite3_last_insert_rowid(m_db);
  }
  // Kept out of line, so that a profiler can tell it from the rest.
  [[gnu::noinline]] void store() { m_writes.run({m_resultId, m_sampleId}); }

 private:
  sqlite3* m_db;
  benchsupport::PlainStatements m_newSample;
  benchsupport::PlainStatements m_newResult;
  benchsupport::PlainStatements m_writes;
  int64_t m_sampleId = 0;
  int64_t m_resultId = 0;
};

void SameWritesWithPlainSqlite(benchmark::State& state) {
  const ResultRoadDatabase& database = ResultRoadDatabase::withResults(static_cast<int>(state.range(0)));
  auto c = platform::db::Connection::open(database.path());
  PlainResultWrites plain(c->handle());
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    plain.makePending(++n);
    state.ResumeTiming();
    plain.store();
  }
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
  const ResultRoadDatabase& plainDatabase = ResultRoadDatabase::withResults(stored, 1);
  ResultRoadDatabase::withResults(stored);  // the settings name the one Main opens
  auto c = platform::db::Connection::open(plainDatabase.path());
  PlainResultWrites plain(c->handle());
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
  const auto runs = static_cast<double>(state.iterations());
  state.counters["errors"] = driven.errors.errors;
  state.counters["main_cpu_ms"] = mainSpent.cpuMs / runs;
  state.counters["plain_cpu_ms"] = plainSpent.cpuMs / runs;
  state.counters["cpu_ratio"] = plainSpent.cpuMs > 0 ? mainSpent.cpuMs / plainSpent.cpuMs : 0;
  state.counters["main_wall_ms"] = mainSpent.wallMs / runs;
  state.counters["plain_wall_ms"] = plainSpent.wallMs / runs;
  state.counters["wall_ratio"] = plainSpent.wallMs > 0 ? mainSpent.wallMs / plainSpent.wallMs : 0;
}

BENCHMARK(ResultThroughMain)->Arg(10000)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SameWritesWithPlainSqlite)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ResultThroughMainAgainstPlain)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
