// The result export to a file: 10,000 results of one day from a database holding 100,000 patient
// samples with a finished result each, gathered through the review collaborators and the result
// formatter, sorted, and written as the export file; beside it the same selects (the finished samples of
// the day with their patient rows, newest first; each sample's finished results with their test and
// kit; each result's row with its kit, as the formatter reads it) and the same file written with plain
// sqlite3 and C++. Every iteration runs both; the counters give each one's milliseconds (CPU time of
// this thread) and their ratio (export / plain).
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "programs/export/exportfile.h"
#include "programs/export/exportglobals.h"
#include "programs/export/exportrowgatherer.h"
#include "schema/databasecreator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <string>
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

void exportThroughTheProgram(const QString& file) {
  outfeed::ExportRowGatherer gatherer;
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

void exportPlain(sqlite3* db, const std::string& file) {
  sqlite3_stmt* samples = nullptr;
  sqlite3_stmt* results = nullptr;
  sqlite3_stmt* result = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT Sam_ID, Sam_CupNum, Sam_AccessionNum, PS_LName, PS_FName FROM PatientSamples, Samples "
                     "WHERE PS_SamplesID = Sam_ID AND Sam_Status >= 20 AND Sam_TimeCreated >= ?1 AND Sam_TimeCreated <= ?2 "
                     "ORDER BY Sam_TimeCreated DESC",
                     -1, &samples, nullptr);
  sqlite3_prepare_v2(db,
                     "SELECT Res_ID, Tests_Name, Res_TotalDilution, Res_CorrectedCPS, Kits_LotNum, Res_TimeAnalyzed "
                     "FROM Tests INNER JOIN Kits ON Tests_ID = Kits_TestsID INNER JOIN Results ON Kits_ID = Res_KitsID "
                     "WHERE Res_SamplesID = ?1 AND Res_Status >= 20 ORDER BY Res_TimeAnalyzed ASC",
                     -1, &results, nullptr);
  sqlite3_prepare_v2(db,
                     "SELECT Res_CalcAnswer, Res_Status, Kits_ExpDate, Tests_ReportingUnits FROM Results, Kits, Tests "
                     "WHERE Res_ID = ?1 AND Kits_ID = Res_KitsID AND Tests_ID = Kits_TestsID",
                     -1, &result, nullptr);
  struct Row {
    std::string time, line;
  };
  std::vector<Row> rows;
  sqlite3_bind_double(samples, 1, dayStart());
  sqlite3_bind_double(samples, 2, dayStart() + 86399.0 / 86400.0);
  char buffer[512];
  while (sqlite3_step(samples) == SQLITE_ROW) {
    const int sample = sqlite3_column_int(samples, 0);
    const std::string name = text(samples, 3) + "; " + text(samples, 4);
    sqlite3_bind_int(results, 1, sample);
    while (sqlite3_step(results) == SQLITE_ROW) {
      sqlite3_bind_int(result, 1, sqlite3_column_int(results, 0));
      double answer = 0;
      std::string units;
      if (sqlite3_step(result) == SQLITE_ROW) {
        answer = sqlite3_column_double(result, 0);
        units = text(result, 3);
      }
      sqlite3_reset(result);
      const double analysed = sqlite3_column_double(results, 5);
      const time_t seconds = static_cast<time_t>((analysed - 25569.0) * 86400.0 + 0.5);
      tm when{};
      gmtime_r(&seconds, &when);
      char date[32], clock[32], key[64];
      std::strftime(date, sizeof date, "%Y/%m/%d", &when);
      std::strftime(clock, sizeof clock, "%H:%M:%S", &when);
      std::strftime(key, sizeof key, "%Y/%m/%d %H:%M:%S", &when);
      std::snprintf(buffer, sizeof buffer, "%d\t%s\t%s\t%s\t\t\t%.2f\t%s\t%d\t%d\t%d\t%s\t%s\r\n", sqlite3_column_int(samples, 1),
                    text(results, 1).c_str(), text(samples, 2).c_str(), name.c_str(), answer, units.c_str(),
                    sqlite3_column_int(results, 2), sqlite3_column_int(results, 3), sqlite3_column_int(results, 4), date, clock);
      rows.push_back({key, buffer});
    }
    sqlite3_reset(results);
  }
  sqlite3_reset(samples);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time < b.time; });
  // Written beside the target and renamed over it, as the export does.
  const std::string temporary = file + ".new";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  for (const Row& row : rows) std::fwrite(row.line.data(), 1, row.line.size(), out);
  std::fflush(out);
  fsync(fileno(out));
  std::fclose(out);
  std::rename(temporary.c_str(), file.c_str());
  sqlite3_finalize(samples);
  sqlite3_finalize(results);
  sqlite3_finalize(result);
  if (rows.size() != kSamples / kExportedEvery) std::abort();
}

double threadCpuMs(const std::function<void()>& work) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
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
  const auto program = [&] { exportThroughTheProgram(programFile); };
  const auto plain = [&] { exportPlain(db, plainFile); };
  program();
  plain();
  double programMs = 0, plainMs = 0, programWallMs = 0, plainWallMs = 0;
  for (auto _ : state) {
    auto wall = std::chrono::steady_clock::now();
    programMs += threadCpuMs(program);
    programWallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    wall = std::chrono::steady_clock::now();
    plainMs += threadCpuMs(plain);
    plainWallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
  }
  sqlite3_close(db);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["export_ms"] = programMs / runs;
  state.counters["plain_ms"] = plainMs / runs;
  state.counters["ratio"] = plainMs > 0 ? programMs / plainMs : 0;
  state.counters["wall_ratio"] = plainWallMs > 0 ? programWallMs / plainWallMs : 0;
}

BENCHMARK(ExportToFileAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
