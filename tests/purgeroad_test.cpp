// The backup program's purge on a real data folder, each evening a run of vl-backup --run at the PC's
// clock of that evening (set wrong by a preloaded library, as a clock set ahead or behind), the lab's
// rows of each day stamped by that day's clock. Every evening is checked by the calendar: no row the
// default retention keeps (62 days patient results, 366 other results, 7 raw data, 90 events) is
// purged because a clock was wrong, raw data of the day before included; the run says why it held a
// purge back, in its lines and the event log; a person lets it go on with --purge-held; and at the
// right clock what is really old goes.
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "tests/prepareddatafolder.h"
#include "tests/scratchenvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>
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
    ASSERT_NO_FATAL_FAILURE(prepareDataFolder(environment, folder, 240000));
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
  void work(int day, double ahead) { workAt(day, kFirstDay + day + 10.0 / 24 + ahead); }
  // A day's work stamped `clock`.
  void workAt(int day, double clock) {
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
    return backupRun(kFirstDay + day + 20.0 / 24 + ahead, (kFirstDay + day + 20.0 / 24 + ahead - now) * 86400, more);
  }
  // A backup run whose clock reads `clock` (the program's local time), set `shift` seconds off the system's.
  QString backupRun(double clock, double shift, const QStringList& more = {}) {
    QProcessEnvironment shifted = environment;
    shifted.insert(QStringLiteral("VL_CLOCK_SHIFT_SECONDS"), QString::number(qint64(shift)));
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
    for (const Kind& kind : kinds) {
      const std::map<int, int> days = left(kind.name);
      std::map<int, int> made;
      for (const auto& [key, day] : madeOn[kind.name]) ++made[day];
      for (int day = std::max(0, today - kind.keptDays); day <= today; ++day) {
        const auto there = days.find(day);
        EXPECT_EQ(there == days.end() ? 0 : there->second, made[day])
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

  std::vector<Kind> kinds{std::begin(kKinds), std::end(kKinds)};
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
      // The runs place every row held within the retention: no let-go would take one, so none is advised,
      // and the run says when they go.
      EXPECT_TRUE(output.contains(kHeld)) << output.toStdString();
      EXPECT_FALSE(output.contains(QStringLiteral("--purge-held"))) << output.toStdString();
      EXPECT_TRUE(output.contains(QStringLiteral("they go by themselves at a later run"))) << output.toStdString();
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

// A lab with days of history whose clock was set a year ahead: the evening holds the purge back; a
// person lets it go on while the clock is still a year ahead. That run says it was let go, and takes
// nothing the backup runs place within the retention: what the calendar keeps stays.
TEST_F(PurgeRoad, APersonsLetGoWhileTheClockIsAYearAheadTakesNothingTheCalendarKeeps) {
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
  expectKeptByTheCalendar(10, letGo);
  EXPECT_EQ(left("patient").begin()->first, 0);
  EXPECT_EQ(left("raw").begin()->first, 10 - 1 - 7);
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


// The clock scenarios of the purge, each a lab's calendar of working days and backup runs with the
// retention at 10 days patient results, 15 other results, 3 raw data and 12 events. Every evening no row
// the calendar keeps is purged; at the end every row stamped by a right clock that the calendar let go,
// less `slack` days the runs cannot tell, has gone; and the runs say what each row names.
constexpr double kNoWork = 1e9;  // an evening without the day's work before its run

struct Evening {
  int day;
  double workAhead = 0;  // the clock's days off when the day's rows were stamped (kNoWork: none made)
  double runAhead = 0;   // the clock's days off at the run
  bool letGo = false;    // --purge-held
  double hour = 20;      // the run's hour on the clock, and the work's before it
  double workHour = 10;
  double utcOffsetHours = 0;  // the zone's offset from UTC at the run
  // Before the day's work, the event log is put back as the evening of that day left it (a copy put back).
  int putBackEventLogOf = -1;
};
struct Said {
  int evening;  // index into the evenings
  const char* text;
  bool present;
};
struct ClockScenario {
  const char* name;
  const char* zone;
  double firstDay;
  std::vector<Evening> evenings;
  std::vector<Said> said;
  std::vector<const char*> neverSaid;  // by no evening
  int slack;
};

std::vector<Evening> daysAt(int from, int to, double ahead = 0) {
  std::vector<Evening> evenings;
  for (int day = from; day <= to; ++day) evenings.push_back({.day = day, .workAhead = ahead, .runAhead = ahead});
  return evenings;
}
std::vector<Evening> joined(std::initializer_list<std::vector<Evening>> parts) {
  std::vector<Evening> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
// Work with no backup run (a folder brought from another workstation): the run of the last day only.
std::vector<Evening> workedWithoutRuns(int days, bool letGo) {
  std::vector<Evening> evenings = daysAt(0, days - 1);
  for (Evening& evening : evenings) evening.runAhead = kNoWork;
  evenings.push_back({.day = days, .letGo = letGo});
  return evenings;
}

const char* const kHeldText = "held back a purge of";
const char* const kClockBehind = "is behind the newest moment";
const char* const kCheckTheClock = "check the clock";
const char* const kBlamesAClockBehind = "a clock was behind";
const char* const kFirstRun = "no earlier backup run of this folder recorded";
const char* const kPurgesNothingBefore = "stamped older than the retention that were made before this run stay";
const char* const kFirstRunLetGo = "the purge was let go on, so";
const char* const kLetGo = "let go on by the person";
const char* const kLetGoTakes = "the purge let go on takes";
const char* const kLetGoAdvice = "let the purge go on with";
const char* const kGoByThemselves = "they go by themselves at a later run";
const char* const kLetGoTookNone = "no row went by its stamps against the clock";
const char* const kLetGoTookSome = "rows went by their stamps against the clock";
const char* const kWaitsForTheNextRun = "a step ahead counts as time passed only once a later run finds the clock went on";

const ClockScenario kClockScenarios[] = {
    // Day 10 worked and backed up with the clock 3 days behind, then right: the step from that run to the
    // next is 4 days on the clock, 1 really; the rows of day 10 stay as long as the days that passed keep them.
    {"ADayThreeDaysBehindThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 9), daysAt(10, 10, -3), daysAt(11, 21)}),
     {{10, kClockBehind, true}}, {}, 2},
    // The same a day behind: the run's moment steps nowhere, the day's stamps step back.
    {"ADayOneDayBehindThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 9), daysAt(10, 10, -1), daysAt(11, 18)}),
     {}, {}, 2},
    // A year ahead on day 12: the run holds the purge and says to check the clock; let go at once, still a
    // year ahead, it takes nothing the runs place within the retention.
    {"AYearAheadLetGoWhileStillAhead", "UTC", kFirstDay,
     joined({daysAt(0, 11), daysAt(12, 12, kYear),
             {{.day = 12, .workAhead = kNoWork, .runAhead = kYear, .letGo = true, .hour = 21}},
             daysAt(13, 20)}),
     {{12, kHeldText, true}, {12, kCheckTheClock, true}, {13, kLetGo, true}}, {}, 4},
    // A year ahead for two days, nobody lets the purge go: held while ahead, right again after.
    {"AYearAheadNotLetGo", "UTC", kFirstDay,
     joined({daysAt(0, 11), daysAt(12, 13, kYear), daysAt(14, 22)}),
     {{12, kHeldText, true}, {12, kCheckTheClock, true}}, {kBlamesAClockBehind}, 4},
    // A folder's first run with three weeks of rows older than the retention: it says only that it is the
    // first and purges nothing made before it; the next evening purges by the retention.
    {"AFoldersFirstRun", "UTC", kFirstDay,
     joined({workedWithoutRuns(20, false), daysAt(21, 21)}),
     {{20, kFirstRun, true}, {20, kPurgesNothingBefore, true}},
     {kBlamesAClockBehind, kHeldText, kCheckTheClock}, 0},
    // The same run let go: it says what it took, never that it purged nothing.
    {"AFoldersFirstRunLetGo", "UTC", kFirstDay, workedWithoutRuns(20, true),
     {{20, kFirstRunLetGo, true}, {20, kLetGoTakes, true}},
     {kBlamesAClockBehind, kPurgesNothingBefore, kCheckTheClock}, 0},
    // Summer time's repeated hour (Europe/Berlin, 2026-10-25 03:00 back to 02:00): a run at 02:30 in the
    // first pass, rows stamped 02:05 and a run at 02:10 in the second, then the evenings as usual.
    {"SummerTimesRepeatedHour", "Europe/Berlin", platform::OleDate::fromParts(2026, 10, 15),
     joined({[] {
               std::vector<Evening> evenings;
               for (int day = 0; day < 10; ++day) evenings.push_back({.day = day, .utcOffsetHours = 2});
               return evenings;
             }(),
             {{.day = 10, .workAhead = kNoWork, .hour = 2.5, .utcOffsetHours = 2},
              {.day = 10, .hour = 2 + 10.0 / 60, .workHour = 2 + 5.0 / 60, .utcOffsetHours = 1},
              {.day = 10, .utcOffsetHours = 1}},
             [] {
               std::vector<Evening> evenings;
               for (int day = 11; day <= 18; ++day) evenings.push_back({.day = day, .utcOffsetHours = 1});
               return evenings;
             }()}),
     {}, {kHeldText, kBlamesAClockBehind, kCheckTheClock}, 0},
    // The same hour with rows stamped 02:50 in its first pass and a run at 02:10 in its second, 20 minutes
    // later really: the clock is right, and no run says it is behind.
    {"SummerTimesRepeatedHourRunSoonAfterTheStep", "Europe/Berlin", platform::OleDate::fromParts(2026, 10, 15),
     joined({[] {
               std::vector<Evening> evenings;
               for (int day = 0; day < 10; ++day) evenings.push_back({.day = day, .utcOffsetHours = 2});
               return evenings;
             }(),
             {{.day = 10, .hour = 2 + 55.0 / 60, .workHour = 2 + 50.0 / 60, .utcOffsetHours = 2},
              {.day = 10, .workAhead = kNoWork, .hour = 2 + 10.0 / 60, .utcOffsetHours = 1},
              {.day = 10, .utcOffsetHours = 1}},
             [] {
               std::vector<Evening> evenings;
               for (int day = 11; day <= 18; ++day) evenings.push_back({.day = day, .utcOffsetHours = 1});
               return evenings;
             }()}),
     {}, {kClockBehind, kCheckTheClock, kHeldText, kBlamesAClockBehind}, 0},
    // The clock 1 day behind on days 10 to 12, right from day 13: the step of 2 days that puts it right
    // is 1 day passed; the rows made while it was behind stay as long as the days that passed keep them.
    {"OneDayBehindForThreeDaysThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 9), daysAt(10, 12, -1), daysAt(13, 29)}),
     {}, {}, 2},
    // 3 days behind on days 10 to 15, right from day 16: a step of 4 days on the clock, 1 really. The
    // days worked behind until the clock passed where it went back from count as none: the rows made
    // before the step back wait those days longer.
    {"ThreeDaysBehindForSixDaysThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 9), daysAt(10, 15, -3), daysAt(16, 29)}),
     {{10, kClockBehind, true}}, {}, 5},
    // Closed on days 9 to 14, day 15 worked 2 days behind, then right: the step back hides in the
    // closure's step ahead (5 days on the clock, 7 really), which counts as no time: the rows made before
    // it wait the closure's days longer, and a day more (a story in doubt tells no time of day).
    {"AClosureThenADayTwoDaysBehind", "UTC", kFirstDay,
     joined({daysAt(0, 8), daysAt(15, 15, -2), daysAt(16, 29)}),
     {}, {}, 8},
    // 2 days behind on days 10 to 12, 1 day on days 13 to 15, then right: put right in two steps.
    {"TwoDaysBehindThenOneThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 9), daysAt(10, 12, -2), daysAt(13, 15, -1), daysAt(16, 29)}),
     {}, {}, 2},
    // Day 12 worked and backed up with the clock 2 days ahead, then right: the step ahead is acted on
    // only once a later run finds the clock went on from there, which none does.
    {"ADayTwoDaysAheadThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 11), daysAt(12, 12, 2), daysAt(13, 29)}),
     {{12, kWaitsForTheNextRun, true}}, {}, 2},
    {"ADayOneDayAheadThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 11), daysAt(12, 12, 1), daysAt(13, 29)}),
     {}, {}, 2},
    // Controls that held before: two days 2 days behind; the evening run 2 days behind; a clock left
    // 1 day behind for good; closed three days (a long weekend) at the right clock.
    {"TwoDaysTwoDaysBehindThenRight", "UTC", kFirstDay,
     joined({daysAt(0, 9), daysAt(10, 11, -2), daysAt(12, 29)}),
     {}, {}, 2},
    {"TheEveningRunTwoDaysBehind", "UTC", kFirstDay,
     joined({daysAt(0, 9), {{.day = 10, .runAhead = -2}}, daysAt(11, 29)}),
     {}, {}, 2},
    {"AClockLeftBehindForGood", "UTC", kFirstDay,
     joined({daysAt(0, 9), daysAt(10, 29, -1)}),
     {}, {}, 2},
    {"AWeekendAtTheRightClock", "UTC", kFirstDay,
     joined({daysAt(0, 11), daysAt(14, 29)}),
     {{12, kWaitsForTheNextRun, true}, {13, kWaitsForTheNextRun, false}}, {kBlamesAClockBehind, kCheckTheClock}, 1},
    // Rows stamped 5 days behind, their run at the right clock: held back, and no let-go would take them
    // (the runs place them within the retention), so none is advised; a let-go all the same takes none
    // and says so, with no advice to do what it just did.
    {"RowsStampedFiveDaysBehindThenLetGo", "UTC", kFirstDay,
     joined({daysAt(0, 9), {{.day = 10, .workAhead = -5}},
             {{.day = 10, .workAhead = kNoWork, .letGo = true, .hour = 21}}, daysAt(11, 16)}),
     {{10, kHeldText, true}, {10, kGoByThemselves, true}, {10, kLetGoAdvice, false},
      {11, kLetGoTookNone, true}, {11, kLetGoTookSome, false}, {11, kLetGoAdvice, false}},
     {}, 7},
    // The event log put back on day 15 as day 10's run left it, and day 15 worked 1 day behind: its
    // rows get again the numbers the runs of days 11 to 14 marked, and are judged by when they were made.
    {"TheEventLogPutBackThenADayWorkedBehind", "UTC", kFirstDay,
     joined({daysAt(0, 14), {{.day = 15, .workAhead = -1, .putBackEventLogOf = 10}}, daysAt(16, 29)}),
     {}, {}, 3},
    // A time sync sets the clock 20 s back between two runs of one evening.
    {"ATimeSyncOfSecondsBetweenRuns", "UTC", kFirstDay,
     joined({daysAt(0, 5), {{.day = 5, .workAhead = kNoWork, .hour = 20 - 20.0 / 3600}}, daysAt(6, 16)}),
     {}, {kHeldText, kBlamesAClockBehind, kCheckTheClock}, 0},
};

void PrintTo(const ClockScenario& scenario, std::ostream* out) { *out << scenario.name; }

class PurgeClockScenarios : public PurgeRoad, public ::testing::WithParamInterface<ClockScenario> {};

INSTANTIATE_TEST_SUITE_P(Clock, PurgeClockScenarios, ::testing::ValuesIn(kClockScenarios),
                         [](const ::testing::TestParamInfo<ClockScenario>& info) { return std::string(info.param.name); });

TEST_P(PurgeClockScenarios, ThePurgeKeepsTakesAndHoldsAsTheCalendarSays) {
  const ClockScenario& scenario = GetParam();
  kinds = {{"patient", 2, 10}, {"control", 1, 15}, {"raw", 2, 3}, {"event", 1, 12}};
  qputenv("VARENLUX1000_SETTINGS", QFile::encodeName(folder + QStringLiteral("/VARENLUX1000.ini")));
  for (const Kind& kind : kinds) {
    const char* key = std::string(kind.name) == "patient"   ? "MAX_DAYS_PATIENT_RESULTS"
                      : std::string(kind.name) == "control" ? "MAX_DAYS_NOT_PATIENT_RESULTS"
                      : std::string(kind.name) == "raw"     ? "MAX_DAYS_RAWDATA"
                                                            : "MAX_DAYS_ERRORS";
    platform::SettingsStore::setValue(QStringLiteral("Safekeep"), QString::fromLatin1(key), QString::number(kind.keptDays));
  }
  qunsetenv("VARENLUX1000_SETTINGS");
  // No moment of the folder's demonstration makes a run say its clock is behind.
  withMain([](platform::db::Connection& main) {
    main.Execute(QStringLiteral("DELETE FROM Samples"));
    main.Execute(QStringLiteral("DELETE FROM AdjustmentHistories"));
  });
  environment.insert(QStringLiteral("TZ"), QString::fromLatin1(scenario.zone));
  std::set<int> wrongDays;
  std::vector<QString> outputs;
  std::map<int, QString> eventLogOf;  // as each evening's run left it
  const QString eventLog = folder + QStringLiteral("/VARENLUX1000Errors.db");
  for (const Evening& evening : scenario.evenings) {
    if (evening.putBackEventLogOf >= 0) {
      for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(eventLog + side);
      ASSERT_TRUE(QFile::remove(eventLog));
      ASSERT_TRUE(QFile::copy(eventLogOf.at(evening.putBackEventLogOf), eventLog));
      // The rows made since that evening are gone with it.
      qint64 highest = 0;
      withEvents([&](platform::db::Connection& events) {
        highest = events.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM ZEPErrors")).toLongLong();
      });
      auto& events = madeOn["event"];
      events.erase(events.upper_bound(highest), events.end());
    }
    if (evening.workAhead != kNoWork) {
      workAt(evening.day, scenario.firstDay + evening.day + evening.workHour / 24 + evening.workAhead);
      if (evening.workAhead != 0) wrongDays.insert(evening.day);
    }
    if (evening.runAhead == kNoWork) {
      outputs.emplace_back();
      continue;
    }
    const double clock = scenario.firstDay + evening.day + evening.hour / 24 + evening.runAhead;
    const double nowUtc = platform::OleDate::fromDateTime(QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone::utc()));
    const QString output = backupRun(clock, (clock - evening.utcOffsetHours / 24 - nowUtc) * 86400,
                                     evening.letGo ? QStringList{QStringLiteral("--purge-held")} : QStringList{});
    outputs.push_back(output);
    // A copy as a backup run makes it: every page, its row numbers as they stand.
    withEvents([](platform::db::Connection& events) { events.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    const QString copy = scratch.filePath(QStringLiteral("events-%1.db").arg(evening.day));
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(eventLog, copy));
    eventLogOf[evening.day] = copy;
    SCOPED_TRACE(testing::Message() << "evening " << outputs.size() - 1 << " (day " << evening.day << ")");
    expectKeptByTheCalendar(evening.day, output);
    for (const char* never : scenario.neverSaid)
      EXPECT_FALSE(output.contains(QLatin1String(never))) << "\"" << never << "\" said:\n" << output.toStdString();
    if (HasFailure()) return;
  }
  for (const Said& said : scenario.said)
    EXPECT_EQ(outputs.at(size_t(said.evening)).contains(QLatin1String(said.text)), said.present)
        << "evening " << said.evening << " and \"" << said.text << "\":\n" << outputs.at(size_t(said.evening)).toStdString();
  // What the calendar let go of the rows stamped by a right clock has gone, but for the slack.
  const int lastDay = scenario.evenings.back().day;
  for (const Kind& kind : kinds)
    for (const auto& [day, count] : left(kind.name)) {
      if (!wrongDays.count(day)) {
        EXPECT_GE(day, lastDay - kind.keptDays - scenario.slack) << count << " " << kind.name << " rows left";
      }
    }
}

}  // namespace
