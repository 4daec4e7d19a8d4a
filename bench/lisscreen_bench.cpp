// The LIS screen layer on a database holding 100,000 finished results, each beside the same reads and
// writes done with plain sqlite3 statements prepared once, both in every iteration:
// - AutosendEventAgainstPlain: one screen event 2 of a patient result (the repeat-test hold, the
//   adjustment and in-control checks, the send tag written, the id queued and the queue handed to a
//   stand-in LIS manager), against reading the same rows and writing the tag;
// - BookingAgainstPlain: LIS event 8 acknowledging 1,000 offered results (send tag cleared, send count
//   raised, in one transaction), against the same rows read and written in one transaction.
// Counters: layer_ms, plain_ms (CPU time of this thread per run) and their ratio.
#include "bench/guiapplication.h"
#include "bench/sidebyside.h"
#include "database/maindatabase.h"
#include "globals/varenluxglobals.h"
#include "lis/screen/lisscreenautosend.h"
#include "lis/screen/lisscreenconfigdata.h"
#include "lis/screen/lisscreencontrolpanel.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenresultdata.h"
#include "lis/screen/lisscreentestdata.h"
#include "lis/screen/modglobals.h"
#include "lis/screen/resultqueuemanager.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/db/connection.h"
#include "schema/databasecreator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <ctime>

namespace {

using namespace hostpanel;

constexpr int kResults = 100000;
constexpr int kBooked = 1000;
constexpr double kToday = 45950.25;

class LisBenchDatabase {
 public:
  static LisBenchDatabase& instance() {
    static LisBenchDatabase database;
    database.use();
    return database;
  }
  QString path() const { return m_dir.filePath("main.db"); }
  void use() const {
    qputenv(platform::SettingsStore::kLocationVariable, m_dir.filePath("settings.ini").toUtf8());
    platform::SettingsStore::setValue(strongbox::MainDatabase::kSection, strongbox::MainDatabase::kPathKey, path());
  }

 private:
  LisBenchDatabase() {
    platform::Clock::setFixed(kToday);
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).create(schema::DatabaseKind::Main, path());
    auto c = platform::db::Connection::open(path());
    c->BeginTrans();
    const double calibrated = c->scalar("SELECT AdjHist_CalibrationDate FROM AdjustmentHistories WHERE AdjHist_ID = 8").toDouble();
    for (int i = 1; i <= kResults; ++i) {
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (?, 1, 20, ?, ?)",
                 {i, i % 99 + 1, QStringLiteral("ACC%1").arg(i)});
      c->Execute("INSERT INTO PatientSamples (PS_SamplesID) VALUES (?)", {i});
      c->Execute("INSERT INTO Results (Res_ID, Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_TimeAnalyzed, "
                 "Res_AdjustmentHistoriesID, Res_LISSendCount) VALUES (?, ?, 1, 1, 20, ?, 8, 1)",
                 {i, i, calibrated + 1});
    }
    c->Execute("UPDATE VarenluxConfiguration SET IC_LISActive = -1, IC_LISAutoSendPat = -1");
    c->CommitTrans();
  }
  QTemporaryDir m_dir;
};

class StandInCommand : public hostlink::ILISMgrCommand {
 public:
  void SendResults(const platform::astm::RecordPtr& d) override { benchmark::DoNotOptimize(d->Count()); }
};

// The layer as the host sets it up, once.
struct Layer {
  Layer() {
    // The one application of the benchmark program: a GUI one, which the printing benchmarks need too.
    vlbench::ensureGuiApplication();
    wrapper = std::make_shared<LISScreenDAWrapper>();
    wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
    wrapper->CreateDataMember(RESULTS_DATA, QStringLiteral("Res_ID = 0"));
    wrapper->CreateDataMember(TESTS_AND_TESTRANGES, QString());
    config->Init(wrapper->Strongbox());
    test->Init(wrapper->Strongbox());
    results->Init(wrapper->Strongbox(), config, std::make_shared<const platform::TextServer>());
    panel = std::make_shared<LISScreenControlPanel>(command);
    panel->Init(wrapper, results, config);
    autosend = std::make_unique<LISScreenAutoSend>(command);
    autosend->Init(wrapper, config, panel, test);
  }
  ~Layer() {
    // What this run tagged is not queued again by the next run's layer: as after the LIS's answer.
    platform::db::Connection::open(LisBenchDatabase::instance().path())->Execute("UPDATE Results SET Res_LISSendTag = 0");
    autosend->Destruct();
    autosend.reset();
    panel.reset();
    config->DestroyBindingCollection();
    test->DestroyBindingCollection();
    results->DestroyBindingCollection();
  }
  ResultQueueManager& queue() { return *g_objResultQueueManager(); }

  std::shared_ptr<StandInCommand> command = std::make_shared<StandInCommand>();
  std::shared_ptr<LISScreenDAWrapper> wrapper;
  std::shared_ptr<LISScreenConfigData> config = std::make_shared<LISScreenConfigData>();
  std::shared_ptr<LISScreenTestData> test = std::make_shared<LISScreenTestData>();
  std::shared_ptr<LISScreenResultData> results = std::make_shared<LISScreenResultData>();
  std::shared_ptr<LISScreenControlPanel> panel;
  std::unique_ptr<LISScreenAutoSend> autosend;
};

class Plain {
 public:
  explicit Plain(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(m_db, 5000);
  }
  ~Plain() {
    for (sqlite3_stmt* s : m_statements) sqlite3_finalize(s);
    sqlite3_close(m_db);
  }
  sqlite3_stmt* prepare(const char* text) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(m_db, text, -1, &s, nullptr);
    m_statements.push_back(s);
    return s;
  }
  // Runs the statement with the one value, reading every column it selects (it selects what the
  // program uses); answers the first column of its first row.
  double run(sqlite3_stmt* s, int64_t value = 0, bool bind = true) {
    if (bind) sqlite3_bind_int64(s, 1, value);
    double first = 0;
    bool firstRow = true;
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (firstRow) first = sqlite3_column_double(s, 0);
      for (int column = 0; column < sqlite3_column_count(s); ++column) m_read += sqlite3_column_double(s, column);
      firstRow = false;
    }
    sqlite3_reset(s);
    return first;
  }
  void exec(const char* text) { sqlite3_exec(m_db, text, nullptr, nullptr, nullptr); }

 private:
  sqlite3* m_db = nullptr;
  std::vector<sqlite3_stmt*> m_statements;
  double m_read = 0;  // what was read goes somewhere, so that no read is left out
};

template <typename Work>
double threadCpuMs(Work&& work) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
}

void report(benchmark::State& state, double layerMs, double plainMs) {
  vlbench::pairCounters(state, "layer_ms", layerMs, "plain_ms", plainMs, "ratio");
}

void AutosendEventAgainstPlain(benchmark::State& state) {
  LisBenchDatabase& database = LisBenchDatabase::instance();
  Layer layer;
  Plain plain(database.path());
  // The columns the event decides on: the test (its repeat count and adjustment frequency), the
  // result's status, type, in-control state and adjustment with the time it was analysed.
  sqlite3_stmt* row = plain.prepare(
      "SELECT Kits_TestsID, Res_Status, Res_Type, Res_InControl, Res_AdjustmentHistoriesID, Res_TimeAnalyzed "
      "FROM Results INNER JOIN Kits ON Kits_ID = Res_KitsID WHERE Res_ID = ?");
  sqlite3_stmt* test = plain.prepare(
      "SELECT Tests_NumOfRepeatTests, Tests_CalibrationFreq FROM Tests, TestRanges WHERE Tests.Tests_ID = "
      "TestRanges.TR_TestsID AND Tests_ID = ? LIMIT 1");
  sqlite3_stmt* adjustment = plain.prepare(
      "SELECT AdjHist_CalibrationStatus, AdjHist_CalibrationDate FROM AdjustmentHistories WHERE AdjHist_ID = ?");
  sqlite3_stmt* tag = plain.prepare("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = ?");
  // The test is read once: its repeat count decides the hold, its frequency the adjustment's validity.
  const auto plainEvent = [&](int64_t id) {
    plain.run(row, id);
    plain.run(test, 1);
    plain.run(adjustment, 8);
    plain.run(tag, id);
  };
  const auto layerEvent = [&](int32_t id) {
    globals::typeResultID record;
    record.lResultID = id;
    record.enSampleType = globals::SAMPLE_PATIENT;
    QVariant v = QVariant::fromValue(record);
    layer.autosend->OnPublisherEvent(2, v);
  };
  // Each form tags results of its own, from the middle of the stored ones.
  int32_t nextLayer = kResults / 2, nextPlain = 1;
  layerEvent(nextLayer++);
  plainEvent(nextPlain++);
  double layerMs = 0, plainMs = 0;
  for (auto _ : state) {
    const int32_t id = nextLayer++;
    layerMs += threadCpuMs([&] { layerEvent(id); });
    plainMs += threadCpuMs([&] { plainEvent(nextPlain++); });
    // As after the LIS's answer: the queue is empty again.
    layer.queue().RemoveFromQueue(id);
    layer.queue().UpdateResultsSent(platform::astm::RecordDictionary::create());
    if (nextLayer > kResults) state.SkipWithError("out of results");
  }
  report(state, layerMs, plainMs);
}

void BookingAgainstPlain(benchmark::State& state) {
  LisBenchDatabase& database = LisBenchDatabase::instance();
  Layer layer;
  Plain plain(database.path());
  sqlite3_stmt* update =
      plain.prepare("UPDATE Results SET Res_LISSendTag = 0, Res_LISSendCount = ?2 WHERE Res_ID = ?1");
  sqlite3_stmt* read = plain.prepare("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?");
  int32_t first = 1;
  const auto plainBooking = [&](int32_t from) {
    plain.exec("BEGIN");
    for (int32_t id = from; id < from + kBooked; ++id) {
      sqlite3_bind_int64(read, 1, id);
      if (sqlite3_step(read) == SQLITE_ROW) {
        sqlite3_bind_int64(update, 1, id);
        sqlite3_bind_int64(update, 2, sqlite3_column_int64(read, 0) + 1);
        sqlite3_step(update);
        sqlite3_reset(update);
      }
      sqlite3_reset(read);
    }
    plain.exec("COMMIT");
  };
  sqlite3_stmt* tag = plain.prepare("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID >= ?1 AND Res_ID < ?2");
  const auto offer = [&](int32_t from) {
    // Both sides' results are tagged, as results offered to the LIS are: a result the LIS acknowledged
    // before (untagged, counted) is booked by neither side again.
    sqlite3_bind_int64(tag, 1, from);
    sqlite3_bind_int64(tag, 2, from + 2 * kBooked);
    sqlite3_step(tag);
    sqlite3_reset(tag);
    auto acknowledged = platform::astm::RecordDictionary::create();
    for (int32_t id = from; id < from + kBooked; ++id) {
      layer.queue().AddToQueue(id);
      acknowledged->addField(id, id);
    }
    layer.queue().SendQueue(*layer.command);
    return acknowledged;
  };
  double layerMs = 0, plainMs = 0;
  bool warm = false;
  for (auto _ : state) {
    do {
      const auto acknowledged = offer(first);
      const double l = threadCpuMs([&] { layer.queue().UpdateResultsSent(acknowledged); });
      const double p = threadCpuMs([&] { plainBooking(first + kBooked); });
      if (warm) {
        layerMs += l;
        plainMs += p;
      }
      first += 2 * kBooked;
      if (first + 2 * kBooked > kResults) first = 1;
    } while (!std::exchange(warm, true));
  }
  report(state, layerMs, plainMs);
}

BENCHMARK(AutosendEventAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BookingAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
