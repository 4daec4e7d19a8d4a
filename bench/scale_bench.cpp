// What is asked of a month or a day costs the same whatever is stored: the same window (a day's export
// of 10,002 results, the QC graph's 29 days with 993 points of the level, the batch print's selection of
// the day's 3,334 patient samples, the export's test list) on data folders grown to 10,000, 1,000,000 and
// 10,000,000 stored results (bench/growndata.h), the argument. And the event log viewer on a day of
// 10,000, 1,000,000 and 10,000,000 events (the event log holds twice that), in time order and by number:
// View (the load of the day's keys and the first 20 rows) and the first and last page of the loaded
// day, with the peak resident memory of the process. And the event list window on such a day: its
// View (the keys it holds once loaded) and its Print of the whole day to a PDF file, each with the
// peak resident memory while it ran (the peak is reset before it) and what stays resident after it.
// Their load and print run on workers while the window's thread sleeps until they end (vlbench::waitUntil):
// their CPU is the whole process's, every thread of it.
//
// The folders are grown once: under VL_SCALE_DATA (a subfolder per size, kept for the next run; 10M needs
// it and about 4 GB; the event logs are files events-N.db beside them, 10M events about 1.6 GB), else in a
// temporary folder for 10k and 1M (10M is skipped).
#include <benchmark/benchmark.h>

#include "bench/eventwait.h"
#include "bench/growndata.h"
#include "database/factory.h"
#include "database/iwlsupportarchive.h"
#include "database/datamembers.h"
#include "logs/batchadjustmentids.h"
#include "logs/batchdawrapper.h"
#include "logs/batchsampleids.h"
#include "logs/batchselection.h"
#include "logs/events.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/reporting/printerchoice.h"
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/graphselection.h"
#include "programs/export/exportrowgatherer.h"
#include "programs/logviewer/frmeventlogexe.h"
#include "schema/databasecreator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

using benchsupport::GrownData;

QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// The folder of a size, grown when it is not yet; empty when it cannot be had.
QString folderOf(int64_t stored) {
  static std::map<int64_t, QString> grown;
  if (const auto found = grown.find(stored); found != grown.end()) return found->second;
  const QString root = qEnvironmentVariable("VL_SCALE_DATA");
  if (root.isEmpty() && stored > 1000000) return {};
  const QString folder = (root.isEmpty() ? scratch().path() : root) + QStringLiteral("/results-%1").arg(stored);
  if (!GrownData::grow(folder, stored)) return {};
  grown[stored] = folder;
  return folder;
}

// Points the settings at the folder's databases, the event log at `errors` when one is given.
void use(const QString& folder, const QString& errors = QString()) {
  qputenv(platform::SettingsStore::kLocationVariable, scratch().filePath(QStringLiteral("settings.ini")).toUtf8());
  const QString paths = QStringLiteral("PATHS");
  platform::SettingsStore::setValue(paths, QStringLiteral("PATH_TO_MAINDB"), GrownData::mainPath(folder));
  platform::SettingsStore::setValue(paths, QStringLiteral("PATH_TO_ERRORSDB"),
                                    errors.isEmpty() ? GrownData::errorsPath(folder) : errors);
  platform::SettingsStore::setValue(paths, QStringLiteral("PATH_TO_LANGDB"), GrownData::languagesPath(folder));
}

// The event log of a day of `events` events (and as many the day before), made when it is not there
// yet; empty when it cannot be had (10M events without VL_SCALE_DATA).
QString eventLogOf(int64_t events) {
  const QString root = qEnvironmentVariable("VL_SCALE_DATA");
  if (root.isEmpty() && events > 1000000) return {};
  const QString path = (root.isEmpty() ? scratch().path() : root) + QStringLiteral("/events-%1.db").arg(events);
  if (!QFile::exists(path)) {
    schema::DatabasePaths paths;
    paths.errors = path;
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).createMissing(paths);
  }
  return path;
}

bool prepared(benchmark::State& state) {
  const QString folder = folderOf(state.range(0));
  if (folder.isEmpty()) {
    state.SkipWithError("no grown folder of this size (set VL_SCALE_DATA to grow one)");
    return false;
  }
  use(folder);
  return true;
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

void BM_DayExportAtSize(benchmark::State& state) {
  if (!prepared(state)) return;
  outfeed::ExportSelection selection;
  selection.dtStartDate = GrownData::lastDay();
  selection.dtEndDate = GrownData::lastDay() + 86399.0 / 86400.0;
  selection.nDataType = 1;
  int rows = 0;
  for (auto _ : state) {
    outfeed::ExportRowGatherer gatherer;
    outfeed::ExportList list;
    gatherer.GetSampleRecords(selection, list);
    list.Sort(outfeed::SortColumnFor(selection.nSortBy));
    rows = list.Count();
  }
  if (rows != GrownData::kDaySamples * GrownData::kResultsPerPatient) state.SkipWithError("not the day's rows");
  state.counters["rows"] = rows;
}
BENCHMARK(BM_DayExportAtSize)->Apply(sizes);

void BM_QCGraphLoadAtSize(benchmark::State& state) {
  if (!prepared(state)) return;
  trendscope::GraphDataFactory factory;
  auto selection = factory.GraphSelection();
  selection->setLevelID(1);
  selection->setStartDate(platform::OleDate::toDate(GrownData::firstWindowDay()).toString(QStringLiteral("MM/dd/yyyy")));
  selection->setEndDate(platform::OleDate::toDate(GrownData::lastDay()).toString(QStringLiteral("MM/dd/yyyy")));
  size_t points = 0;
  for (auto _ : state) {
    // A new data object each time: one object keeps what it read until the data change.
    auto graph = factory.GraphData();
    points = graph->GridPoints().size();
  }
  if (points != GrownData::kWindowPoints) state.SkipWithError("not the window's points");
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_QCGraphLoadAtSize)->Apply(sizes);

void BM_BatchPrintSelectionAtSize(benchmark::State& state) {
  if (!prepared(state)) return;
  size_t found = 0;
  for (auto _ : state) {
    // As a print starts: its own wrapper, so that no rows of an earlier fetch are kept.
    bulkfeeder::BatchDAWrapper wrapper;
    wrapper.CreateDataMember(strongbox::BATCH_ADJ_RESULTS, QStringLiteral("AdjustmentHistories.AdjHist_ID = 0"));
    wrapper.CreateDataMember(strongbox::BATCH_NONADJ_RESULTS, QStringLiteral("Samples.Sam_ID = 0"));
    bulkfeeder::BatchSampleIDs samples;
    bulkfeeder::BatchAdjustmentIDs adjustments;
    samples.Init(wrapper.Strongbox());
    adjustments.Init(wrapper.Strongbox());
    const auto selection = bulkfeeder::BatchSelection::forType(1, GrownData::lastDay(), GrownData::lastDay() + 86399.0 / 86400.0);
    found = selection.ids(wrapper, samples, adjustments, 1000000).size();
    samples.DestroyBindingCollection();
    adjustments.DestroyBindingCollection();
  }
  if (found != GrownData::kDaySamples) state.SkipWithError("not the day's samples");
  state.counters["samples"] = static_cast<double>(found);
}
BENCHMARK(BM_BatchPrintSelectionAtSize)->Apply(sizes);

void BM_ExportTestListAtSize(benchmark::State& state) {
  if (!prepared(state)) return;
  size_t tests = 0;
  for (auto _ : state) tests = strongbox::Factory().CreateWLSupportArchive()->TestCodesResulted().Count();
  if (tests != 3) state.SkipWithError("not the three tests with results");
  state.counters["tests"] = static_cast<double>(tests);
}
BENCHMARK(BM_ExportTestListAtSize)->Apply(sizes);

double peakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A day of events in the event log: numbers and levels mixed, a few detail rows, and a day of other
// events before it.
void logEvents(const QString& errorsPath, int64_t events) {
  auto errors = platform::db::Connection::open(errorsPath);
  if (errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors")).toLongLong() > 0) return;
  const double day = GrownData::lastDay();
  errors->executeScript(QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
                                       "INSERT INTO ZEPErrors (UserID, Source, Number, AdditionalString, SeverityLevel, "
                                       "DateAndTime) SELECT 'lab', 'bench', -2147220992 + 1000 + i % 500, 'event ' || i, "
                                       "CASE i % 10 WHEN 0 THEN 11 WHEN 1 THEN 2 WHEN 2 THEN 3 ELSE 1 END, "
                                       "%2 - 1 + (i % %1) * (2.0 / %1) FROM n; COMMIT;")
                            .arg(events)
                            .arg(day, 0, 'f', 1));
}

// The day's events, loaded as the list loads them at View, in time order or by number; empty (and
// the benchmark skipped) when no event log of the size can be had.
struct DayOfEvents {
  bool ready = false;
  chronicler::Events::Selection day;
};
DayOfEvents dayOfEvents(benchmark::State& state, bool byNumber) {
  const int64_t events = state.range(0);
  const QString folder = folderOf(10000);
  const QString errors = eventLogOf(events);
  if (folder.isEmpty() || errors.isEmpty()) {
    state.SkipWithError("no data folder or event log of this size (set VL_SCALE_DATA to make one)");
    return {};
  }
  use(folder, errors);
  // Twice the day's events: half of them the day before.
  logEvents(errors, 2 * events);
  return {true, {GrownData::lastDay(), GrownData::lastDay() + 86399.0 / 86400.0, 0, 0, chronicler::ALL_EVENTS, false, byNumber}};
}

void memoryCounters(benchmark::State& state, double before) {
  state.counters["peak_rss_mb"] = peakResidentMB();
  state.counters["peak_rss_before_mb"] = before;
}

// View: the load of the day's keys and the first page (range(1): 1 by number, 0 by time).
void BM_EventLogFirstPageOfADay(benchmark::State& state) {
  const DayOfEvents selection = dayOfEvents(state, state.range(1) != 0);
  if (!selection.ready) return;
  const double before = peakResidentMB();
  chronicler::Events reader;
  int64_t count = 0;
  int rows = 0;
  for (auto _ : state) {
    const chronicler::EventCollection collection =
        chronicler::Events::LoadCollection(chronicler::Events::errorsPath(), selection.day);
    count = collection.size();
    rows = static_cast<int>(reader.GetRows(collection, 0, 20).size());
  }
  state.counters["events_of_the_day"] = static_cast<double>(count);
  state.counters["rows"] = rows;
  memoryCounters(state, before);
}

// A page of the loaded day: range(1) 1 by number, 0 by time; range(2) 1 the last page, 0 the first.
void BM_EventLogAnyPageOfADay(benchmark::State& state) {
  const DayOfEvents selection = dayOfEvents(state, state.range(1) != 0);
  if (!selection.ready) return;
  const double before = peakResidentMB();
  chronicler::Events reader;
  const chronicler::EventCollection collection =
      chronicler::Events::LoadCollection(chronicler::Events::errorsPath(), selection.day);
  const int64_t first = state.range(2) != 0 ? (collection.size() - 1) / 20 * 20 : 0;
  int rows = 0;
  for (auto _ : state) rows = static_cast<int>(reader.GetRows(collection, first, 20).size());
  if (rows == 0) state.SkipWithError("no rows on the page");
  state.counters["events_of_the_day"] = static_cast<double>(collection.size());
  state.counters["rows"] = rows;
  memoryCounters(state, before);
}

void daysInBothOrders(benchmark::internal::Benchmark* b) {
  for (const int64_t events : {10000, 1000000, 10000000})
    for (const int64_t byNumber : {0, 1}) b->Args({events, byNumber});
  b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
void pagesInBothOrders(benchmark::internal::Benchmark* b) {
  for (const int64_t events : {10000, 1000000, 10000000})
    for (const int64_t byNumber : {0, 1})
      for (const int64_t last : {0, 1}) b->Args({events, byNumber, last});
  b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}
BENCHMARK(BM_EventLogFirstPageOfADay)->Apply(daysInBothOrders);
BENCHMARK(BM_EventLogAnyPageOfADay)->Apply(pagesInBothOrders);

// Resident memory now and at its peak (MB), from the process's status.
double statusMB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}
double residentMB() { return statusMB("VmRSS:"); }
double peakSinceResetMB() { return statusMB("VmHWM:"); }
// Starts the peak anew at what is resident now.
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// The event list window needs a widget application; benchmarks that made a plain GUI application
// before leave it none.
bool widgetApplication(benchmark::State& state) {
  if (!QCoreApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vl_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  state.SkipWithError("run the event list window's benchmarks on their own (--benchmark_filter=EventList)");
  return false;
}

// The window's View of a day: range(1) 1 by number, 0 by time.
void BM_EventListViewOfADay(benchmark::State& state) {
  const DayOfEvents selection = dayOfEvents(state, state.range(1) != 0);
  if (!selection.ready || !widgetApplication(state)) return;
  chronicler::Events reader;
  double viewPeak = 0, heldAfter = 0, before = 0, peak = 0;
  int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before = residentMB();
    resetPeak();
    state.ResumeTiming();
    logscope::frmEventLogExe list(reader);
    const chronicler::Events::Selection& day = selection.day;
    list.LoadData(day.dtStartDate, day.dtEndDate, 0, 0, day.enSeverityLevel, day.bDetail, day.bSortByEventNum);
    vlbench::waitUntil([&] { return !list.loading(); });
    state.PauseTiming();
    peak = std::max(peak, peakSinceResetMB());
    viewPeak = std::max(viewPeak, peakSinceResetMB() - before);
    heldAfter = std::max(heldAfter, residentMB() - before);
    pages = list.pageCount();
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["view_peak_mb"] = peak;
  state.counters["view_peak_over_before_mb"] = viewPeak;
  state.counters["held_after_view_mb"] = heldAfter;
  state.counters["resident_before_mb"] = before;
}

// The window's Print of the whole loaded day to a PDF file (the list loaded beforehand, outside the
// timing and the peak).
void BM_EventListPrintOfADay(benchmark::State& state) {
  const DayOfEvents selection = dayOfEvents(state, false);
  if (!selection.ready || !widgetApplication(state)) return;
  QTemporaryDir printouts;
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_REPORTS"), QStringLiteral(VL_REPORT_LAYOUTS "/"));
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QString::fromLatin1(reporting::PrinterChoice::kFolderKey), printouts.path());
  chronicler::Events reader;
  logscope::frmEventLogExe list(reader);
  const chronicler::Events::Selection& day = selection.day;
  QStringList failures;
  QObject::connect(&list, &logscope::frmEventLogExe::fatalError, &list, [&](const QString& text) { failures << text; });
  list.LoadData(day.dtStartDate, day.dtEndDate, 0, 0, day.enSeverityLevel, day.bDetail, day.bSortByEventNum);
  vlbench::waitUntil([&] { return !list.loading(); });
  double printPeak = 0, before = 0, after = 0, pdfMB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const QString& file : QDir(printouts.path()).entryList({QStringLiteral("*.pdf")})) QFile::remove(printouts.filePath(file));
    before = residentMB();
    resetPeak();
    state.ResumeTiming();
    list.SScmdPrint_Click();
    vlbench::waitUntil([&] { return !list.printing(); });
    state.PauseTiming();
    printPeak = std::max(printPeak, peakSinceResetMB());
    after = residentMB();
    const QStringList files = QDir(printouts.path()).entryList({QStringLiteral("*.pdf")});
    pdfMB = files.isEmpty() ? 0 : static_cast<double>(QFileInfo(printouts.filePath(files[0])).size()) / (1 << 20);
    state.ResumeTiming();
  }
  if (!failures.isEmpty()) state.SkipWithError(failures.join(QLatin1Char(' ')).toStdString().c_str());
  state.counters["list_pages"] = list.pageCount();
  state.counters["print_peak_mb"] = printPeak;
  state.counters["print_peak_over_before_mb"] = printPeak - before;
  state.counters["resident_before_mb"] = before;
  state.counters["resident_after_mb"] = after;
  state.counters["pdf_mb"] = pdfMB;
}

void daysOnce(benchmark::internal::Benchmark* b) {
  for (const int64_t events : {10000, 1000000, 10000000}) b->Args({events, 0});
  b->Args({1000000, 1})->Args({10000000, 1});
  b->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
}
BENCHMARK(BM_EventListViewOfADay)->Apply(daysOnce);
BENCHMARK(BM_EventListPrintOfADay)
    ->Arg(10000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

}  // namespace
