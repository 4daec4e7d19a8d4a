// The backup runs' record: written and read again as it was; an earlier build's record (a key per
// table, no moment) read as one run at the file's time; the oldest runs let go past kRunsKept.
#include "programs/backup/purgehistory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using safekeep::PurgeHistory;

TEST(PurgeHistory, ARecordIsReadAsItWasWritten) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("main.purge"));
  {
    PurgeHistory history(path);
    history.record(46000.75, {{QStringLiteral("Results"), {12, 46000.5}}, {QStringLiteral("ZEPErrors"), {3, std::nullopt}}}, false);
    history.record(46001.8333333333, {{QStringLiteral("Results"), {20, 46001.123456789}}}, true);
  }
  const PurgeHistory read(path);
  ASSERT_EQ(read.runs().size(), 2u);
  EXPECT_DOUBLE_EQ(read.runs()[0].moment, 46000.75);
  EXPECT_TRUE(read.runs()[0].confirmed);  // a let-go confirms every step before it
  EXPECT_EQ(read.runs()[0].marks.at(QStringLiteral("Results")).key, 12);
  EXPECT_EQ(read.runs()[0].marks.at(QStringLiteral("Results")).stamp, 46000.5);
  EXPECT_FALSE(read.runs()[0].marks.at(QStringLiteral("ZEPErrors")).stamp.has_value());
  EXPECT_EQ(read.runs()[1].marks.at(QStringLiteral("Results")).stamp, 46001.123456789);
  EXPECT_DOUBLE_EQ(read.runs()[1].moment, 46001.8333333333);
}

TEST(PurgeHistory, AnEarlierBuildsRecordIsOneRunAtTheFilesTime) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("main.purge"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Results=120\nRawData=40\nZEPErrors=7\nHeldRuns=2\n");
  file.close();
  const QDateTime written(QDate(2025, 10, 19), QTime(20, 0));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
  file.close();
  const PurgeHistory read(path);
  ASSERT_EQ(read.runs().size(), 1u);
  EXPECT_EQ(read.runs()[0].marks.size(), 3u);
  EXPECT_EQ(read.runs()[0].marks.at(QStringLiteral("RawData")).key, 40);
  EXPECT_EQ(read.runs()[0].moment, 45949 + 20.0 / 24);  // 2025-10-19 20:00
  // The next evening: the rows made before it go by their stamps.
  const PurgeHistory::Allowance next = read.allowance(QStringLiteral("RawData"), 1, 45950 + 20.0 / 24, 45950 - 7, 55);
  EXPECT_TRUE(next.beforeFirstRun);
  EXPECT_EQ(next.stampedKey, 40);
}

TEST(PurgeHistory, TheOldestRunsGoPastTheRunsKept) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("main.purge"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (int run = 0; run < PurgeHistory::kRunsKept; ++run) file.write(QStringLiteral("run %1 doubted Results=%2\n").arg(46000 + run).arg(run).toUtf8());
  file.close();
  PurgeHistory history(path);
  ASSERT_EQ(int(history.runs().size()), PurgeHistory::kRunsKept);
  for (int run = PurgeHistory::kRunsKept; run < PurgeHistory::kRunsKept + 3; ++run)
    history.record(46000 + run, {{QStringLiteral("Results"), {run, std::nullopt}}}, false);
  const PurgeHistory read(path);
  ASSERT_EQ(int(read.runs().size()), PurgeHistory::kRunsKept);
  EXPECT_EQ(read.runs().front().moment, 46003);
}
