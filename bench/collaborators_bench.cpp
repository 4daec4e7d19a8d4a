// The patient worklist on a database holding 100,000 patient samples, 500 of them unfinished: listing
// the worklist, searching it by last name and saving an edit of every row, each beside the same row work
// done with plain sqlite3 statements on the same file. Every iteration runs both; the counters give the
// time of each and their ratio (worklist / plain).
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/patwlcollab.h"
#include "database/maindatabase.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "schema/databasecreator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 100000;
constexpr int kUnfinished = 500;       // the worklist: every 200th sample
constexpr int kSmithEvery = 10;        // of those, every 10th is a Smith: 50 rows
const char* const kSearchName = "Smith";

class WorklistBenchDatabase {
 public:
  static WorklistBenchDatabase& instance() {
    static WorklistBenchDatabase database;
    database.use();
    return database;
  }
  QString path() const { return m_dir.filePath("main.db"); }
  // Other benchmarks of the run point the settings elsewhere; each of ours points them back first.
  void use() const {
    qputenv(platform::SettingsStore::kLocationVariable, m_dir.filePath("settings.ini").toUtf8());
    platform::SettingsStore::setValue(strongbox::MainDatabase::kSection, strongbox::MainDatabase::kPathKey, path());
  }

 private:
  WorklistBenchDatabase() {
    platform::Clock::setFixed(45950.25);
    schema::DatabaseCreator(schema::DatabaseCreator::Catalogue::Demo).create(schema::DatabaseKind::Main, path());
    auto c = platform::db::Connection::open(path());
    c->BeginTrans();
    int unfinished = 0;
    for (int s = 1; s <= kSamples; ++s) {
      const bool open = s % (kSamples / kUnfinished) == 0;
      const bool smith = open ? ++unfinished % kSmithEvery == 0 : s % kSmithEvery == 0;
      c->Execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (?, 1, ?, ?, ?)",
                 {s, open ? (s % 2 ? 3 : 0) : 20, s % 999 + 1, QStringLiteral("ACC%1").arg(s)});
      c->Execute("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName) VALUES (?, ?, ?)",
                 {s, smith ? QString::fromLatin1(kSearchName) : QStringLiteral("Name%1").arg(s % 977), QStringLiteral("F%1").arg(s)});
    }
    c->CommitTrans();
  }
  QTemporaryDir m_dir;
};

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the worklist's work and the plain work once per iteration and reports both and their ratio.
void sideBySide(benchmark::State& state, const std::function<int()>& worklistWork, const std::function<int()>& plainWork) {
  double worklistSeconds = 0.0;
  double plainSeconds = 0.0;
  int worklistRows = 0;
  int plainRows = 0;
  for (auto _ : state) {
    plainSeconds += secondsOf([&] { plainRows = plainWork(); });
    worklistSeconds += secondsOf([&] { worklistRows = worklistWork(); });
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["worklist_ms"] = worklistSeconds * 1000.0 / iterations;
  state.counters["sqlite3_ms"] = plainSeconds * 1000.0 / iterations;
  state.counters["ratio"] = plainSeconds > 0.0 ? worklistSeconds / plainSeconds : 0.0;
  state.counters["rows"] = worklistRows;
  if (worklistRows != plainRows) state.SkipWithError("the worklist and the plain statements saw different rows");
}

// The columns the worklist's properties show, read the way the plain side reads them.
const char* const kJoin =
    "SELECT PatientSamples.*, Samples.* FROM PatientSamples, Samples WHERE PatientSamples.PS_SamplesID = Samples.Sam_ID";

int walkPlain(sqlite3_stmt* statement) {
  int rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement); ++column) benchmark::DoNotOptimize(sqlite3_column_value(statement, column));
    benchmark::DoNotOptimize(sqlite3_column_text(statement, 2));
    benchmark::DoNotOptimize(sqlite3_column_text(statement, 18));
    ++rows;
  }
  sqlite3_reset(statement);
  return rows;
}

int walkWorklist(collaborators::PatWLCollab& worklist) {
  int rows = 0;
  for (bool onRow = worklist.MoveFirst(); onRow; onRow = worklist.MoveNext()) {
    benchmark::DoNotOptimize(worklist.LastName());
    benchmark::DoNotOptimize(worklist.AccNum());
    ++rows;
  }
  return rows;
}

// The plain side keeps one connection and its prepared statements for the whole benchmark (the least
// work the rows need), while every fetch of the worklist opens a new connection by design.
struct PlainConnection {
  PlainConnection() {
    sqlite3_open_v2(WorklistBenchDatabase::instance().path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
  }
  ~PlainConnection() {
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    statements.push_back(statement);
    return statement;
  }
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> statements;
};

void ListWorklist(benchmark::State& state) {
  WorklistBenchDatabase::instance();
  auto worklist = collaborators::CollaboratorFactory().PatWLCollab();
  PlainConnection plain;
  sqlite3_stmt* statement = plain.prepare((std::string(kJoin) + " AND (Sam_Status < 20)").c_str());
  sideBySide(
      state,
      [&] {
        worklist->Fetch("");
        return walkWorklist(*worklist);
      },
      [&] { return walkPlain(statement); });
  worklist->PrepForDestroy();
}

void SearchWorklist(benchmark::State& state) {
  WorklistBenchDatabase::instance();
  auto worklist = collaborators::CollaboratorFactory().PatWLCollab();
  PlainConnection plain;
  sqlite3_stmt* statement = plain.prepare((std::string(kJoin) + " AND (Sam_Status < 20) AND (PS_LName = ?1)").c_str());
  sideBySide(
      state,
      [&] {
        worklist->FetchBySearch(0, QString(), QString::fromLatin1(kSearchName));
        return walkWorklist(*worklist);
      },
      [&] {
        sqlite3_bind_text(statement, 1, kSearchName, -1, SQLITE_STATIC);
        return walkPlain(statement);
      });
  worklist->PrepForDestroy();
}

// Each row's edit is saved on its own, as the screen saves a row when the user leaves it.
void SaveWorklist(benchmark::State& state) {
  WorklistBenchDatabase::instance();
  auto worklist = collaborators::CollaboratorFactory().PatWLCollab();
  PlainConnection plain;
  sqlite3_stmt* rowsOf = plain.prepare("SELECT PS_ID, PS_Comments FROM PatientSamples, Samples WHERE PS_SamplesID = Sam_ID "
                                       "AND (Sam_Status < 20)");
  sqlite3_stmt* write = plain.prepare("UPDATE PatientSamples SET PS_Comments = ?1 WHERE PS_ID = ?2");
  int round = 0;
  sideBySide(
      state,
      [&] {
        ++round;
        const QString comment = QStringLiteral("worklist %1").arg(round);
        int rows = 0;
        for (bool onRow = worklist->MoveFirst(); onRow; onRow = worklist->MoveNext()) {
          worklist->setComments(comment);
          worklist->Update();
          ++rows;
        }
        return rows;
      },
      [&] {
        const std::string comment = "plain " + std::to_string(round);
        std::vector<sqlite3_int64> keys;
        while (sqlite3_step(rowsOf) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(rowsOf, 0));
        sqlite3_reset(rowsOf);
        for (sqlite3_int64 key : keys) {
          sqlite3_bind_text(write, 1, comment.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int64(write, 2, key);
          sqlite3_step(write);
          sqlite3_reset(write);
        }
        return static_cast<int>(keys.size());
      });
  worklist->PrepForDestroy();
}

BENCHMARK(ListWorklist)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchWorklist)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveWorklist)->Unit(benchmark::kMillisecond);

}  // namespace
