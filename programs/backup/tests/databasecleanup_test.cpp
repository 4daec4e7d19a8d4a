// The purge of a backup run: each retention setting deletes what it names and nothing else, with the
// cut-off at midnight; unfinished adjustments only once they are stale; the rows left without their
// parent, and the inactive kit and control lots nothing uses, each counted for what they are; all of it or
// none; and the same rows under any locale. What was made since the previous backup run, or after rows the
// retention keeps, stays whatever the clock said, and a purge far larger than usual is held back.
#include "programs/backup/databasecleanup.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/switchedlocale.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <clocale>
#include <string>

using namespace safekeep;
using platform::testing::SwitchedLocale;
using safekeep::testing::BackupFixture;

namespace {

// 2025-10-20 14:30; with 10 days kept the cut-off is 2025-10-10 00:00.
const double kNow = platform::OleDate::fromParts(2025, 10, 20, 14, 30, 0);
const double kCutOff = platform::OleDate::fromParts(2025, 10, 10);
const double kMinute = 1.0 / 1440.0;

class Cleanup : public ::testing::Test, public BackupFixture {
 protected:
  void SetUp() override { platform::Clock::setFixed(kNow); }

  // A backup run's clean-up at the clock as it is, recorded for the next run.
  DatabaseCleanup backupRun(RetentionDays days = {10, 10, 10, 10}) {
    main = platform::db::Connection::open(mainPath());
    DatabaseCleanup cleanup(*main, errorsPath(), days);
    cleanup.CleanUpVarenluxDB();
    cleanup.CleanUpErrorLogDB();
    cleanup.recordRun();
    return cleanup;
  }
  // The clean-up of a backup run after one that ran when every row there now had been made.
  PurgedRows run(RetentionDays days = {10, 10, 10, 10}) {
    previousCleanUp();
    return backupRun(days).purged();
  }
  // The rows of the tables whose rows can be left without their parent.
  int childRows() {
    int rows = 0;
    for (const char* table : {"Samples", "VerifierSamples", "AdjustorSamples", "ControlLevelSamples", "LISTests",
                              "PatientSamples", "RatioResults"})
      rows += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    return rows;
  }
  int32_t result(int32_t sampleId, int type, double created, int kit = 1) {
    const int32_t id = db.addResult(sampleId, kit, 20);
    db.execute(QStringLiteral("UPDATE Results SET Res_Type = ?, Res_TimeCreated = ? WHERE Res_ID = ?"), {type, created, id});
    return id;
  }
  QString ids(const char* sql) { return db.scalar(QString::fromLatin1(sql)).toString(); }

  std::shared_ptr<platform::db::Connection> main;
};

}  // namespace

TEST_F(Cleanup, ResultsGoByTheirOwnRetentionWithTheCutOffAtMidnight) {
  const int32_t patient = db.addSample(1, 5, 1, QStringLiteral("P"));  // unfinished: stays with or without results
  const int32_t control = db.addSample(2, 5, 2, QStringLiteral("C"));
  const int32_t oldPatient = result(patient, 1, kCutOff - kMinute);
  const int32_t atMidnight = result(patient, 1, kCutOff);
  const int32_t sameDayLater = result(patient, 1, kCutOff + 10.0 / 24);
  const int32_t oldControl = result(control, 2, kCutOff - 5);
  const int32_t recentControl = result(control, 2, kCutOff - 1);
  Q_UNUSED(oldPatient);
  Q_UNUSED(atMidnight);
  Q_UNUSED(oldControl);
  // Patients keep 10 days, the others 12: the control result of 11 days ago stays.
  run({10, 12, 10, 10});
  EXPECT_EQ(ids("SELECT group_concat(Res_ID) FROM (SELECT Res_ID FROM Results ORDER BY Res_ID)"),
            QStringLiteral("%1,%2").arg(sameDayLater).arg(recentControl));
}

TEST_F(Cleanup, RawDataAndEventLogRowsGoByTheirOwnRetention) {
  // A sample registered now: the retention counts back from today.
  db.addSample(1, 5, 1, QStringLiteral("TODAY"));
  db.execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES ('old', ?), ('midnight', ?), ('new', ?)"),
             {kCutOff - 3, kCutOff, kCutOff + kMinute});
  const auto errors = platform::db::Connection::open(errorsPath());
  errors->Execute(QStringLiteral("INSERT INTO ZEPErrors (Source, DateAndTime) VALUES ('old', ?), ('midnight', ?), ('new', ?)"),
                  {kCutOff - 3 - kMinute, kCutOff - 3, kCutOff});
  run({10, 10, 10, 13});  // the event log keeps 13 days: its cut-off is 3 days before the others'
  EXPECT_EQ(ids("SELECT group_concat(Data) FROM (SELECT Data FROM RawData ORDER BY TimeCreated)"), QStringLiteral("new"));
  // Event-log rows go only when strictly older than the cut-off.
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT group_concat(Source) FROM (SELECT Source FROM ZEPErrors ORDER BY "
                                          "DateAndTime)"))
                .toString(),
            QStringLiteral("midnight,new"));
}

TEST_F(Cleanup, AnUnfinishedAdjustmentIsPurgedOnlyOnceItIsStale) {
  db.execute(QStringLiteral("DELETE FROM AdjustmentHistories"));
  const double stale = kNow - (DatabaseCleanup::kRunningAdjustmentHours + 1) / 24.0;
  const double running = kNow - kMinute;
  const struct {
    int id;
    int status;
    double created;
  } rows[] = {{1, 5, stale}, {2, 0, stale}, {3, 10, stale}, {4, 11, stale}, {5, 1, stale}, {6, 1, running}, {7, 9, running}};
  for (const auto& row : rows)
    db.execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, "
                              "AdjHist_TimeCreated) VALUES (?, 1, ?, ?)"),
               {row.id, row.status, row.created});
  run();
  EXPECT_EQ(ids("SELECT group_concat(AdjHist_ID) FROM (SELECT AdjHist_ID FROM AdjustmentHistories ORDER BY AdjHist_ID)"),
            QStringLiteral("2,3,4,6,7"));
}

TEST_F(Cleanup, RowsLeftWithoutTheirParentFollowAndNoOthers) {
  // A finished patient sample whose only result is purged, with its link rows.
  const int32_t gone = db.addSample(1, 20, 1, QStringLiteral("GONE"));
  const int32_t goneResult = result(gone, 1, kCutOff - 30);
  db.execute(QStringLiteral("INSERT INTO RatioResults (RR_SampleID) VALUES (?)"), {gone});
  db.execute(QStringLiteral("INSERT INTO LISTests (LISTst_ResultsID) VALUES (?), (0), (NULL)"), {goneResult});
  // A finished sample that keeps a recent result, and an unfinished one without results.
  const int32_t kept = db.addSample(1, 20, 2, QStringLiteral("KEPT"));
  result(kept, 1, kNow);
  const int32_t waiting = db.addSample(1, 3, 3, QStringLiteral("WAITING"));
  // Kits: 6 is inactive and has no result; 1 is active. A new inactive control without samples.
  db.execute(QStringLiteral("INSERT INTO Controls (Ctl_ID, Ctl_Name, Ctl_Active) VALUES (9, 'Retired', 0)"));
  const int controlsBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Controls")).toInt();
  const int inactiveUnused = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Controls WHERE Ctl_Active = 0 AND Ctl_ID NOT "
                                                      "IN (SELECT CLS_ControlsID FROM ControlLevelSamples)"))
                                 .toInt();
  ASSERT_GT(inactiveUnused, 0);
  const int childRowsBefore = childRows();
  const PurgedRows purged = run();
  // Counted for what they are: the lots taken out of use apart from the rows left without their parent.
  EXPECT_EQ(purged.unusedKitLots, 1);
  EXPECT_EQ(purged.unusedControlLots, inactiveUnused);
  EXPECT_EQ(purged.orphanRows, childRowsBefore - childRows());
  EXPECT_GT(purged.orphanRows, 0);
  EXPECT_EQ(ids("SELECT group_concat(Sam_ID) FROM (SELECT Sam_ID FROM Samples ORDER BY Sam_ID)"),
            QStringLiteral("%1,%2").arg(kept).arg(waiting));
  EXPECT_EQ(ids("SELECT group_concat(PS_SamplesID) FROM (SELECT PS_SamplesID FROM PatientSamples ORDER BY PS_SamplesID)"),
            QStringLiteral("%1,%2").arg(kept).arg(waiting));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults")).toInt(), 0);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM LISTests")).toInt(), 2);  // the ones without a result id
  EXPECT_EQ(ids("SELECT group_concat(Kits_ID) FROM (SELECT Kits_ID FROM Kits ORDER BY Kits_ID)"),
            QStringLiteral("1,2,3,4,5"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Controls")).toInt(), controlsBefore - inactiveUnused);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Controls WHERE Ctl_Active = -1")).toInt(),
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM Controls")).toInt());
}

TEST_F(Cleanup, AFailureAnywhereLeavesTheMainDatabaseAsItWas) {
  const int32_t gone = db.addSample(1, 20, 1, QStringLiteral("GONE"));
  result(gone, 1, kCutOff - 30);
  result(db.addSample(1, 20, 2, QStringLiteral("KEPT")), 1, kNow);
  db.execute(QStringLiteral("INSERT INTO RatioResults (RR_SampleID) VALUES (?)"), {gone});
  db.execute(QStringLiteral("CREATE TRIGGER KeepRatios BEFORE DELETE ON RatioResults BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  const platform::Error error = platform::testing::expectedError([&] { run(); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::DeleteRecords|Backup::CleanUpVarenluxDB")))
      << error.source().toStdString();
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), 2);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_ID = ?"), {gone}).toInt(), 1);
}

TEST_F(Cleanup, ADayFirstLocaleSelectsTheSameRows) {
  // 3 October and 10 March read the same in either order of day and month.
  const int32_t patient = db.addSample(1, 5, 1, QStringLiteral("P"));
  const double march = platform::OleDate::fromParts(2025, 3, 10);
  const double october = platform::OleDate::fromParts(2025, 10, 3);
  platform::Clock::setFixed(platform::OleDate::fromParts(2025, 10, 13, 9, 0, 0));
  result(patient, 1, march);
  const int32_t keptId = result(patient, 1, october + 1);
  {
    const SwitchedLocale german("de_DE", QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(german.took) << german.missing;
    EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));
    run({10, 10, 10, 10});  // cut-off 3 October
  }
  EXPECT_EQ(ids("SELECT group_concat(Res_ID) FROM Results"), QString::number(keptId));
}

// The retention counts back from the earlier of the clock and the newest moment stored: 9 patient results
// of today and 4 of 100 days ago, 62 days kept. A clock a year ahead purges only the old ones (and is said
// to be far ahead), as does one a day ahead (said nothing of) and one that went back an hour (said to be
// behind); the cut-off is 62 days before the newest moment, or before the clock when that is earlier.
TEST_F(Cleanup, TheRetentionCountsBackFromTheEarlierOfTheClockAndTheNewestMomentStored) {
  const struct {
    const char* clock;
    double offset;  // days from the newest moment stored
    bool behind;
    bool farAhead;
  } cases[] = {{"a year ahead", 365, false, true}, {"a day ahead", 1, false, false}, {"an hour behind", -1.0 / 24, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    db.execute(QStringLiteral("DELETE FROM Results"));
    const int32_t patient = db.addSample(1, 5, 1, QStringLiteral("P"));
    // Every moment stored is older than the newest result of today.
    for (const char* table : {"UPDATE Samples SET Sam_TimeCreated = ?", "UPDATE RawData SET TimeCreated = ?",
                              "UPDATE AdjustmentHistories SET AdjHist_TimeCreated = ?"})
      db.execute(QString::fromLatin1(table), {kNow - 1});
    for (int made = 0; made < 4; ++made) result(patient, 1, kNow - 100);
    // A backup run before today's results.
    platform::Clock::setFixed(kNow - 1);
    backupRun({62, 62, 62, 62});
    for (int made = 0; made < 9; ++made) result(patient, 1, kNow - made * kMinute);
    platform::Clock::setFixed(kNow + c.offset);
    main = platform::db::Connection::open(mainPath());
    DatabaseCleanup cleanup(*main, errorsPath(), {62, 62, 62, 62});
    EXPECT_DOUBLE_EQ(cleanup.newestStored(), kNow);
    EXPECT_EQ(cleanup.clockBehind(), c.behind);
    EXPECT_EQ(cleanup.clockFarAhead(), c.farAhead);
    const double from = std::min(kNow, kNow + c.offset);
    EXPECT_DOUBLE_EQ(cleanup.cutOff(62), platform::OleDate::datePart(from) - 62);
    cleanup.CleanUpVarenluxDB();
    EXPECT_EQ(cleanup.purged().patientResults, 4);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), 9);
  }
}

// A clock set wrong for a while, then right. Each row is stamped by the clock of its moment; the keys
// follow the order of making. 13 patient results, raw data rows and events of today, 62 days kept.
class ClockSetWrong : public Cleanup {
 protected:
  static constexpr RetentionDays kKept{62, 62, 62, 62};
  // A day's work at the clock: patient results of a finished sample, raw data rows, events.
  void work(int results, double clock) {
    platform::Clock::setFixed(clock);
    const int32_t sampleId = db.addSample(1, 20, 1, QStringLiteral("DAY"));
    for (int made = 0; made < results; ++made) {
      result(sampleId, 1, clock);
      db.execute(QStringLiteral("INSERT INTO RawData (Data) VALUES ('day')"));
      errors()->Execute(QStringLiteral("INSERT INTO ZEPErrors (Source) VALUES ('day')"));
    }
  }
  std::shared_ptr<platform::db::Connection> errors() {
    if (!m_errors) m_errors = platform::db::Connection::open(errorsPath());
    return m_errors;
  }
  int rows(const char* table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
  }
  int events() { return errors()->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors")).toInt(); }
  void SetUp() override {
    Cleanup::SetUp();
    db.execute(QStringLiteral("DELETE FROM Results"));
    db.execute(QStringLiteral("DELETE FROM RawData"));
    errors()->Execute(QStringLiteral("DELETE FROM ZEPErrors"));
  }

 private:
  std::shared_ptr<platform::db::Connection> m_errors;
};

struct WrongClock {
  const char* what;
  bool previousRun;        // a backup run (at the right clock) after today's work
  double workClock;        // the clock of one more run of the analyser
  double backupClock;      // the clock of the backup run after it
  double nextBackupClock;  // and of one more backup run (0: none)
};

class ClockSetWrongOnce : public ClockSetWrong, public ::testing::WithParamInterface<WrongClock> {};

INSTANTIATE_TEST_SUITE_P(
    Cleanup, ClockSetWrongOnce,
    ::testing::Values(WrongClock{"a first backup run, all of it a year ahead", false, kNow + 365, kNow + 365, 0},
                      WrongClock{"a year ahead after a backup run", true, kNow + 365, kNow + 365, 0},
                      WrongClock{"400 days behind, then backup runs at the right clock that day and the next", true,
                                 kNow - 400, kNow, kNow + 1}));

TEST_P(ClockSetWrongOnce, RowsMadeSinceThePreviousRunOrAfterRowsKeptStayWhateverTheClockSays) {
  const WrongClock& c = GetParam();
  {
    SCOPED_TRACE(c.what);
    work(13, kNow);
    if (c.previousRun) backupRun(kKept);
    work(1, c.workClock);
    for (const double clock : {c.backupClock, c.nextBackupClock}) {
      if (clock == 0) continue;
      platform::Clock::setFixed(clock);
      const DatabaseCleanup cleanup = backupRun(kKept);
      EXPECT_EQ(cleanup.purged().patientResults, 0);
      EXPECT_EQ(cleanup.purged().rawData, 0);
      EXPECT_EQ(cleanup.purged().events, 0);
      const HeldRows& held = cleanup.held();
      EXPECT_EQ(held.noPreviousRun, !c.previousRun);
      // Held for what it is: made since, made after rows kept, or a purge far larger than usual.
      EXPECT_GT(held.madeSince + held.madeAfterKept + held.beyondShare, 0);
    }
    EXPECT_EQ(rows("Results"), 14);
    EXPECT_EQ(rows("RawData"), 14);
    EXPECT_EQ(events(), 14);
  }
}

TEST_F(ClockSetWrong, APurgeFarLargerThanUsualIsHeldBackUntilAskedOnRunsInARow) {
  work(13, kNow);
  backupRun(kKept);
  // The clock a year ahead from here on: each run stores a little and asks to purge every older row.
  for (int run = 1; run <= DatabaseCleanup::kHeldRunsBeforePurge; ++run) {
    SCOPED_TRACE(run);
    work(1, kNow + 365 + run);
    const DatabaseCleanup cleanup = backupRun(kKept);
    if (run < DatabaseCleanup::kHeldRunsBeforePurge) {
      EXPECT_EQ(cleanup.held().heldRuns, run);
      EXPECT_EQ(cleanup.held().beyondShare, 3 * 13);  // results, raw data, events
      EXPECT_EQ(cleanup.purged().patientResults, 0);
      EXPECT_EQ(rows("Results"), 13 + run);
    } else {
      EXPECT_EQ(cleanup.held().heldRuns, 0);
      EXPECT_EQ(cleanup.held().beyondShare, 0);
      EXPECT_EQ(cleanup.purged().patientResults, 13);
      EXPECT_EQ(cleanup.purged().rawData, 13);
      EXPECT_EQ(cleanup.purged().events, 13);
    }
  }
  // A usual purge afterwards goes ahead at once: a day later the first of the rows stamped ahead is past
  // the retention.
  work(2, kNow + 367 + 62);
  const DatabaseCleanup cleanup = backupRun(kKept);
  EXPECT_EQ(cleanup.purged().patientResults, 1);
  EXPECT_EQ(cleanup.held().beyondShare, 0);
}
