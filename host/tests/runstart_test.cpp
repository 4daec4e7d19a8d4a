#include "host/datafolder.h"
#include "host/runstart.h"
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "schema/testing/queryplansteps.h"
#include "tools/maindb/mainjobcounts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A prepared data folder (the demo catalogue's databases) whose main database gets samples and results
// of every kind of state before and during a run.
class RunStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qunsetenv(platform::SettingsStore::kLocationVariable);
    platform::Clock::setFixed(platform::OleDate::fromParts(2026, 7, 1, 10, 0, 0));
    data.prepare();
    db = platform::db::Connection::open(data.mainDatabasePath());
  }
  void TearDown() override {
    db.reset();
    qunsetenv(platform::SettingsStore::kLocationVariable);
    platform::Clock::reset();
  }

  int64_t sample(int status) {
    db->Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status) VALUES (1, ?)"), {status});
    return db->scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples")).toLongLong();
  }
  int64_t result(int64_t sampleId, int status) {
    db->Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_Status) VALUES (?, ?)"),
                {static_cast<qlonglong>(sampleId), status});
    return db->scalar(QStringLiteral("SELECT MAX(Res_ID) FROM Results")).toLongLong();
  }
  void setStatus(const char* table, int64_t id, int status) {
    const QString t = QString::fromLatin1(table);
    const QString prefix = t == QLatin1String("Samples") ? QStringLiteral("Sam") : QStringLiteral("Res");
    db->Execute(QStringLiteral("UPDATE %1 SET %2_Status = ? WHERE %2_ID = ?").arg(t, prefix),
                {status, static_cast<qlonglong>(id)});
  }

  QTemporaryDir dir;
  host::DataFolder data{dir.filePath("data")};
  std::shared_ptr<platform::db::Connection> db;
};

// Counts only what the run finished: rows open at its start or made during it that are finished at its
// end. Rows finished before the start count never, even when the run deleted or changed them; rows
// still open at the end count not.
TEST_F(RunStartTest, CountsWhatTheRunFinished) {
  const int64_t finishedBefore = sample(20);
  const int64_t deletedLater = result(finishedBefore, 20);
  const int64_t inErrorBefore = result(finishedBefore, 31);
  const int64_t inProcess = sample(1);
  const int64_t openResult = result(inProcess, 1);
  const int64_t pendingResult = result(inProcess, 0);
  result(sample(0), 0);  // open before and after

  const host::RunStart start = host::RunStart::of(data.mainDatabasePath());
  ASSERT_TRUE(start.read()) << start.why().toStdString();

  struct Change {
    const char* table;
    int64_t id;
    int status;
  };
  for (const Change& change : {Change{"Results", openResult, 20}, Change{"Results", pendingResult, 42},
                               Change{"Samples", inProcess, 20}, Change{"Results", inErrorBefore, 20}})
    setStatus(change.table, change.id, change.status);
  db->Execute(QStringLiteral("DELETE FROM Results WHERE Res_ID = ?"), {static_cast<qlonglong>(deletedLater)});
  const int64_t madeAndFinished = sample(20);
  result(madeAndFinished, 20);
  result(madeAndFinished, 3);
  result(sample(1), 33);

  const host::RunStart::Finished finished = start.finishedSince(data.mainDatabasePath());
  ASSERT_TRUE(finished.read) << finished.why.toStdString();
  // openResult, pendingResult (an error status is finished too), the new 20 and the new 33.
  EXPECT_EQ(finished.results, 4);
  // inProcess and madeAndFinished; the pending sample and the new one in process are not finished.
  EXPECT_EQ(finished.samples, 2);
}

// What an earlier run loaded and left in process (a stop), and this run finished, is counted with the rest
// and said apart: a sample in process at the start and its results. The run's own worklist waits (status 0).
TEST_F(RunStartTest, CountsWhatAnEarlierRunLeftInProcessApart) {
  const int64_t leftLoaded = sample(5);
  const int64_t leftResult = result(leftLoaded, 1);
  const int64_t waiting = sample(0);
  const host::RunStart start = host::RunStart::of(data.mainDatabasePath());
  ASSERT_TRUE(start.read()) << start.why().toStdString();
  EXPECT_EQ(start.earlierSamples(), std::vector<int64_t>{leftLoaded});
  for (const auto& [table, id] : {std::pair{"Results", leftResult}, std::pair{"Samples", leftLoaded}, std::pair{"Samples", waiting}})
    setStatus(table, id, 20);
  result(waiting, 20);
  const host::RunStart::Finished finished = start.finishedSince(data.mainDatabasePath());
  ASSERT_TRUE(finished.read) << finished.why.toStdString();
  EXPECT_EQ(finished.results, 2);
  EXPECT_EQ(finished.earlierResults, 1);
  EXPECT_EQ(finished.samples, 2);
  EXPECT_EQ(finished.earlierSamples, 1);
}

TEST_F(RunStartTest, ADatabaseThatCannotBeReadIsSaidByName) {
  const QString missing = dir.filePath("nowhere/VARENLUX1000.db");
  const host::RunStart start = host::RunStart::of(missing);
  EXPECT_FALSE(start.read());
  EXPECT_TRUE(start.why().contains(missing)) << start.why().toStdString();
  const host::RunStart::Finished finished = start.finishedSince(missing);
  EXPECT_FALSE(finished.read);
  EXPECT_EQ(finished.why, start.why());
}

// Each read goes by key or status index, never through every row stored (nor every entry of an index).
TEST_F(RunStartTest, EveryReadSearchesByKeyOrIndex) {
  const QStringList queries = host::RunStart::queries();
  ASSERT_EQ(queries.size(), 8);
  for (const QString& query : queries) {
    SCOPED_TRACE(query.toStdString());
    const QStringList steps = schema::testing::queryPlanSteps(*db, query);
    ASSERT_FALSE(steps.isEmpty());
    for (const QString& step : steps) {
      EXPECT_TRUE(step.startsWith(QLatin1String("SEARCH "))) << steps.join("; ").toStdString();
      // A count of the finished rows made since the start walks the key range, not the status index.
      if (query.contains(QLatin1String("COUNT(*)"))) {
        EXPECT_TRUE(step.contains(QLatin1String("INTEGER PRIMARY KEY (rowid>?)"))) << steps.join("; ").toStdString();
      }
    }
  }
}

}  // namespace

// The main job's summary counts the results of its run that went to the LIS as the end message counts:
// from where the run started, through the key, not through every result stored.
TEST_F(RunStartTest, TheMainJobsCountOfThisRunsSentResultsSearchesTheKeyRange) {
  const std::vector<maindb::MainJobCounts::Count>& counts = maindb::MainJobCounts::counts();
  const auto sent = std::find_if(counts.begin(), counts.end(),
                                 [](const maindb::MainJobCounts::Count& count) { return count.key == std::string("SENT_AFTER"); });
  ASSERT_NE(sent, counts.end());
  EXPECT_TRUE(sent->ofThisRun);
  EXPECT_EQ(schema::testing::queryPlanSteps(*db, sent->sql),
            QStringList{QStringLiteral("SEARCH Results USING INTEGER PRIMARY KEY (rowid>?)")});
}
