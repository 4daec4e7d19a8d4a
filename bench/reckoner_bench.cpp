// One instrument result through result calculation (match, corrected count, dose, status, sample
// completion) on a file database that already holds 100,000 results, against the same row writes done
// with plain sqlite3 statements on the same file.
#include "database/maindatabase.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "results/main.h"
#include "schema/databasecreator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <QVariantMap>

namespace {

constexpr int kStoredResults = 100000;
constexpr int kResultsPerSample = 4;
constexpr int32_t kKitTSH = 1;
constexpr int32_t kCount = 60000;

// The demo catalogue with 100,000 finished TSH results, and the settings pointing at it.
class ReckonerBenchDatabase {
 public:
  static ReckonerBenchDatabase& instance() {
    static ReckonerBenchDatabase database;
    return database;
  }
  QString path() const { return m_dir.filePath("main.db"); }

 private:
  ReckonerBenchDatabase() {
    platform::Clock::setFixed(45950.25);
    qputenv(platform::SettingsStore::kLocationVariable, m_dir.filePath("settings.ini").toUtf8());
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).create(schema::DatabaseKind::Main, path());
    platform::SettingsStore::setValue(strongbox::MainDatabase::kSection, strongbox::MainDatabase::kPathKey, path());
    auto c = platform::db::Connection::open(path());
    c->BeginTrans();
    for (int s = 1; s <= kStoredResults / kResultsPerSample; ++s) {
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_SeqNum) VALUES (?, 1, 20, ?, ?)",
                 {s, s % 100, s % 1000});
      c->Execute("INSERT INTO PatientSamples (PS_SamplesID) VALUES (?)", {s});
      for (int r = 0; r < kResultsPerSample; ++r)
        c->Execute("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_TestUnitLot, "
                   "Res_ReplicateNum, Res_CalcAnswer, Res_CorrectedCPS) VALUES (?, 1, 1, 20, 11, ?, 2.5, 60000)",
                   {s, r + 1});
    }
    c->CommitTrans();
  }
  QTemporaryDir m_dir;
};

// The holder: answers the temperature call-back at once.
class Holder : public reckoner::IMainEvents {
 public:
  explicit Holder(reckoner::Main& main) : m_main(main) { main.setEventListener(this); }
  void CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) override {
    m_main.UpdateCorrectedCPSResult(lResultID, lDiluentFactorID, globals::TEMP_OK);
  }
  void ResultComplete(globals::typeResultID&, QString&, int16_t&, globals::typeDoseResult&, int32_t&,
                      globals::enumStatus&) override {}
  void SampleComplete(globals::typeSampleInfo& sample) override { m_main.ProcessRatioTests(sample.lSampleID); }
  void AdjustmentComplete(int32_t&) override {}

 private:
  reckoner::Main& m_main;
};

class Counter : public platform::ISubscriber {
 public:
  bool OnPublisherEvent(int32_t, QVariant&) override {
    ++errors;
    return true;
  }
  int errors = 0;
};

QVariantMap measurement(int16_t sequence, int16_t cup) {
  QVariantList counts;
  for (int i = 0; i < 12; ++i) counts << kCount;
  return {{"lPreCount", 500},          {"lDarkCount", 0},  {"nSampleNumber", cup}, {"nSampleSequence", sequence},
          {"nControl", 0},             {"nAssayNumber", 1}, {"nAssayLot", 11},      {"nReagentLot", 21},
          {"lPMTCount", counts}};
}

void ResultThroughMain(benchmark::State& state) {
  ReckonerBenchDatabase::instance();
  reckoner::Main main;
  auto channel = platform::EventChannelFactory::CreateEventChannel();
  Counter counter;
  channel->Subscribe(&counter, platform::kErrorEventId);
  main.EventChannelForErrorMonitor(channel);
  Holder holder(main);
  int16_t sequence = 0;
  for (auto _ : state) {
    // The tube entering the incubator: sample and pending result, as the home screen layer makes them.
    state.PauseTiming();
    sequence = static_cast<int16_t>(sequence % 30000 + 1);
    const int32_t sampleId = main.CreateSample(sequence, 500, globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS).lSampleID;
    main.CreateResult(sampleId, kKitTSH, 11, globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS);
    QVariant record = measurement(sequence, 500);
    state.ResumeTiming();
    main.InstrumentDataRetrieval(record);
  }
  state.counters["errors"] = counter.errors;
}

// The rows one result writes, each as the statement that stores it: the matched result's reagent lot;
// count, time and dilution; in-control state, adjustment, dose and flag; the final status; the sample.
void SameWritesWithPlainSqlite(benchmark::State& state) {
  ReckonerBenchDatabase::instance();
  auto c = platform::db::Connection::open(ReckonerBenchDatabase::instance().path());
  sqlite3* db = c->handle();
  const char* const texts[] = {
      "UPDATE Results SET Res_ReagentLot = 21 WHERE Res_ID = ?1",
      "UPDATE Results SET Res_CorrectedCPS = 60000, Res_TimeAnalyzed = 45950.25, Res_TotalDilution = 1 WHERE Res_ID = ?1",
      "UPDATE Results SET Res_InControl = 0, Res_AdjustmentHistoriesID = 8, Res_CalcAnswer = 2.5, Res_RatioFlag = 255 "
      "WHERE Res_ID = ?1",
      "UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?1",
      "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?1",
  };
  std::vector<sqlite3_stmt*> statements;
  for (const char* text : texts) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, text, -1, &statement, nullptr);
    statements.push_back(statement);
  }
  int64_t resultId = 1;
  for (auto _ : state) {
    resultId = resultId % kStoredResults + 1;
    for (size_t i = 0; i < statements.size(); ++i) {
      sqlite3_bind_int64(statements[i], 1, i + 1 == statements.size() ? (resultId - 1) / kResultsPerSample + 1 : resultId);
      sqlite3_step(statements[i]);
      sqlite3_reset(statements[i]);
    }
  }
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
}

BENCHMARK(ResultThroughMain)->Unit(benchmark::kMillisecond);
BENCHMARK(SameWritesWithPlainSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
