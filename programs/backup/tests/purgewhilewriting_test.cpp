// A backup run's purge of a large main database while another program writes to it (a host storing what
// its analyser sends): the writer, waiting on the lock no longer than a second, is never refused, and it
// writes between the purge's batches all along.
#include "programs/backup/databasecleanup.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace safekeep;
using safekeep::testing::BackupFixture;

namespace {

const double kNow = platform::OleDate::fromParts(2025, 10, 20, 14, 30, 0);
constexpr int kOldResults = 200000;
constexpr int kOldSamples = 3000;
constexpr int kOldRawData = 50000;
// The purge's first transactions wait until the writer has tried again since the one before.
constexpr int kWatchedBatches = 20;
constexpr int kWriterWaitMs = 1000;

class PurgeWhileWriting : public ::testing::Test, public BackupFixture {
 protected:
  void SetUp() override { platform::Clock::setFixed(kNow); }
};

}  // namespace

TEST_F(PurgeWhileWriting, AWriterWaitingASecondAtMostIsNeverRefusedByABigPurge) {
  // A year's results of finished samples and a month's raw data, all past the retention, made at once.
  const double old = kNow - 100;
  db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum, Sam_TimeCreated) "
                            "SELECT 1, 20, 1, 'OLD' || i, ? FROM n"),
             {kOldSamples, old});
  const int firstSample = db.scalar(QStringLiteral("SELECT MIN(Sam_ID) FROM Samples WHERE Sam_AccessionNum LIKE 'OLD%'")).toInt();
  db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                            "INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_Type, Res_TimeCreated) "
                            "SELECT ? + i % ?, 1, 20, 1, ? FROM n"),
             {kOldResults, firstSample, kOldSamples, old});
  db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO RawData (Data, TimeCreated) SELECT 'old', ? FROM n"),
             {kOldRawData, old});
  // A backup run the evening before recorded where it ended.
  previousCleanUp();
  const int resultsBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt();

  // The writer: a row a transaction, one after the other with a short breath between them (a host stores
  // what its analyser sends as it comes), each waiting on the lock a second at most.
  std::atomic<bool> purged{false};
  std::mutex mutex;
  std::condition_variable moved;
  int written = 0;
  int refused = 0;
  QString refusal;
  std::thread writer([&] {
    const auto connection = platform::db::Connection::open(mainPath(), platform::db::Connection::OpenMode::ExistingFile,
                                                           kWriterWaitMs);
    while (!purged) {
      bool stored = true;
      try {
        connection->runAtomically([&] {
          connection->Execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES ('new', ?)"), {kNow});
        });
      } catch (const platform::Error& error) {
        stored = false;
        std::lock_guard lock(mutex);
        refusal = error.description();
      }
      {
        std::lock_guard lock(mutex);
        (stored ? written : refused) += 1;
      }
      moved.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // Before each of the purge's first transactions the writer has tried again since the one before: it
  // writes while the purge is under way, whatever the purge holds then.
  int batches = 0;
  const auto main = platform::db::Connection::open(mainPath());
  DatabaseCleanup cleanup(*main, errorsPath(), {10, 10, 10, 10}, [&] {
    std::unique_lock lock(mutex);
    if (++batches > kWatchedBatches) return;
    const int tried = written + refused;
    moved.wait(lock, [&] { return written + refused > tried; });
  });
  QString failure;
  try {
    cleanup.CleanUpVarenluxDB();
  } catch (const platform::Error& error) {
    failure = error.description() + QStringLiteral(" [") + error.source() + QLatin1Char(']');
  }
  purged = true;
  writer.join();
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

  EXPECT_EQ(refused, 0) << refusal.toStdString();
  EXPECT_GE(written, kWatchedBatches);
  EXPECT_GT(batches, kWatchedBatches);  // the purge went in many short transactions
  EXPECT_EQ(cleanup.purged().patientResults, kOldResults);
  EXPECT_EQ(cleanup.purged().rawData, kOldRawData);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), resultsBefore - kOldResults);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum LIKE 'OLD%'")).toInt(), 0);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RawData WHERE Data = 'new'")).toInt(), written);
}
