// One instrument result through result calculation (match, corrected count, dose, status, sample
// completion) on a file database that already holds 10,000, 100,000 or 1,000,000 results, against the
// same row writes done with plain sqlite3 statements in one transaction per result on the same file.
// New samples take lab-like cup numbers 1 to 99, as the stored ones have, so the sample look-up by
// sequence, cup and status meets as many stored samples as it would in a lab.
#include <benchmark/benchmark.h>

#include "bench/plainstatements.h"
#include "bench/resultroad.h"

namespace {

using namespace resultroad;

// Argument: results already stored. Counter results_per_second: of the timed part, in wall time.
void ResultThroughMain(benchmark::State& state) {
  ResultRoadDatabase::withResults(static_cast<int>(state.range(0)));
  reckoner::Main main;
  auto channel = platform::EventChannelFactory::CreateEventChannel();
  Counter counter;
  channel->Subscribe(&counter, platform::kErrorEventId);
  main.EventChannelForErrorMonitor(channel);
  Holder holder(main);
  int n = 0;
  for (auto _ : state) {
    // The tube entering the incubator: sample and pending result, as the home screen layer makes them.
    state.PauseTiming();
    ++n;
    const int16_t sequence = sequenceOf(n), cup = cupOf(n);
    const int32_t sampleId =
        main.CreateSample(sequence, cup, globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS).lSampleID;
    main.CreateResult(sampleId, kKitTSH, 11, globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS);
    QVariant record = measurement(sequence, cup);
    state.ResumeTiming();
    main.InstrumentDataRetrieval(record);
  }
  state.counters["errors"] = counter.errors;
  state.counters["results_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The rows one result writes, each as the statement that stores it, in one transaction as the result
// road stores them: the matched result's reagent lot; count, time and dilution; in-control state,
// adjustment, dose and flag; the final status; the sample. They are written to a sample and result made
// pending beforehand on the same connection, outside the timing, with the columns the road's sample and
// result creation write, so both sides move the same kind of rows from in process to finished (and their
// entries in the status indexes with them).
void SameWritesWithPlainSqlite(benchmark::State& state) {
  const ResultRoadDatabase& database = ResultRoadDatabase::withResults(static_cast<int>(state.range(0)));
  auto c = platform::db::Connection::open(database.path());
  sqlite3* db = c->handle();
  benchsupport::PlainStatements newSample(
      db, {"INSERT INTO Samples (Sam_CupNum, Sam_SeqNum, Sam_Type, Sam_Status) VALUES (?1, ?2, 1, 1)"});
  benchsupport::PlainStatements newResult(
      db, {"INSERT INTO Results (Res_Status, Res_SamplesID, Res_Type, Res_KitsID, Res_TestUnitLot, Res_ReplicateNum) "
           "VALUES (1, ?1, 1, 1, 11, 1)"});
  benchsupport::PlainStatements statements(db, {
      "BEGIN IMMEDIATE",
      "UPDATE Results SET Res_ReagentLot = 21 WHERE Res_ID = ?1",
      "UPDATE Results SET Res_CorrectedCPS = 60000, Res_TimeAnalyzed = 45950.25, Res_TotalDilution = 1 WHERE Res_ID = "
      "?1",
      "UPDATE Results SET Res_InControl = 0, Res_AdjustmentHistoriesID = 8, Res_CalcAnswer = 2.5, Res_RatioFlag = 255 "
      "WHERE Res_ID = ?1",
      "UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?1",
      "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?2",
      "COMMIT",
  });
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++n;
    newSample.run({cupOf(n), sequenceOf(n)});
    const int64_t sampleId = sqlite3_last_insert_rowid(db);
    newResult.run({sampleId});
    const int64_t resultId = sqlite3_last_insert_rowid(db);
    state.ResumeTiming();
    statements.run({resultId, sampleId});
  }
  state.counters["results_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(ResultThroughMain)->Arg(10000)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SameWritesWithPlainSqlite)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
