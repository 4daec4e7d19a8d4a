// The result export to a file: 10,000 results of one day from a database holding 100,000 patient
// samples with a finished result each, gathered through the review collaborators and the result
// formatter, sorted, and written as the export file; beside it a plain sqlite3 and C++ program that
// reads the tests with their normal ranges once and the range in one query (the finished samples of the
// day with their patient rows, newest first, each with its finished results, their test, kit and
// adjustment) and writes the same file: the set-up compares the two
// files byte for byte and the benchmark fails when they differ. Every iteration runs both; the counters
// give each one's milliseconds (CPU time of this thread) and their ratio (export / plain), and of that
// CPU time each one's system time and its minor page faults.
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/db/connection.h"
#include "programs/export/exportfile.h"
#include "programs/export/exportglobals.h"
#include "programs/export/exportrowgatherer.h"
#include "schema/databasecreator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSamples = 100000;
constexpr int kExportedEvery = 10;  // every 10th sample was made on the exported day: 10,000

double dayStart() { return platform::OleDate::fromParts(2026, 3, 14); }

class ExportBenchDatabase {
 public:
  static ExportBenchDatabase& instance() {
    static ExportBenchDatabase database;
    database.use();
    return database;
  }
  QString path() const { return m_dir.filePath("main.db"); }
  QString filePath(const char* name) const { return m_dir.filePath(name); }
  void use() const {
    qputenv(platform::SettingsStore::kLocationVariable, m_dir.filePath("settings.ini").toUtf8());
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_MAINDB"), path());
  }

 private:
  ExportBenchDatabase() {
    platform::Clock::setFixed(dayStart() + 0.9);
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).create(schema::DatabaseKind::Main, path());
    auto c = platform::db::Connection::open(path());
    c->BeginTrans();
    for (int s = 1; s <= kSamples; ++s) {
      // The exported day's samples spread over its hours; the others over the days before it.
      const double created = s % kExportedEvery == 0 ? dayStart() + (s % 86000) / 86400.0 : dayStart() - 1 - s / 1000.0;
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum, Sam_TimeCreated) "
                 "VALUES (?, 1, 20, ?, ?, ?)",
                 {s, s % 99 + 1, QStringLiteral("ACC%1").arg(s), created});
      c->Execute("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName) VALUES (?, ?, ?)",
                 {s, QStringLiteral("Name%1").arg(s % 977), QStringLiteral("F%1").arg(s)});
      c->Execute("INSERT INTO Results (Res_SamplesID, Res_Type, Res_KitsID, Res_Status, Res_CalcAnswer, Res_CorrectedCPS, "
                 "Res_TimeAnalyzed, Res_ReplicateNum, Res_TotalDilution) VALUES (?, 1, 1, 20, ?, ?, ?, 1, 1)",
                 {s, 0.5 + (s % 400) / 10.0, 1000 + s % 5000, created + 0.01});
    }
    c->CommitTrans();
  }
  QTemporaryDir m_dir;
};

// One export as the export window makes it: the window keeps one gatherer (its formatter, connection
// and prepared statements) from its load on for every export, as the plain side keeps its connection.
void exportThroughTheProgram(outfeed::ExportRowGatherer& gatherer, const QString& file) {
  outfeed::ExportList list;
  outfeed::ExportSelection selection;
  selection.dtStartDate = dayStart();
  selection.dtEndDate = dayStart() + 86399.0 / 86400.0;
  selection.nDataType = 1;
  gatherer.GetSampleRecords(selection, list);
  list.Sort(outfeed::SortColumnFor(selection.nSortBy));
  const auto records = outfeed::PopulateCollection(list, false, outfeed::Globals().g_enNumberFormat);
  outfeed::ExportFileWriter::Write(file, records, QStringLiteral("\t"), true);
  if (list.Count() != kSamples / kExportedEvery) std::abort();
}

std::string text(sqlite3_stmt* s, int column) {
  const auto* t = sqlite3_column_text(s, column);
  return t ? reinterpret_cast<const char*>(t) : std::string();
}

// A value written with `digits` significant digits, as the workstation shows numbers: the double's first
// 15 digits, rounded half up on those digits, trailing zeros kept, no exponent.
std::string significant(double value, int digits, char decimalSign) {
  char scientific[40];
  std::snprintf(scientific, sizeof scientific, "%.14e", value);
  const bool negative = scientific[0] == '-';
  const char* p = scientific + (negative ? 1 : 0);
  std::string all(1, p[0]);
  all.append(p + 2, 14);
  const int exponent = std::atoi(std::strchr(p, 'e') + 1);
  digits = std::clamp(digits, 1, 15);
  std::string kept = all.substr(0, static_cast<size_t>(digits));
  int scale = digits - 1 - exponent;
  if (all[static_cast<size_t>(digits)] >= '5') {
    int i = digits - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++kept[static_cast<size_t>(i)];
    } else {
      kept.insert(kept.begin(), '1');
      // 99.95 to three digits is 100.0 with one decimal too many.
      if (scale > 0) {
        kept.pop_back();
        --scale;
      }
    }
  }
  std::string out = negative ? "-" : "";
  const int n = static_cast<int>(kept.size());
  if (scale <= 0) {
    out += kept + std::string(static_cast<size_t>(-scale), '0');
  } else if (scale >= n) {
    out += "0";
    out += decimalSign;
    out += std::string(static_cast<size_t>(scale - n), '0') + kept;
  } else {
    out += kept.substr(0, static_cast<size_t>(n - scale));
    out += decimalSign;
    out += kept.substr(static_cast<size_t>(n - scale));
  }
  return out;
}

// The texts of the flags in the order an export line lists them (the program's text catalogue).
struct FlagTexts {
  std::string tmp, adj, qc, qcne, low, hi, revlow, revhigh, exp, hadj;
  static FlagTexts fromCatalogue() {
    const platform::TextServer texts;
    const auto t = [&](int number) { return texts.GetText(number).toStdString(); };
    return {t(1236), t(1227), t(1235), t(1442), t(1231), t(1229), t(1238), t(1237), t(1248), t(1406)};
  }
};

// What the plain program reads of a test once per export: its number format, ranges and normal range.
struct PlainTest {
  int sigDigits = 0;
  std::string units;
  double factor = 1, assayMin = 0, assayMax = 0, normalLow = 0, normalHigh = 0;
  int formula = 0, calibrationFrequency = 0;
};

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
  return statement;
}

// The export written by a careful plain program for what the benchmark's database holds (finished
// patient results of quantitative tests, point decimals): the tests once and the range in one query,
// each statement prepared once per export and reading only the columns it uses, and the same file.
void exportPlain(sqlite3* db, const std::string& file, const FlagTexts& flagTexts) {
  sqlite3_stmt* tests = prepare(db,
                                "SELECT Tests_ID, Tests_SigDigits, Tests_ReportingUnits, Tests_ReportingFactor, Tests_AssayMin, "
                                "Tests_AssayMax, Tests_Formula, Tests_CalibrationFreq, TR_Low, TR_High FROM Tests, TestRanges "
                                "WHERE Tests_ID = TR_TestsID AND TR_RangeNum = 1");
  sqlite3_stmt* config = prepare(db, "SELECT IC_DecimalFormat FROM VarenluxConfiguration");
  // The range's finished patient samples with their finished results, test, kit and adjustment, in
  // one query: newest sample first (samples made at the same moment by number, as the review lists
  // them), each sample's results in the order they were analysed.
  sqlite3_stmt* results = prepare(db,
                                  "SELECT Sam_CupNum, Sam_AccessionNum, PS_LName, PS_FName, Tests_Name, Res_TotalDilution, "
                                  "Res_CorrectedCPS, Kits_LotNum, Res_TimeAnalyzed, Res_Status, Res_Type, Res_CalcAnswer, "
                                  "Res_TempStatus, Res_InControl, Res_AdjustmentHistoriesID, Kits_ExpDate, Kits_TestsID, "
                                  "AdjHist_CalibrationDate, AdjHist_CalibrationStatus "
                                  "FROM PatientSamples INNER JOIN Samples ON PS_SamplesID = Sam_ID "
                                  "INNER JOIN Results ON Res_SamplesID = Sam_ID "
                                  "INNER JOIN Kits ON Kits_ID = Res_KitsID INNER JOIN Tests ON Tests_ID = Kits_TestsID "
                                  "LEFT JOIN AdjustmentHistories ON AdjHist_ID = Res_AdjustmentHistoriesID "
                                  "WHERE Sam_Status >= 20 AND Sam_TimeCreated >= ?1 AND Sam_TimeCreated <= ?2 "
                                  "AND Res_Status >= 20 ORDER BY Sam_TimeCreated DESC, Sam_ID ASC, Res_TimeAnalyzed ASC");

  std::unordered_map<int, PlainTest> testsById;
  while (sqlite3_step(tests) == SQLITE_ROW) {
    PlainTest& t = testsById[sqlite3_column_int(tests, 0)];
    t.sigDigits = sqlite3_column_int(tests, 1);
    t.units = text(tests, 2);
    t.factor = sqlite3_column_double(tests, 3) == 0 ? 1.0 : sqlite3_column_double(tests, 3);
    t.assayMin = sqlite3_column_double(tests, 4);
    t.assayMax = sqlite3_column_double(tests, 5);
    t.formula = sqlite3_column_int(tests, 6);
    t.calibrationFrequency = sqlite3_column_int(tests, 7);
    t.normalLow = sqlite3_column_double(tests, 8);
    t.normalHigh = sqlite3_column_double(tests, 9);
  }
  if (sqlite3_step(config) != SQLITE_ROW || sqlite3_column_int(config, 0) != 1) std::abort();

  struct Row {
    std::string time, line;
  };
  std::vector<Row> rows;
  sqlite3_bind_double(results, 1, dayStart());
  sqlite3_bind_double(results, 2, dayStart() + 86399.0 / 86400.0);
  const auto seconds = [](double day) { return static_cast<int64_t>(std::llround(day * 86400.0)); };
  while (sqlite3_step(results) == SQLITE_ROW) {
    const std::string last = text(results, 2), first = text(results, 3);
    // "Last, First" with the comma turned into a semicolon for the file.
    const std::string name = last.empty() || first.empty() ? last + first : last + "; " + first;
    const double analysed = sqlite3_column_double(results, 8);
    if (analysed == 0) continue;
    const auto test = testsById.find(sqlite3_column_int(results, 16));
    const int dilution = std::max(1, static_cast<int>(std::lround(sqlite3_column_double(results, 5))));
    // Only what the database holds here: finished patient results with a dose, quantitative tests.
    if (test == testsById.end() || sqlite3_column_int(results, 9) >= 40 || sqlite3_column_int(results, 10) != 1 ||
        (test->second.formula != 1 && test->second.formula != 2 && test->second.formula != 10))
      std::abort();
    const PlainTest& t = test->second;
    const double value = std::strtod(significant(sqlite3_column_double(results, 11), t.sigDigits, '.').c_str(), nullptr);
    if (!(value > -999)) std::abort();
    const double lower = t.assayMin * dilution;
    const bool hasUpper = t.assayMax > t.assayMin;
    const double upper = t.assayMax * dilution;
    std::string prefix;
    double shown = value;
    if (value < lower) {
      prefix = "<";
      shown = lower;
    } else if (hasUpper && value > upper) {
      prefix = ">";
      shown = upper;
    }
    const std::string result = significant(shown * t.factor, t.sigDigits, '.');

    bool adjustmentValid = false, adjustmentAfter = false;
    if (sqlite3_column_type(results, 14) != SQLITE_NULL && sqlite3_column_type(results, 18) != SQLITE_NULL &&
        sqlite3_column_int(results, 18) == 10) {
      const double adjusted = sqlite3_column_double(results, 17);
      adjustmentAfter = adjusted > analysed;
      adjustmentValid = std::floor(analysed) - std::floor(adjusted) <= t.calibrationFrequency;
    }
    // A kit is good to the last second of its expiry day.
    const bool kitExpired = sqlite3_column_type(results, 15) != SQLITE_NULL &&
                            seconds(std::floor(sqlite3_column_double(results, 15))) + 86399 < seconds(analysed);
    const int inControl = sqlite3_column_int(results, 13);
    std::string flags;
    const auto flag = [&](bool set, const std::string& flagText) {
      if (!set) return;
      if (!flags.empty()) flags += ';';
      flags += flagText;
    };
    flag(sqlite3_column_int(results, 12) != 0, flagTexts.tmp);
    flag(!adjustmentValid, flagTexts.adj);
    flag(inControl == 1, flagTexts.qc);
    flag(inControl == 2, flagTexts.qcne);
    const bool normalRange = t.normalHigh > t.normalLow;
    flag(normalRange && value < t.normalLow, flagTexts.low);
    flag(normalRange && value > t.normalHigh, flagTexts.hi);
    flag(prefix == "<", flagTexts.revlow);
    flag(prefix == ">", flagTexts.revhigh);
    flag(kitExpired, flagTexts.exp);
    flag(adjustmentAfter, flagTexts.hadj);

    const time_t when = static_cast<time_t>(seconds(analysed - 25569.0));
    tm parts{};
    gmtime_r(&when, &parts);
    char date[32], clock[32], key[64];
    std::strftime(date, sizeof date, "%Y/%m/%d", &parts);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &parts);
    std::strftime(key, sizeof key, "%Y/%m/%d %H:%M:%S", &parts);
    const int cup = sqlite3_column_int(results, 0);
    std::string line = std::to_string(cup) + '\t' + text(results, 4) + '\t' + text(results, 1) + '\t' + name + '\t' +
                       flags + '\t' + prefix + '\t' + result + '\t' + t.units + '\t' + std::to_string(dilution) + '\t' +
                       std::to_string(sqlite3_column_int(results, 6)) + '\t' +
                       std::to_string(sqlite3_column_int(results, 7)) + '\t' + date + '\t' + clock + "\r\n";
    rows.push_back({key, std::move(line)});
  }
  for (sqlite3_stmt* statement : {tests, config, results}) sqlite3_finalize(statement);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time < b.time; });
  // Written beside the target and renamed over it, as the export does.
  const std::string temporary = file + ".new";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  for (const Row& row : rows) std::fwrite(row.line.data(), 1, row.line.size(), out);
  std::fflush(out);
  fsync(fileno(out));
  std::fclose(out);
  std::rename(temporary.c_str(), file.c_str());
  if (rows.size() != kSamples / kExportedEvery) std::abort();
}

// The first line where two files differ, or nothing when they are the same bytes.
std::optional<std::string> firstDifference(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return "cannot read " + a.toStdString() + " or " + b.toStdString();
  const QList<QByteArray> la = fa.readAll().split('\n'), lb = fb.readAll().split('\n');
  for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const QByteArray x = i < la.size() ? la[i] : QByteArray("(none)"), y = i < lb.size() ? lb[i] : QByteArray("(none)");
    if (x != y) return "line " + std::to_string(i + 1) + ": program [" + x.toStdString() + "] plain [" + y.toStdString() + "]";
  }
  return std::nullopt;
}

// This thread's CPU time of `work` in milliseconds; its system time and minor page faults are added to
// `systemMs` and `faults` (the kernel's share: file writes, and the heap grown and given back).
double threadCpuMs(const std::function<void()>& work, double& systemMs, double& faults) {
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  getrusage(RUSAGE_THREAD, &after);
  systemMs += static_cast<double>(after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e3;
  faults += static_cast<double>(after.ru_minflt - before.ru_minflt);
  return static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
}

void ExportToFileAgainstPlain(benchmark::State& state) {
  ExportBenchDatabase& database = ExportBenchDatabase::instance();
  outfeed::ResetGlobals();
  outfeed::Init_Variables();
  sqlite3* db = nullptr;
  sqlite3_open_v2(database.path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  const QString programFile = database.filePath("ResultData.txt");
  const std::string plainFile = database.filePath("PlainData.txt").toStdString();
  outfeed::ExportRowGatherer gatherer;
  const auto program = [&] { exportThroughTheProgram(gatherer, programFile); };
  const FlagTexts flagTexts = FlagTexts::fromCatalogue();
  const auto plain = [&] { exportPlain(db, plainFile, flagTexts); };
  program();
  plain();
  if (const auto difference = firstDifference(programFile, QString::fromStdString(plainFile))) {
    sqlite3_close(db);
    state.SkipWithError(("the plain side wrote another file: " + *difference).c_str());
    return;
  }
  double programMs = 0, plainMs = 0, programWallMs = 0, plainWallMs = 0;
  double programSystemMs = 0, plainSystemMs = 0, programFaults = 0, plainFaults = 0;
  for (auto _ : state) {
    auto wall = std::chrono::steady_clock::now();
    programMs += threadCpuMs(program, programSystemMs, programFaults);
    programWallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    wall = std::chrono::steady_clock::now();
    plainMs += threadCpuMs(plain, plainSystemMs, plainFaults);
    plainWallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
  }
  sqlite3_close(db);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["export_ms"] = programMs / runs;
  state.counters["plain_ms"] = plainMs / runs;
  state.counters["ratio"] = plainMs > 0 ? programMs / plainMs : 0;
  state.counters["export_system_ms"] = programSystemMs / runs;
  state.counters["plain_system_ms"] = plainSystemMs / runs;
  state.counters["export_page_faults"] = programFaults / runs;
  state.counters["plain_page_faults"] = plainFaults / runs;
  state.counters["wall_ratio"] = plainWallMs > 0 ? programWallMs / plainWallMs : 0;
}

BENCHMARK(ExportToFileAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
