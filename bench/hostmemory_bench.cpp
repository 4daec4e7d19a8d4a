// Months of an analyser's cycles through the host's own road: 100,000 status messages go through the
// instrument proxy (framing, checks, records) into the home screen layer, which stores each message's raw
// text through its data member, its reagent volume, tube load and temperatures, on a data folder made
// with the demo catalogue; the clock moves 30 s a message, as the analyser's cycle does. Argument 2 0: a
// healthy analyser with nothing loaded (its idle cycles); 1: every message measures a TSH level-1
// control made pending before it, which goes through result calculation, QC evaluation and the screen
// events with their automatic print (handed to a stand-in report manager that writes no page); the lab
// adjusts the test anew every 10,000 messages (3.5 days), before its adjustment is due. The
// process's heap in use and its resident memory are given at the start, every 10,000 messages and at
// the end, with the growth per message from the 10,000th on (the page caches and the statements are all
// made by then) and over the whole run.
#include "bench/controlcycle.h"
#include "database/maindatabase.h"
#include "globals/varenluxglobals.h"
#include "home/homemain.h"
#include "instrument/datatype.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "reports/reportmanagerfactory.h"
#include "schema/testing/testdatafolder.h"
#include "tools/simulator/demorun.h"
#include "tools/simulator/messageencoder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QFile>
#include <QFileInfo>
#include <string>

// A namespace of its own: the benchmark files compile together.
namespace hostmemory {
namespace {

constexpr double kFirstDay = 46000.25;
constexpr double kCycleDays = 30.0 / 86400.0;
constexpr int kMeasureEvery = 10000;

// The bytes the process holds on its heap (the large blocks are mapped apart).
double heapInUseKB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// The process's resident memory, from its status.
double residentKB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
  return -1;
}

// The automatic prints end at the report writer's door: its pages are the report writer's own matter.
class NoPages : public docuforge::IReportManager {
 public:
  void PrintReport(globals::enumReportName, int32_t, const QVariantList*, double, double) override {}
};

// A new adjustment of TSH on `day`, as the one the demo catalogue holds.
void adjustAnew(platform::db::Connection& c, double day) {
  c.Execute("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate, "
            "AdjHist_Slope, AdjHist_Intercept, AdjHist_InterceptGuideline, AdjHist_TimeCreated) "
            "SELECT AdjHist_KitsID, AdjHist_CalibrationStatus, ?1, AdjHist_Slope, AdjHist_Intercept, "
            "AdjHist_InterceptGuideline, ?1 FROM AdjustmentHistories WHERE AdjHist_ID = 8",
            {day});
}

void HostCyclesHoldNoMemory(benchmark::State& state) {
  const int cycles = static_cast<int>(state.range(0));
  const bool measured = state.range(1) != 0;
  schema::testing::TestDataFolder folder(schema::DatabaseCreator::Catalogue::Demo, kFirstDay,
                                         schema::testing::TestDataFolder::Settings::InFolder);
  const QString mainPath = folder.path(schema::DatabaseKind::Main);
  platform::SettingsStore::setValue(strongbox::MainDatabase::kSection, strongbox::MainDatabase::kPathKey, mainPath);
  // As the host's data folder sets it when the lab has not.
  platform::SettingsStore::setValue("Temperatures", "AMBIENT_SYSTEM_HIGH", "35");
  docuforge::ReportManagerFactory::Install([] { return std::make_shared<NoPages>(); });
  auto bench = platform::db::Connection::open(mainPath);
  double now = kFirstDay;
  platform::Clock::setSource([&] { return now; });
  frontdesk::HomeMain::setCycleClock([&] { return now; });
  controlcycle::AnalyserLine line(QFileInfo(mainPath).path());
  controlcycle::CountedEvents statusCount;
  line.newData->Subscribe(&statusCount, instrument::RawMessage);
  for (auto _ : state) {
    frontdesk::HomeMain home;
    // No tube model is built up here: results take temperature status 0.
    if (measured) home.RecoveryModeON(true);
    line.connect(home);
    const auto message = [&](int cycle) {
      now += kCycleDays;
      // Sequences 1 to 16,000 come round again; the samples before are finished by then.
      const int sequence = cycle % 16000 + 1;
      if (measured) {
        // The lab adjusts the test before its adjustment is due (14 days): here every 10,000 cycles.
        if (cycle % kMeasureEvery == 0) adjustAnew(*bench, now);
        controlcycle::pendingControl(*bench, sequence);
      }
      const analysersim::StatusContent content =
          measured ? controlcycle::statusWithResult(sequence, cycle) : analysersim::DemoRun::idleCycle(cycle);
      // The analyser numbers its messages 0 to 255 and starts again at 0.
      line.feed(analysersim::MessageEncoder::statusMessage(cycle % 256, content, *content.temperatures));
    };
    message(0);
    const double heapAtStart = heapInUseKB();
    const double residentAtStart = residentKB();
    state.counters["heap_kb_at_0"] = heapAtStart;
    state.counters["rss_kb_at_0"] = residentAtStart;
    double heapAtFirstMeasure = heapAtStart;
    double residentAtFirstMeasure = residentAtStart;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      message(cycle);
      if (cycle % kMeasureEvery == 0 || cycle == cycles) {
        const std::string at = std::to_string(cycle);
        state.counters["heap_kb_at_" + at] = heapInUseKB();
        state.counters["rss_kb_at_" + at] = residentKB();
        if (cycle == kMeasureEvery) {
          heapAtFirstMeasure = heapInUseKB();
          residentAtFirstMeasure = residentKB();
        }
      }
    }
    const double heapAtEnd = heapInUseKB();
    const double residentAtEnd = residentKB();
    const double later = cycles > kMeasureEvery ? cycles - kMeasureEvery : 0;
    state.counters["heap_bytes_per_cycle"] = 1024.0 * (heapAtEnd - heapAtStart) / cycles;
    state.counters["rss_bytes_per_cycle"] = 1024.0 * (residentAtEnd - residentAtStart) / cycles;
    if (later > 0) {
      state.counters["heap_bytes_per_cycle_after_10000"] = 1024.0 * (heapAtEnd - heapAtFirstMeasure) / later;
      state.counters["rss_bytes_per_cycle_after_10000"] = 1024.0 * (residentAtEnd - residentAtFirstMeasure) / later;
    }
    home.DestroyHomeMain();
  }
  frontdesk::HomeMain::setCycleClock({});
  docuforge::ReportManagerFactory::Install({});
  state.counters["results_finished"] =
      bench->scalar("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20").toDouble();
  state.counters["results_adjustment_overdue"] =
      bench->scalar("SELECT COUNT(*) FROM Results WHERE Res_Status = ?", {static_cast<int>(globals::STATUS_ADJUSTMENT_OVERDUE)})
          .toDouble();
  state.counters["status_messages"] = statusCount.heard;
  state.counters["screen_events"] = line.screenCount.heard;
  state.counters["error_events"] = line.errorCount.heard;
  platform::Clock::reset();
}

// Arguments: the number of status messages; whether each measures a control.
BENCHMARK(HostCyclesHoldNoMemory)->Args({100000, 0})->Args({100000, 1})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace hostmemory
