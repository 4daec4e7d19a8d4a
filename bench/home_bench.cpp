// One whole instrument cycle on a main database that holds 1,000,000 results: a status message with
// a control result goes through the instrument proxy (framing, checks, records), the home screen layer
// (raw data, reagent volume, tube model, temperatures), result calculation (match, count, dose, status),
// the QC rule evaluation and the queued screen events with their print, against the same row work done
// with plain sqlite3 statements. The share of the analyser's 30 s cycle is shown as a counter.
#include "bench/controlcycle.h"
#include "bench/plainstatements.h"
#include "bench/resultroad.h"
#include "database/maindatabase.h"
#include "home/homemain.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "schema/databasecreator.h"
#include "tools/simulator/demorun.h"
#include "tools/simulator/messageencoder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>

namespace {

constexpr int kStoredResults = 1000000;
constexpr double kCycleSeconds = 30.0;

using resultroad::cupOf;
using resultroad::kResultsPerSample;

class HomeBenchDatabase {
 public:
  static HomeBenchDatabase& instance() {
    static HomeBenchDatabase database;
    return database;
  }
  QString path() const { return m_dir.filePath("main.db"); }
  QString folder() const { return m_dir.path(); }

 private:
  HomeBenchDatabase() {
    platform::Clock::setFixed(45950.25);
    qputenv(platform::SettingsStore::kLocationVariable, m_dir.filePath("settings.ini").toUtf8());
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).create(schema::DatabaseKind::Main, path());
    platform::SettingsStore::setValue(strongbox::MainDatabase::kSection, strongbox::MainDatabase::kPathKey, path());
    platform::SettingsStore::setValue("Temperatures", "AMBIENT_SYSTEM_HIGH", "35");
    // Cup numbers 1 to 99 as new samples take them, so look-ups by cup meet as many as in a lab.
    resultroad::addFinishedResults(platform::db::Connection::open(path())->handle(), kStoredResults);
  }
  QTemporaryDir m_dir;
};

using controlcycle::pendingControl;
using controlcycle::statusWithResult;

void WholeCycleThroughProxyAndHomeLayer(benchmark::State& state) {
  const bool measured = state.range(0) != 0;
  HomeBenchDatabase& database = HomeBenchDatabase::instance();
  auto bench = platform::db::Connection::open(database.path());
  controlcycle::AnalyserLine line(database.folder());
  double cycleClock = 45950.25;
  // Every message counts as a whole cycle, so that each one prints what it queued.
  frontdesk::HomeMain::setCycleClock([&] { return cycleClock += kCycleSeconds / 86400.0; });
  {
    frontdesk::HomeMain home;
    home.RecoveryModeON(true);  // no tube model is built up here: results take temperature status 0
    line.connect(home);
    int message = 1;
    const analysersim::StatusContent first = statusWithResult(0, 0);
    line.feed(analysersim::MessageEncoder::statusMessage(message, first, *first.temperatures));
    int sequence = 0;
    std::chrono::duration<double> spent{};
    for (auto _ : state) {
      state.PauseTiming();
      sequence = sequence % 16000 + 1;
      message = (message + 1) % 256;  // the analyser numbers 0 to 255 and starts again at 0
      if (measured) pendingControl(*bench, sequence);
      const analysersim::StatusContent content = statusWithResult(sequence, message, measured);
      const QByteArray bytes = analysersim::MessageEncoder::statusMessage(message, content, *content.temperatures);
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      line.feed(bytes);
      spent += std::chrono::steady_clock::now() - start;
    }
    home.DestroyHomeMain();
    const double perCycle = state.iterations() ? spent.count() / static_cast<double>(state.iterations()) : 0.0;
    state.counters["percent_of_30s_cycle"] = 100.0 * perCycle / kCycleSeconds;
  }
  frontdesk::HomeMain::setCycleClock({});
  state.counters["screen_events"] = line.screenCount.heard;
  state.counters["error_events"] = line.errorCount.heard;
}

// The rows one cycle writes, each as the statement that stores it: the raw message (a transaction of
// its own, as the home screen layer stores it); then, in one transaction as the result road stores
// them, the matched result's lot, count, dose and status, its control-level row and QC evaluation and
// the sample's status.
void SameCycleRowsWithPlainSqlite(benchmark::State& state) {
  HomeBenchDatabase& database = HomeBenchDatabase::instance();
  auto c = platform::db::Connection::open(database.path());
  sqlite3* db = c->handle();
  benchsupport::PlainStatements statements(db, {
      "INSERT INTO RawData (Data) VALUES ('CD0100000000000000000000000000000000000000000000000000000000')",
      "BEGIN IMMEDIATE",
      "SELECT Sam_ID FROM Samples WHERE Sam_SeqNum = ?2 AND Sam_CupNum = ?3 AND Sam_Status = 1",
      "SELECT Res_ID FROM Results WHERE Res_SamplesID = ?2 AND Res_TestUnitLot = 11 AND Res_KitsID = 1 "
      "AND Res_Status < 20 ORDER BY Res_ReplicateNum",
      "UPDATE Results SET Res_ReagentLot = 21 WHERE Res_ID = ?1",
      "UPDATE Results SET Res_CorrectedCPS = 44350, Res_TimeAnalyzed = 45950.25, Res_TotalDilution = 1 WHERE Res_ID = "
      "?1",
      "UPDATE Results SET Res_InControl = 0, Res_AdjustmentHistoriesID = 8, Res_CalcAnswer = 0.5, Res_RatioFlag = 255 "
      "WHERE Res_ID = ?1",
      "UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?1",
      "UPDATE ControlLevelResults SET CLR_ZScore = 0.1, CLR_LevelsID = 1, CLR_UsedForQC = -1 WHERE CLR_ResultsID = ?1",
      "INSERT INTO QCEvaluation (QCEval_RunID, QCEval_ResultsID) VALUES (1, ?1)",
      "UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?2",
      "COMMIT",
  });
  int64_t resultId = 1;
  for (auto _ : state) {
    resultId = resultId % kStoredResults + 1;
    const int64_t sampleId = (resultId - 1) / kResultsPerSample + 1;
    statements.run({resultId, sampleId, cupOf(static_cast<int>(sampleId))});
  }
}

// Argument 1: the message carries a control result; 0: a cycle without a reading, for comparison.
BENCHMARK(WholeCycleThroughProxyAndHomeLayer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(SameCycleRowsWithPlainSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
