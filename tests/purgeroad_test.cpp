// The backup program's purge on a real data folder, each evening a run of vl-backup --run at the PC's
// clock of that evening (set wrong by a preloaded library, as a clock set ahead or behind), the lab's
// rows of each day stamped by that day's clock. Every evening is checked by the calendar: no row the
// default retention keeps (62 days patient results, 366 other results, 7 raw data, 90 events) is
// purged because a clock was wrong, raw data of the day before included; the run says why it held a
// purge back, in its lines and the event log; a person lets it go on with --purge-held; and at the
// right clock what is really old goes.
#include "platform/core/oledate.h"
#include "platform/db/connection.h"
#include "tests/scratchenvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

// A Monday: the calendar's first day.
const double kFirstDay = platform::OleDate::fromParts(2026, 3, 2);
constexpr double kYear = 365;

struct Kind {
  const char* name;
  int perDay;
  int keptDays;
};
const Kind kKinds[] = {{"patient", 2, 62}, {"control", 1, 366}, {"raw", 2, 7}, {"event", 1, 90}};

class PurgeRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    environment = scratchEnvironment(scratch.path());
    folder = scratch.filePath(QStringLiteral("data"));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), folder});
    ASSERT_TRUE(host.waitForFinished(240000));
    ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), folder + QStringLiteral("/VARENLUX1000.ini"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VL_SHIFTED_CLOCK));
    // A sanitized program has its runtime first: the preloaded library is no instrumented code of its own.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    // The lab's rows only: the folder's demonstration rows are of no day of this calendar.
    withMain([](platform::db::Connection& main) {
      main.Execute(QStringLiteral("DELETE FROM Results"));
      main.Execute(QStringLiteral("DELETE FROM RawData"));
    });
    withEvents([](platform::db::Connection& events) { events.Execute(QStringLiteral("DELETE FROM ZEPErrors")); });
  }

  template <typename Work>
  void withMain(Work work) {
    const auto main = platform::db::Connection::open(folder + QStringLiteral("/VARENLUX1000.db"));
    work(*main);
  }
  template <typename Work>
  void withEvents(Work work) {
    const auto events = platform::db::Connection::open(folder + QStringLiteral("/VARENLUX1000Errors.db"));
    work(*events);
  }

  // A day's work with the clock `ahead` days off: two patient results and a control result of finished
  // samples, two raw data rows and an event, each stamped by that clock at 10:00.
  void work(int day, double ahead) {
    const double clock = kFirstDay + day + 10.0 / 24 + ahead;
    withMain([&](platform::db::Connection& main) {
      for (const int type : {1, 1, 2}) {
        main.Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum, Sam_TimeCreated) "
                                    "VALUES (?, 20, 1, ?, ?)"),
                     {type, QStringLiteral("D%1").arg(day), clock});
        const qint64 sample = main.scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples")).toLongLong();
        main.Execute(type == 1 ? QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID) VALUES (?)")
                               : QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID) VALUES (?)"),
                     {sample});
        main.Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_Type, Res_TimeCreated) "
                                    "SELECT ?, MIN(Kits_ID), 20, ?, ? FROM Kits"),
                     {sample, type, clock});
        madeOn[type == 1 ? "patient" : "control"][main.scalar(QStringLiteral("SELECT MAX(Res_ID) FROM Results")).toLongLong()] = day;
      }
      for (int row = 0; row < 2; ++row) {
        main.Execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES ('lab', ?)"), {clock});
        madeOn["raw"][main.scalar(QStringLiteral("SELECT MAX(RawData_ID) FROM RawData")).toLongLong()] = day;
      }
    });
    withEvents([&](platform::db::Connection& events) {
      events.Execute(QStringLiteral("INSERT INTO ZEPErrors (Source, Number, DateAndTime) VALUES ('LAB', 1, ?)"), {clock});
      madeOn["event"][events.scalar(QStringLiteral("SELECT MAX(rowid) FROM ZEPErrors")).toLongLong()] = day;
    });
  }

  // The evening's backup run at the clock `ahead` days off; answers what it printed.
  QString evening(int day, double ahead, const QStringList& more = {}) {
    const QDateTime local = QDateTime::currentDateTime();
    const double now = platform::OleDate::fromDateTime(QDateTime(local.date(), local.time(), Qt::UTC));
    const double clock = kFirstDay + day + 20.0 / 24 + ahead;
    QProcessEnvironment shifted = environment;
    shifted.insert(QStringLiteral("VL_CLOCK_SHIFT_SECONDS"), QString::number(qint64((clock - now) * 86400)));
    QProcess backup;
    backup.setProcessEnvironment(shifted);
    backup.start(QStringLiteral(VL_BACKUP_PROGRAM), QStringList{QStringLiteral("--run")} + more);
    EXPECT_TRUE(backup.waitForFinished(600000));
    const QString output = QString::fromLocal8Bit(backup.readAllStandardOutput() + backup.readAllStandardError());
    EXPECT_EQ(backup.exitCode(), 0) << output.toStdString();
    // The run's lines carry its clock: the library set it as meant.
    EXPECT_TRUE(output.contains(platform::OleDate::toDate(clock).toString(Qt::ISODate))) << output.toStdString();
    return output;
  }

  // The rows of each real day still there, of a kind.
  std::map<int, int> left(const std::string& kind) {
    const QString query = kind == "patient"   ? QStringLiteral("SELECT Res_ID AS k FROM Results WHERE Res_Type = 1")
                          : kind == "control" ? QStringLiteral("SELECT Res_ID AS k FROM Results WHERE Res_Type = 2")
                          : kind == "raw"     ? QStringLiteral("SELECT RawData_ID AS k FROM RawData")
                                              : QStringLiteral("SELECT rowid AS k FROM ZEPErrors WHERE Source = 'LAB'");
    QString keys;
    const auto read = [&](platform::db::Connection& database) {
      keys = database.scalar(QStringLiteral("SELECT group_concat(k, ' ') FROM (%1)").arg(query)).toString();
    };
    if (kind == "event") withEvents(read);
    else withMain(read);
    std::map<int, int> days;
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) ++days[madeOn[kind].at(key.toLongLong())];
    return days;
  }
  // Every row the calendar keeps on the evening of `today` is there.
  void expectKeptByTheCalendar(int today, const QString& output) {
    for (const Kind& kind : kKinds) {
      const std::map<int, int> days = left(kind.name);
      for (int day = std::max(0, today - kind.keptDays); day <= today; ++day) {
        const auto there = days.find(day);
        EXPECT_EQ(there == days.end() ? 0 : there->second, kind.perDay)
            << kind.name << " made on day " << day << ", evening of day " << today << "\n" << output.toStdString();
      }
    }
  }
  // The event log's rows of the backup program that say so.
  int eventsSaying(const QString& words) {
    int rows = 0;
    withEvents([&](platform::db::Connection& events) {
      rows = events.scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source <> 'LAB' AND AdditionalString LIKE ?"),
                           {QStringLiteral("%") + words + QStringLiteral("%")})
                 .toInt();
    });
    return rows;
  }

  QTemporaryDir scratch;
  QProcessEnvironment environment;
  QString folder;
  std::map<std::string, std::map<qint64, int>> madeOn;
};

const QString kHeld = QStringLiteral("held back a purge of");

// A new lab: three working days at the right clock, then a week with the clock a year ahead, then right
// again. The first wrong evening would purge every row made before it by the stamps.
TEST_F(PurgeRoad, ANewLabsWeekAYearAheadPurgesNothingTheCalendarKeeps) {
  int saidHeld = 0;
  for (int day = 0; day < 12; ++day) {
    const double ahead = day >= 3 && day <= 9 ? kYear : 0;
    work(day, ahead);
    const QString output = evening(day, ahead);
    expectKeptByTheCalendar(day, output);
    if (day == 3) {
      EXPECT_TRUE(output.contains(kHeld)) << output.toStdString();
      EXPECT_TRUE(output.contains(QStringLiteral("--purge-held"))) << output.toStdString();
    }
    if (output.contains(kHeld)) ++saidHeld;
    if (HasFailure()) return;
  }
  EXPECT_GT(saidHeld, 0);
  EXPECT_GT(eventsSaying(kHeld), 0);
}

// A lab with weeks of history, then a week with the clock a year ahead, then right again: no evening
// purges a row the calendar keeps (raw data of the day before included), each wrong evening says it
// held the purge back, and weeks after the clock is right what is really old has gone.
TEST_F(PurgeRoad, AWeekAYearAheadAfterWeeksOfHistoryPurgesNothingTheCalendarKeeps) {
  constexpr int kWrongFrom = 21;
  constexpr int kWrongTo = 27;
  constexpr int kDays = 42;
  for (int day = 0; day < kDays; ++day) {
    const double ahead = day >= kWrongFrom && day <= kWrongTo ? kYear : 0;
    work(day, ahead);
    const QString output = evening(day, ahead);
    expectKeptByTheCalendar(day, output);
    if (day >= kWrongFrom && day <= kWrongTo) {
      EXPECT_TRUE(output.contains(kHeld)) << day << output.toStdString();
    }
    if (HasFailure()) return;
  }
  // The raw data stamped by a right clock, made more than the week kept and the days the clock's two steps
  // in doubt left unknown before the last evening, has gone.
  for (const auto& [day, count] : left("raw"))
    if (day < kWrongFrom || day > kWrongTo) {
      EXPECT_GE(day, kDays - 1 - 7 - 4) << count << " raw data rows";
    }
}

// A lab with weeks of history whose clock was set a year ahead: the evening holds the purge back; a
// person who checked the clock (the lab really stood still that long) lets it go on, and that run purges
// by the stamps and the clock, and says so.
TEST_F(PurgeRoad, APersonLetsTheHeldPurgeGoOn) {
  for (int day = 0; day < 10; ++day) {
    work(day, 0);
    evening(day, 0);
  }
  work(10, kYear);
  const QString held = evening(10, kYear);
  EXPECT_TRUE(held.contains(kHeld)) << held.toStdString();
  EXPECT_EQ(left("patient").begin()->first, 0);
  const QString letGo = evening(10, kYear, {QStringLiteral("--purge-held")});
  EXPECT_TRUE(letGo.contains(QStringLiteral("let go on by the person who started this run"))) << letGo.toStdString();
  EXPECT_FALSE(letGo.contains(kHeld)) << letGo.toStdString();
  EXPECT_EQ(left("patient").begin()->first, 10);
  EXPECT_EQ(left("raw").begin()->first, 10);
  EXPECT_GT(eventsSaying(QStringLiteral("let go on by the person")), 0);
}

// At the right clock the purge goes on as the retention says: rows made before the lab's first run with
// this build, and every day's rows once they are older than the days kept.
TEST_F(PurgeRoad, AtTheRightClockWhatIsReallyOldGoes) {
  for (int day = 0; day < 12; ++day) {
    work(day, 0);
    const QString output = evening(day, 0);
    expectKeptByTheCalendar(day, output);
    EXPECT_FALSE(output.contains(kHeld)) << output.toStdString();
    if (HasFailure()) return;
  }
  // Raw data is kept 7 days: on the evening of day 11 the rows of day 4 and after are there, none before.
  EXPECT_EQ(left("raw").begin()->first, 4);
}

}  // namespace
