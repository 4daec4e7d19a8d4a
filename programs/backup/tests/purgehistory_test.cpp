// The backup runs' record: written and read again as it was; an earlier build's record (a key per
// table, no moment) read as one run at the file's time; the oldest runs let go past kRunsKept.
#include "programs/backup/purgehistory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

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
  EXPECT_FALSE(read.runs()[0].confirmed);  // a let-go is its own run's, never one before it
  EXPECT_TRUE(read.runs()[1].confirmed);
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

namespace {

// A lab's runs, one an evening (20:00) of day `day` at its clock `ahead` days off, each finding the
// day's rows (10 keys a day) stamped by that clock at 10:00.
struct RunAt {
  int day;
  double ahead;
};
constexpr double kMonday = 46083;  // 2026-03-02

PurgeHistory recordOf(const QString& path, const std::vector<RunAt>& runs) {
  PurgeHistory history(path);
  for (const RunAt& run : runs)
    history.record(kMonday + run.day + 20.0 / 24 + run.ahead,
                   {{QStringLiteral("RawData"), {10 * (run.day + 1), kMonday + run.day + 10.0 / 24 + run.ahead}}}, false);
  return history;
}

struct StoryCase {
  const char* what;
  std::vector<RunAt> runs;
  int today;  // the evening asked, at the right clock
  int keptDays;
  int slack;  // the days before the calendar's last day to go that the record may keep rows longer
  double ahead = 0;  // the clock's days off on the evening asked
};

}  // namespace

// A clock that went back between two runs owes what it went back: the steps after it count only once
// the clock stands past where it went back from, and the days worked meanwhile count from then on.
TEST(PurgeHistory, AClockBehindCountsOnlyTheTimeThatReallyPassed) {
  const std::vector<RunAt> right = [] {
    std::vector<RunAt> runs;
    for (int day = 0; day < 10; ++day) runs.push_back({day, 0});
    return runs;
  }();
  const auto with = [&](std::vector<RunAt> more) {
    std::vector<RunAt> runs = right;
    runs.insert(runs.end(), more.begin(), more.end());
    return runs;
  };
  const StoryCase cases[] = {
      // The right clock: the evening of day 12 with 3 days kept takes days 0 to 8, as the calendar.
      {"right", with({{10, 0}, {11, 0}}), 12, 3, 0},
      // Day 10 at 3 days behind, then right: the step of 4 days on the clock to the next run was 1.
      {"three days behind, the next evening", with({{10, -3}}), 11, 3, 2},
      {"three days behind, days later", with({{10, -3}, {11, 0}, {12, 0}, {13, 0}}), 14, 3, 2},
      {"three days behind, retention 10", with({{10, -3}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}}), 18, 10, 2},
      // One day behind: the runs' moments do not step back, the rows' stamps do.
      {"one day behind, the next evening", with({{10, -1}}), 11, 3, 2},
      {"one day behind, days later", with({{10, -1}, {11, 0}, {12, 0}, {13, 0}}), 14, 3, 2},
      // A time sync: a few seconds back between two runs holds nothing back.
      {"seconds back", with({{10, -20.0 / 86400}, {11, 0}}), 12, 3, 0},
      // Behind for days, then right: the step ahead that puts the clock right is no time passed. A day
      // behind shows only in its rows' stamps (10 hours back of the 24): the days behind count from there.
      {"one day behind for three days, then right", with({{10, -1}, {11, -1}, {12, -1}, {13, 0}, {14, 0}}), 15, 3, 3},
      {"three days behind for six days, then right",
       with({{10, -3}, {11, -3}, {12, -3}, {13, -3}, {14, -3}, {15, -3}, {16, 0}, {17, 0}, {18, 0}}), 19, 3, 2},
      {"two days behind, one day behind, then right",
       with({{10, -2}, {11, -2}, {12, -2}, {13, -1}, {14, -1}, {15, -1}, {16, 0}, {17, 0}, {18, 0}}), 19, 3, 2},
      // A closure of days 9 to 14 (a step in doubt), day 15 worked 2 days behind, then right.
      {"a closure, then a day two days behind",
       [] {
         std::vector<RunAt> runs;
         for (int day = 0; day < 9; ++day) runs.push_back({day, 0});
         runs.insert(runs.end(), {{15, -2}, {16, 0}, {17, 0}});
         return runs;
       }(),
       18, 3, 8},
      // A day worked 2 days ahead: that evening's step of 3 days waits for a run that confirms it; the
      // next evening, right again, confirms none of it.
      {"two days ahead, that evening", with({{10, 0}, {11, 0}}), 12, 3, 2, 2},
      {"two days ahead, the next evening", with({{10, 0}, {11, 0}, {12, 2}}), 13, 3, 2},
      {"one day ahead, that evening", with({{10, 0}, {11, 0}}), 12, 3, 2, 1},
  };
  for (const StoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    std::vector<RunAt> runs = c.runs;
    const PurgeHistory history = recordOf(folder.filePath(QStringLiteral("main.purge")), runs);
    const double clock = kMonday + c.today + 20.0 / 24 + c.ahead;
    const PurgeHistory::Allowance allowance = history.allowance(QStringLiteral("RawData"), int(runs.size()), clock,
                                                                std::floor(clock) - c.keptDays, 10 * (c.today + 1));
    // The rows of day d (stamped at 10:00 by a right clock) are older than the cut-off from day d + 1.
    const int calendarLastDay = c.today - c.keptDays - 1;
    EXPECT_LE(allowance.key, 10 * (calendarLastDay + 1)) << "purged early";
    EXPECT_GE(allowance.key, 10 * (calendarLastDay + 1 - c.slack)) << "held longer than the days in doubt";
  }
}

// A database put back from a copy: the runs recorded after its state lose their marks of its tables at the
// next run (the numbers they name may be given again), and a run without a table's mark places that
// table's rows by the latest run before it that has one.
TEST(PurgeHistory, TheMarksOfRunsAfterAStatePutBackGo) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("main.purge"));
  const QString events = QStringLiteral("ZEPErrors");
  const QString results = QStringLiteral("Results");
  {
    PurgeHistory history(path);
    for (int day = 0; day < 4; ++day)
      history.record(kMonday + day + 20.0 / 24,
                     {{events, {10 * (day + 1), kMonday + day + 10.0 / 24}}, {results, {10 * (day + 1), kMonday + day + 10.0 / 24}}},
                     false);
    // The event log put back as the run of day 1 left it: two runs of it are taken.
    history.record(kMonday + 4 + 20.0 / 24, {{events, {25, kMonday + 4 + 10.0 / 24}}, {results, {50, kMonday + 4 + 10.0 / 24}}},
                   false, {{events, 2}, {results, 4}});
  }
  const PurgeHistory read(path);
  ASSERT_EQ(read.runs().size(), 5u);
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(read.runs()[size_t(run)].marks.count(events), run == 2 || run == 3 ? 0u : 1u);
    EXPECT_EQ(read.runs()[size_t(run)].marks.count(results), 1u);
  }
  // On the evening of day 5 with 1 day kept the run of day 3 is the latest before the cut-off: of the
  // event log, what was made before the run of day 1 goes by the record, never the numbers 21 to 25 given again.
  const double clock = kMonday + 5 + 20.0 / 24;
  EXPECT_EQ(read.allowance(events, 5, clock, kMonday + 5 - 1, 30).key, 20);
  EXPECT_EQ(read.allowance(results, 5, clock, kMonday + 5 - 1, 60).key, 40);
}
