// One instrument result through result calculation (match, corrected count, dose, status, sample
// completion) on a file database that already holds 10,000, 1,000,000 or 10,000,000 results, against the
// same row writes done with plain sqlite3 statements in one transaction per result on the same file.
// New samples take lab-like cup numbers 1 to 99, as the stored ones have, so the sample look-up by
// sequence, cup and status meets as many stored samples as it would in a lab. ResultThroughMainAgainstPlain
// runs both in turn, one result each, and gives their CPU and wall time ratios.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/plainresultwrites.h"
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
