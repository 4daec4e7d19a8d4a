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
#include "platform/db/statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <clocale>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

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

// A deletion that fails stops the purge there, naming its step: the batch it was in is as it was, what went
// before it stays purged, and the next run goes on from there.
TEST_F(Cleanup, AFailureStopsThePurgeWithItsBatchUndoneAndTheNextRunGoesOn) {
  const int32_t gone = db.addSample(1, 20, 1, QStringLiteral("GONE"));
  result(gone, 1, kCutOff - 30);
  result(db.addSample(1, 20, 2, QStringLiteral("KEPT")), 1, kNow);
  db.execute(QStringLiteral("INSERT INTO RatioResults (RR_SampleID) VALUES (?)"), {gone});
  db.execute(QStringLiteral("CREATE TRIGGER KeepRatios BEFORE DELETE ON RatioResults BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  const platform::Error error = platform::testing::expectedError([&] { run(); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::DeleteRecords|Backup::CleanUpVarenluxDB")))
      << error.source().toStdString();
  EXPECT_TRUE(error.description().contains(QStringLiteral("kept"))) << error.description().toStdString();
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), 1);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_ID = ?"), {gone}).toInt(), 0);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults")).toInt(), 1);
  db.execute(QStringLiteral("DROP TRIGGER KeepRatios"));
  EXPECT_EQ(backupRun().purged().orphanRows, 1);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults")).toInt(), 0);
}

namespace {

// The engine's steps of each statement of the purge's batches as it finished (its text, its steps), of
// the statements `wanted` chooses by their text (those of the raw data's batches unless given).
class BatchSteps {
 public:
  using Wanted = std::function<bool(const QString& text)>;
  explicit BatchSteps(platform::db::Connection& connection, Wanted wanted = {})
      : m_db(connection.handle()), m_wanted(wanted ? std::move(wanted) : [](const QString& text) {
          return text.startsWith(QLatin1String("DELETE FROM RawData")) || text.startsWith(QLatin1String("SELECT MAX(k) FROM (SELECT RawData_ID"));
        }) {
    sqlite3_trace_v2(m_db, SQLITE_TRACE_PROFILE, &BatchSteps::finished, this);
  }
  ~BatchSteps() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
  BatchSteps(const BatchSteps&) = delete;
  BatchSteps& operator=(const BatchSteps&) = delete;
  std::vector<std::pair<QString, int>> statements;

 private:
  static int finished(unsigned, void* self, void* statement, void*) {
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    const QString text = QString::fromUtf8(sqlite3_sql(stmt));
    auto* steps = static_cast<BatchSteps*>(self);
    if (steps->m_wanted(text)) steps->statements.emplace_back(text, sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0));
    return 0;
  }
  sqlite3* m_db;
  Wanted m_wanted;
};

}  // namespace

// Each batch of a purge reads only its own rows: its statements walk the key between the batch's own
// bounds, never on to the end of the table (at millions of rows each batch would hold the write lock
// for seconds), whatever bounds on the key the purge's condition carries. Old rows first, then many
// rows the retention keeps: no batch's statement takes as many steps as there are kept rows.
TEST_F(Cleanup, EachBatchWalksOnlyItsOwnKeys) {
  constexpr int kOld = 600;
  constexpr int kKept = 20000;
  db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO RawData (Data, TimeCreated) SELECT 'old', ? FROM n"),
             {kOld, kCutOff - 5});
  previousCleanUp();
  db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO RawData (Data, TimeCreated) SELECT 'kept', ? FROM n"),
             {kKept, kNow - 1});
  main = platform::db::Connection::open(mainPath());
  DatabaseCleanup cleanup(*main, errorsPath(), {10, 10, 10, 10});
  std::vector<std::pair<QString, int>> statements;
  {
    BatchSteps steps(*main);
    cleanup.CleanUpVarenluxDB();
    statements = steps.statements;
  }
  EXPECT_EQ(cleanup.purged().rawData, kOld);
  ASSERT_FALSE(statements.empty());
  for (const auto& [text, steps] : statements) {
    EXPECT_LT(steps, kKept) << text.toStdString();
    platform::db::Statement plan(main->handle(), QStringLiteral("EXPLAIN QUERY PLAN ") + text);
    QStringList details;
    while (plan.step()) details << plan.value(3).toString();
    EXPECT_TRUE(details.join('\n').contains(QStringLiteral("SEARCH RawData USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)")))
        << text.toStdString() << "\n" << details.join('\n').toStdString();
  }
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

// A lab's calendar: on each real day the lab works at its PC's clock (the real day plus the clock's error),
// making patient results of a finished sample, control results, raw data rows and events, each stamped
// by that clock, and each evening a backup run at that clock purges by the default retention (62 patient
// results, 366 others, 7 raw data, 90 events). Each row's real day is kept by its key, so that every
// evening checks by the calendar: no row the retention keeps went, whatever the clocks said. (Made on
// day d - days, a row is kept on the evening of day d: the cut-off is that day's midnight.)
class LabCalendar : public Cleanup {
 protected:
  static constexpr RetentionDays kDefault{62, 366, 7, 90};
  static constexpr double kYear = 365;
  struct Table {
    const char* what;
    const char* count;  // the rows of a real day still there
    int16_t RetentionDays::*days;
    std::map<int, int> made;  // real day -> rows made that day
  };

  void SetUp() override {
    Cleanup::SetUp();
    db.execute(QStringLiteral("DELETE FROM Results"));
    db.execute(QStringLiteral("DELETE FROM RawData"));
    events()->Execute(QStringLiteral("DELETE FROM ZEPErrors"));
  }
  std::shared_ptr<platform::db::Connection> events() {
    if (!m_events) m_events = platform::db::Connection::open(errorsPath());
    return m_events;
  }
  double real(int day, double hour) const { return kStart + day + hour / 24; }
  // A day's work, each row stamped by the clock `ahead` days off, its real day kept by its key.
  void work(int day, double ahead) {
    const double clock = real(day, 10) + ahead;
    platform::Clock::setFixed(clock);
    const int32_t sampleId = db.addSample(1, 20, 1, QStringLiteral("D%1").arg(day));
    for (int type : {1, 1, 2}) {
      const int32_t id = db.addResult(sampleId, 1, 20);
      db.execute(QStringLiteral("UPDATE Results SET Res_Type = ?, Res_TimeCreated = ? WHERE Res_ID = ?"), {type, clock, id});
      m_madeOn[type == 1 ? "patient" : "control"][id] = day;
    }
    for (int row = 0; row < 2; ++row) {
      db.execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES (?, ?)"), {QString::number(day), clock});
      m_madeOn["raw"][db.scalar(QStringLiteral("SELECT MAX(RawData_ID) FROM RawData")).toLongLong()] = day;
    }
    events()->Execute(QStringLiteral("INSERT INTO ZEPErrors (Source, DateAndTime) VALUES (?, ?)"), {QString::number(day), clock});
    m_madeOn["event"][events()->scalar(QStringLiteral("SELECT MAX(rowid) FROM ZEPErrors")).toLongLong()] = day;
  }
  DatabaseCleanup evening(int day, double ahead, bool letGo = false) {
    platform::Clock::setFixed(real(day, 20) + ahead);
    main = platform::db::Connection::open(mainPath());
    DatabaseCleanup cleanup(*main, errorsPath(), kDefault);
    if (letGo) cleanup.letHeldGo();
    cleanup.CleanUpVarenluxDB();
    cleanup.CleanUpErrorLogDB();
    cleanup.recordRun();
    return cleanup;
  }
  // The rows of each real day still there, of a kind.
  std::map<int, int> left(const std::string& kind) {
    const QString query = kind == "patient"   ? QStringLiteral("SELECT Res_ID AS k FROM Results WHERE Res_Type = 1")
                          : kind == "control" ? QStringLiteral("SELECT Res_ID AS k FROM Results WHERE Res_Type = 2")
                          : kind == "raw"     ? QStringLiteral("SELECT RawData_ID AS k FROM RawData")
                                              : QStringLiteral("SELECT rowid AS k FROM ZEPErrors");
    platform::db::Connection& database = kind == "event" ? *events() : db.main();
    const QString keys = database.scalar(QStringLiteral("SELECT group_concat(k, ' ') FROM (%1)").arg(query)).toString();
    std::map<int, int> days;
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) ++days[m_madeOn[kind].at(key.toLongLong())];
    return days;
  }
  struct Kind {
    const char* name;
    int perDay;
    int days;
  };
  static constexpr Kind kKinds[] = {{"patient", 2, 62}, {"control", 1, 366}, {"raw", 2, 7}, {"event", 1, 90}};
  // Every row the calendar keeps on the evening of `today` (made on or after today less the days kept) is there.
  void checkEvening(int today) {
    for (const Kind& kind : kKinds) {
      const std::map<int, int> days = left(kind.name);
      for (int day = std::max(0, today - kind.days); day <= today; ++day) {
        const auto there = days.find(day);
        EXPECT_EQ(there == days.end() ? 0 : there->second, kind.perDay)
            << kind.name << " made on day " << day << ", evening of day " << today;
      }
    }
  }

  static constexpr double kStart = 46000;  // a Monday, 2025-12-08
  std::shared_ptr<platform::db::Connection> m_events;
  std::map<std::string, std::map<qint64, int>> m_madeOn;
};

// The clock of each real day of a calendar: `ahead` days from `from` to `to`, right otherwise.
struct ClockError {
  const char* what;
  int days;     // the calendar's length
  int from;
  int to;
  double ahead;
};

class ClockOfTheLab : public LabCalendar, public ::testing::WithParamInterface<ClockError> {};

INSTANTIATE_TEST_SUITE_P(
    Cleanup, ClockOfTheLab,
    ::testing::Values(ClockError{"a new lab: three days right, a week a year ahead, then right", 20, 3, 9, 365},
                      ClockError{"ten weeks right, a week a year ahead, then right", 100, 70, 76, 365},
                      ClockError{"ten weeks right, a week ten days ahead, then right", 100, 70, 76, 10},
                      ClockError{"ten weeks right, three days a year behind, then right", 90, 70, 72, -365},
                      ClockError{"a hundred days at the right clock", 100, 0, -1, 0}));

TEST_P(ClockOfTheLab, NoRowTheCalendarKeepsIsPurgedAndWhatIsReallyOldGoesAtTheRightClock) {
  const ClockError& c = GetParam();
  SCOPED_TRACE(c.what);
  int heldEvenings = 0;
  for (int day = 0; day < c.days; ++day) {
    const double ahead = day >= c.from && day <= c.to ? c.ahead : 0;
    work(day, ahead);
    const DatabaseCleanup cleanup = evening(day, ahead);
    if (cleanup.held().rows > 0) ++heldEvenings;
    checkEvening(day);
    if (::testing::Test::HasFailure()) return;
  }
  // Some weeks at the right clock after it: what the retention lets go of the rows stamped by a right
  // clock has gone, but for the days the clock's steps in doubt (and a day for the time of day) left unknown.
  const int slack = c.ahead == 0 ? 0 : 4;
  int rightStampedOldLeft = 0;
  for (const Kind& kind : kKinds) {
    const std::map<int, int> days = left(kind.name);
    for (const auto& [day, count] : days)
      if ((day < c.from || day > c.to) && day < c.days - 1 - kind.days - slack) rightStampedOldLeft += count;
  }
  EXPECT_EQ(rightStampedOldLeft, 0);
  // The right clock all along purged every day without a word; a wrong one was said.
  if (c.ahead == 0) {
    EXPECT_EQ(heldEvenings, 0);
    EXPECT_EQ(left("raw").begin()->first, c.days - 1 - 7);
  } else {
    EXPECT_GT(heldEvenings, 0);
  }
}

// A lab with weeks of history whose clock is set a year ahead: the first evening holds the purge back
// and says why (the clock's step between the two runs). A person lets it go on while the clock is still
// a year ahead: that run takes, by their stamps, only the rows the runs cannot place on either side of
// the cut-off (said before they go), never those the runs place within the retention; the runs after it
// hold back as before (a let-go is one run's).
TEST_F(LabCalendar, APersonsLetGoTakesNothingTheRunsPlaceWithinTheRetention) {
  for (int day = 0; day < 20; ++day) {
    work(day, 0);
    evening(day, 0);
  }
  work(20, kYear);
  const DatabaseCleanup held = evening(20, kYear);
  EXPECT_GT(held.held().rows, 0);
  ASSERT_TRUE(held.held().clockStep.has_value());
  EXPECT_DOUBLE_EQ(held.held().clockStep->from, real(19, 20));
  EXPECT_DOUBLE_EQ(held.held().clockStep->to, real(20, 20) + kYear);
  EXPECT_EQ(held.purged().patientResults, 0);
  EXPECT_EQ(held.purged().rawData, 0);  // the right evenings took what the runs place a week back
  work(21, kYear);
  platform::Clock::setFixed(real(21, 20) + kYear);
  main = platform::db::Connection::open(mainPath());
  DatabaseCleanup letGo(*main, errorsPath(), kDefault);
  letGo.letHeldGo();
  std::vector<std::tuple<QString, int, std::optional<double>>> told;
  letGo.setLetGoTaking([&](const QString& table, int rows, std::optional<double> madeBefore) {
    // Said before any row of the table went.
    EXPECT_EQ(left("raw").begin()->first, 12);
    told.emplace_back(table, rows, madeBefore);
  });
  letGo.CleanUpVarenluxDB();
  letGo.CleanUpErrorLogDB();
  letGo.recordRun();
  EXPECT_TRUE(letGo.heldLetGo());
  EXPECT_EQ(letGo.purged().patientResults, 0);
  // Day 12's raw data: made between the runs of day 12 and 13, on the side of the cut-off the runs
  // cannot tell; really 9 days old, past the week kept.
  EXPECT_EQ(letGo.purged().rawData, 2);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(std::get<0>(told[0]), QStringLiteral("RawData"));
  EXPECT_EQ(std::get<1>(told[0]), 2);
  EXPECT_EQ(std::get<2>(told[0]), real(12, 20));
  checkEvening(21);
  EXPECT_EQ(left("patient").begin()->first, 0);
  work(22, kYear);
  const DatabaseCleanup after = evening(22, kYear);
  EXPECT_GT(after.held().rows, 0);
  EXPECT_TRUE(after.held().clockStep.has_value());
  checkEvening(22);
}

// A record of runs left from before a copy of an earlier state of the main database was put back:
// twenty days of runs, then the database as it was on the evening of day 2 (the rows made since and the
// keys given since gone). The next day's rows take the keys the later runs marked. With a clock a year
// ahead that evening, the runs of the later state would place those rows weeks back: they must not be
// taken, however many rows the day made (fewer than before: marks past the table's highest key; more:
// marks whose rows are stamped otherwise).
TEST_F(LabCalendar, RunsRecordedAfterTheStateOfARestoredDatabaseAreNotTakenForIt) {
  for (const int dayRows : {1, 40}) {
    SCOPED_TRACE(dayRows);
    SetUp();
    m_madeOn.clear();
    QFile::remove(QFileInfo(mainPath()).dir().filePath(QFileInfo(mainPath()).completeBaseName() + QStringLiteral(".purge")));
    std::map<QString, qint64> restored;
    for (int day = 0; day < 20; ++day) {
      work(day, 0);
      evening(day, 0);
      if (day == 2) restored[QStringLiteral("RawData")] = db.scalar(QStringLiteral("SELECT MAX(RawData_ID) FROM RawData")).toLongLong();
    }
    db.execute(QStringLiteral("DELETE FROM RawData WHERE RawData_ID > ?"), {restored[QStringLiteral("RawData")]});
    db.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'RawData'"), {restored[QStringLiteral("RawData")]});
    platform::Clock::setFixed(real(20, 10));
    for (int row = 0; row < dayRows; ++row) {
      db.execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES ('20', ?)"), {real(20, 10)});
      m_madeOn["raw"][db.scalar(QStringLiteral("SELECT MAX(RawData_ID) FROM RawData")).toLongLong()] = 20;
    }
    const DatabaseCleanup cleanup = evening(20, kYear);
    EXPECT_TRUE(cleanup.held().restoredSince);
    EXPECT_EQ(left("raw")[20], dayRows);
  }
}

// The rows a purge leaves without their parent go batch by batch, each table saying how far it is as a
// dated purge does: after each batch the rows gone so far of those it counted, the last call all of
// them. Each of their statements walks the table's key between its bounds and finds the parent through
// an index: no table is read through.
TEST_F(Cleanup, RowsLeftWithoutTheirParentGoInBatchesThroughIndexesSayingHowFarTheyAre) {
  constexpr int kOrphans = 1500;
  db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO Samples (Sam_Status, Sam_TimeCreated) SELECT 20, ? FROM n"),
             {kOrphans, kCutOff - 30});
  db.execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID) SELECT Sam_ID FROM Samples WHERE Sam_TimeCreated = ?"),
             {kCutOff - 30});
  db.execute(QStringLiteral("INSERT INTO RatioResults (RR_SampleID) SELECT Sam_ID FROM Samples WHERE Sam_TimeCreated = ?"),
             {kCutOff - 30});
  const int samples = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status >= 20 AND Sam_ID NOT IN "
                                               "(SELECT Res_SamplesID FROM Results)")).toInt();
  ASSERT_GE(samples, kOrphans);
  previousCleanUp();
  main = platform::db::Connection::open(mainPath());
  DatabaseCleanup cleanup(*main, errorsPath(), {10, 10, 10, 10});
  std::map<QString, std::vector<std::pair<int, int>>> said;
  cleanup.setProgress([&](const QString& table, int done, int total) { said[table].emplace_back(done, total); });
  QStringList texts;
  {
    BatchSteps statements(*main, [](const QString& text) { return text.contains(QLatin1String("NOT EXISTS")); });
    cleanup.CleanUpVarenluxDB();
    for (const auto& statement : statements.statements)
      if (!texts.contains(statement.first)) texts << statement.first;
  }
  EXPECT_GE(cleanup.purged().orphanRows, samples + 2 * kOrphans);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PatientSamples WHERE PS_SamplesID NOT IN (SELECT Sam_ID FROM Samples)")).toInt(), 0);
  EXPECT_GE(cleanup.rowsPurged(), cleanup.purged().orphanRows);
  for (const auto& [table, count] : {std::pair{"Samples", samples}, std::pair{"PatientSamples", kOrphans}, std::pair{"RatioResults", kOrphans}}) {
    SCOPED_TRACE(table);
    const std::vector<std::pair<int, int>>& calls = said[QLatin1String(table)];
    ASSERT_FALSE(calls.empty());
    EXPECT_GE(calls.back().second, count);
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].second, calls.back().second);
      if (i > 0) {
        EXPECT_GT(calls[i].first, calls[i - 1].first);
      }
    }
    EXPECT_EQ(calls.back().first, calls.back().second);
  }
  int orphanStatements = 0;
  for (const QString& text : texts) {
    ++orphanStatements;
    platform::db::Statement plan(main->handle(), QStringLiteral("EXPLAIN QUERY PLAN ") + text);
    QStringList details;
    while (plan.step()) details << plan.value(3).toString();
    for (const QString& detail : details)
      EXPECT_FALSE(detail.startsWith(QLatin1String("SCAN ")) && !detail.contains(QLatin1String("subquery")))
          << text.toStdString() << "\n" << details.join('\n').toStdString();
  }
  EXPECT_GE(orphanStatements, 9);
}
