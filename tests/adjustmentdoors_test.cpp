// One answer per result on whether its kit adjustment is valid and whether its kit had expired: the
// result's status, the kit warnings, the report's ADJ and EXP flags, the LIS send rule and the kit
// window, all on one database, the
// results made through the result calculation as the analyser's records arrive, the clock set as a lab's
// PC clock was set: right, or ahead while the kit was adjusted and then put right.
#include "formatting/resultformatwrapper.h"
#include "kits/kitcollaborator.h"
#include "kits/kitenums.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenenums.h"
#include "lis/screen/lisscreensendtagonly.h"
#include "lis/screen/lisscreentestdata.h"
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/textserver.h"
#include "results/reckonererror.h"
#include "results/tests/replayfixture.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <ctime>

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {

constexpr double kMinute = 1.0 / 1440.0;

class AdjustmentDoors : public ReplayFixture {
 protected:
  // What every door says of one result.
  struct Doors {
    int32_t status = 0;     // the result's stored status
    bool warned = false;    // the adjustment warning (severity 15) for the kit, asked at the same moment
    QString flags;          // the report's flags
    bool lisValid = false;  // the LIS send rule
    int32_t kitWindow = 0;  // the kit window's adjustment state
    bool kitWindowAgeUnknown = false;
    bool kitWarned = false;         // the kit expired warning (severity 13), asked at the same moment
    bool kitWindowExpired = false;  // the kit window's expiry state

    bool allKitExpired(bool expired) const {
      return (status == STATUS_KIT_EXPIRED) == expired && kitWarned == expired &&
             flags.split(',').contains("EXP") == expired && kitWindowExpired == expired;
    }

    bool allValid() const {
      return status == STATUS_FINISHED && !warned && !flags.split(',').contains("ADJ") && lisValid &&
             kitWindow == reagentry::KCC_ADJUSTED;
    }
    bool allOverdue() const {
      return status == STATUS_ADJUSTMENT_OVERDUE && warned && flags.split(',').contains("ADJ") && !lisValid &&
             kitWindow == reagentry::KCC_OVERDUE;
    }
    std::string described() const {
      return QStringLiteral("status %1, warned %2, flags '%3', LIS valid %4, kit window %5 (age unknown %6)")
          .arg(status).arg(warned).arg(flags).arg(lisValid).arg(kitWindow).arg(kitWindowAgeUnknown)
          .toStdString() +
          QStringLiteral(", kit warned expired %1, kit window expired %2").arg(kitWarned).arg(kitWindowExpired).toStdString();
    }
  };

  AdjustmentDoors() {
    // TSH: adjusted every 14 days. The demo kit's own adjustments are old news: each case adjusts it.
    execute("UPDATE Tests SET Tests_CalibrationFreq = 14 WHERE Tests_ID = ?", {kTSH});
    execute("UPDATE Kits SET Kits_ExpDate = ? WHERE Kits_ID = ?", {kNow + 400, kKitTSH});
  }
  ~AdjustmentDoors() override { setClock(kNow); }

  // The PC's clock reads `clock`, local and UTC alike.
  static void setClock(double clock) {
    platform::Clock::setUtcSource({});
    platform::Clock::setFixed(clock);
  }
  // The PC's clock in a zone reads the moment `utc` (seconds since the epoch): the local time the zone
  // gives for it, summer time and all. A clock set wrong reads a wrong moment.
  static void setClock(const QTimeZone& zone, qint64 utc) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(utc, zone);
    const double local = platform::OleDate::fromDateTime(QDateTime(at.date(), at.time(), Qt::UTC));
    platform::Clock::setSource([local] { return local; });
    platform::Clock::setUtcSource([utc] { return utc; });
  }

  // The TSH kit adjusted (slope and intercept of demo adjustment 8) while the clock reads `clock`: the
  // row is made and stamped as the result calculation makes and stamps it.
  int32_t adjustTSH(double clock) {
    setClock(clock);
    return adjustNow(kKitTSH);
  }
  // A kit adjusted at the clock as it is set.
  int32_t adjustNow(int32_t kitId) {
    const int32_t id = main->CreateAdjustment(kitId, CALIBRATION_TWO_LEVEL_MEASURING);
    execute("UPDATE AdjustmentHistories SET AdjHist_CalibrationStatus = 10, AdjHist_CalibrationDate = vl_now(), "
            "AdjHist_Slope = ?, AdjHist_Intercept = ? WHERE AdjHist_ID = ?",
            {kSlope, kIntercept, id});
    return id;
  }

  // A TSH patient measured while the clock reads `clock`; what every door then says of it.
  Doors measure(double clock) {
    setClock(clock);
    return measureNow();
  }
  // The same at the clock as it is set.
  Doors measureNow() {
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, m_cup, m_cup, QStringLiteral("P%1").arg(m_cup));
    const int32_t resultId = order(sampleId, kKitTSH);
    replay({tsh(m_cup, m_cup, 5000)});
    ++m_cup;
    return doors(resultId);
  }

  Doors doors(int32_t resultId) {
    Doors seen;
    seen.status = result(resultId, "Res_Status").toInt();
    const int32_t severity = main->GetReagentSeverity(kKitTSH, false).lSeverity;
    seen.warned = severity == 15;
    seen.kitWarned = severity == 13;

    typesetter::ResultFormatWrapper formatter;
    formatter.Init(std::make_shared<platform::TextServer>(ENGLISH));
    formatter.FormatResult(resultId, false);
    seen.flags = formatter.ConcatenateFlags();

    hostpanel::LISScreenDAWrapper wrapper;
    wrapper.CreateDataMember(hostpanel::TESTS_AND_TESTRANGES, QString());
    auto tests = std::make_shared<hostpanel::LISScreenTestData>();
    tests->Init(wrapper.Strongbox());
    hostpanel::LISScreenSendTagOnly sendRule;
    wrapper.CreateDataMember(hostpanel::RESULTS_SEND_TAG_ONLY, QStringLiteral("Res_ID = 0"));
    sendRule.Init(wrapper.Strongbox(), tests);
    EXPECT_TRUE(wrapper.Fetch(QStringLiteral("Res_ID = %1").arg(resultId), hostpanel::RESULTS_SEND_TAG_ONLY));
    seen.lisValid = sendRule.AdjustmentValid();
    sendRule.DestroyBindingCollection();
    tests->DestroyBindingCollection();

    reagentry::KitCollaborator kits;
    EXPECT_TRUE(kits.FindKit(QStringLiteral("TSH"), 0));
    const reagentry::typeKitInfo info = kits.GetKitInfo();
    seen.kitWindow = info.lAdjStatus;
    seen.kitWindowAgeUnknown = info.bAdjustmentAgeUnknown;
    seen.kitWindowExpired = info.bKitExpired;
    return seen;
  }

  size_t ageUnknownEvents() const { return monitor.withNumber(ReckonerError::AdjustmentAgeUnknown).size(); }

  int16_t m_cup = 30;
};

// Adjusted at 10:00 on day 0 with the clock right: valid through the whole of day 14, overdue from day 15.
TEST_F(AdjustmentDoors, TheLastDayOfTheFrequencyIsValidEverywhereAndTheNextOverdueEverywhere) {
  const double day0 = std::floor(kNow) + 10.0 / 24;
  adjustTSH(day0);
  const struct {
    const char* name;
    double at;
    bool valid;
  } cases[] = {{"day 13", day0 + 13, true},
               {"day 14, a few minutes later in the day than the adjustment", day0 + 14 + 5 * kMinute, true},
               {"day 14, a minute before midnight", std::floor(day0) + 15 - kMinute, true},
               {"day 15, just after midnight", std::floor(day0) + 15 + kMinute, false},
               {"day 16", day0 + 16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Doors seen = measure(c.at);
    if (c.valid)
      EXPECT_TRUE(seen.allValid()) << seen.described();
    else
      EXPECT_TRUE(seen.allOverdue()) << seen.described();
    EXPECT_FALSE(seen.kitWindowAgeUnknown);
  }
  EXPECT_EQ(ageUnknownEvents(), 0u);
}

// Adjusted while the PC clock read `ahead` days ahead, the clock then put right: how old the adjustment is
// nobody can tell, so it holds every result overdue, on day 16 too, until the kit is adjusted again; the
// event log names it once. The lab whose clock was right throughout goes through the same days.
class ClockAtAdjustment : public AdjustmentDoors, public ::testing::WithParamInterface<double> {};

TEST_P(ClockAtAdjustment, OverdueEverywhereFromTheCorrectionOnUntilTheKitIsAdjustedAgain) {
  const double ahead = GetParam();
  const double day0 = std::floor(kNow) + 10.0 / 24;
  const int32_t adjustment = adjustTSH(day0 + ahead);
  // The first patients half an hour after the adjustment, then on later days a few minutes later in the
  // day than it.
  for (const double day : {30 * kMinute, 1.0, 3.0, 6.0, 13.0, 15.0, 16.0}) {
    SCOPED_TRACE(day);
    const Doors seen = measure(day0 + day + 5 * kMinute);
    const bool valid = ahead == 0 && day <= 14;
    EXPECT_TRUE(valid ? seen.allValid() : seen.allOverdue()) << seen.described();
    EXPECT_EQ(seen.kitWindowAgeUnknown, ahead != 0) << seen.described();
  }
  ASSERT_EQ(ageUnknownEvents(), ahead != 0 ? 1u : 0u);
  if (ahead != 0) {
    EXPECT_EQ(monitor.withNumber(ReckonerError::AdjustmentAgeUnknown).front().AdditionalString,
              QStringLiteral("TSH 21, adjustment %1").arg(adjustment));
  }

  // Adjusted again with the clock right: valid again, everywhere.
  adjustTSH(day0 + 17);
  const Doors fresh = measure(day0 + 17 + 5 * kMinute);
  EXPECT_TRUE(fresh.allValid()) << fresh.described();
  EXPECT_FALSE(fresh.kitWindowAgeUnknown);
}

INSTANTIATE_TEST_SUITE_P(AheadByDays, ClockAtAdjustment, ::testing::Values(0.0, 1.0, 5.0));

// An adjustment dated later than the analysis, by a clock ahead while adjusting or a clock behind while
// measuring: held overdue, and the report carries ADJ as every overdue result does (and HADJ).
TEST_F(AdjustmentDoors, AResultHeldOverdueBecauseItsAdjustmentIsDatedLaterCarriesADJ) {
  const double day0 = std::floor(kNow) + 10.0 / 24;
  const struct {
    const char* name;
    double adjustedAt, measuredAt;
  } cases[] = {{"adjusted with the clock a year ahead", day0 + 365, day0 + 1},
               {"adjusted with the clock 5 days ahead", day0 + 5, day0 + 1},
               {"measured with the clock a year behind", day0, day0 - 365 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    adjustTSH(c.adjustedAt);
    const Doors seen = measure(c.measuredAt);
    EXPECT_EQ(seen.status, STATUS_ADJUSTMENT_OVERDUE);
    EXPECT_TRUE(seen.flags.split(',').contains("ADJ")) << seen.described();
    EXPECT_TRUE(seen.flags.split(',').contains("HADJ")) << seen.described();
    EXPECT_FALSE(seen.lisValid);
  }
}

// The clock as a lab's PC has it: summer time ending and starting in two zones, steps back of a time
// sync's size and of more, a clock days behind then right, a year ahead. Each row adjusts the TSH kit
// (frequency 14 days) and measures patients at later moments; at each, every door gives one answer: the
// result's status, the adjustment warning asked at that moment, the report's ADJ flag, the LIS send rule
// and the kit window all valid, or all overdue (of unknown age where the clock's story tells of a wrong
// clock). Moments are real ones (UTC); the PC's clock reads them, off by `clockOff` seconds where it was
// set wrong.
TEST_F(AdjustmentDoors, EveryClockScenarioGivesOneAnswerAtEveryDoor) {
  execute("UPDATE Kits SET Kits_ExpDate = 60000 WHERE Kits_ID = ?", {kKitTSH});
  constexpr qint64 kHour = 3600, kDay = 86400;
  enum Kind { AdjustTSH, AdjustFT4, Measure };
  enum Expect { Valid, Overdue, AgeUnknown };
  struct Step {
    Kind kind;
    qint64 at;        // seconds after the row's start, real time
    qint64 clockOff;  // how far the PC's clock is off then
    Expect expect = Valid;
    bool hadj = false;  // the report's HADJ (adjustment dated after the analysis by more than a time sync)
  };
  const QTimeZone berlin("Europe/Berlin"), newYork("America/New_York"), utc = QTimeZone::utc();
  ASSERT_TRUE(berlin.isValid() && newYork.isValid());
  // Summer time ends: Berlin 2026-10-25 01:00 UTC (03:00 CEST becomes 02:00 CET), New York 2026-11-01
  // 06:00 UTC (02:00 EDT becomes 01:00 EST); it starts: Berlin 2026-03-29 01:00 UTC, New York
  // 2026-03-08 07:00 UTC.
  const qint64 berlinEnds = 1792890000, newYorkEnds = 1793512800, berlinStarts = 1774746000, newYorkStarts = 1772953200;
  const struct {
    const char* name;
    QTimeZone zone;
    qint64 start;
    std::vector<Step> steps;
  } rows[] = {
      {"Berlin, summer time ends: adjusted at 02:40 CEST, a patient at 02:10 CET and on later days",
       berlin, berlinEnds - 20 * 60,
       {{AdjustTSH, 0, 0}, {Measure, 30 * 60, 0}, {Measure, 2 * kDay, 0}, {Measure, 11 * kDay, 0},
        {Measure, 14 * kDay + 20 * kHour, 0}, {Measure, 15 * kDay, 0, Overdue}}},
      {"Berlin, summer time ends: another kit adjusted in the repeated hour, then a patient in it",
       berlin, berlinEnds - 20 * 60,
       {{AdjustTSH, 0, 0}, {AdjustFT4, 25 * 60, 0}, {Measure, 40 * 60, 0}, {Measure, 2 * kDay, 0}}},
      {"Berlin, summer time ends: adjusted in the repeated hour's first pass, patients in its second",
       berlin, berlinEnds - 50 * 60,
       {{AdjustTSH, 0, 0}, {Measure, 20 * 60, 0}, {Measure, 55 * 60, 0}, {Measure, 60 * 60, 0}, {Measure, 11 * kDay, 0}}},
      {"New York, summer time ends: adjusted at 01:40 EDT, a patient at 01:10 EST",
       newYork, newYorkEnds - 20 * 60, {{AdjustTSH, 0, 0}, {Measure, 30 * 60, 0}, {Measure, 2 * kDay, 0}}},
      {"Berlin, summer time starts: adjusted at 01:50 CET, a patient at 03:10 CEST",
       berlin, berlinStarts - 10 * 60,
       {{AdjustTSH, 0, 0}, {Measure, 20 * 60, 0}, {Measure, 14 * kDay, 0}, {Measure, 15 * kDay, 0, Overdue}}},
      {"New York, summer time starts: adjusted at 01:50 EST, a patient at 03:10 EDT",
       newYork, newYorkStarts - 10 * 60, {{AdjustTSH, 0, 0}, {Measure, 20 * 60, 0}, {Measure, 2 * kDay, 0}}},
      {"a time sync steps the clock back 1 s after the adjustment", utc, 1790000000,
       {{AdjustTSH, 0, 1}, {Measure, 0, 0, Valid, false}, {Measure, kHour, 0}, {Measure, 3 * kDay, 0}}},
      {"a time sync steps the clock back 30 s after the adjustment", utc, 1790000000,
       {{AdjustTSH, 0, 30}, {Measure, 5, 0, Valid, false}, {Measure, kHour, 0}, {Measure, 3 * kDay, 0}}},
      {"a time sync steps the clock back 120 s after the adjustment", utc, 1790000000,
       {{AdjustTSH, 0, 120}, {Measure, 5, 0, Valid, false}, {Measure, kHour, 0}, {Measure, 3 * kDay, 0}}},
      {"a time sync steps the clock back 10 s between two kits' adjustments", utc, 1790000000,
       {{AdjustTSH, 0, 10}, {AdjustFT4, 1, 0}, {Measure, kHour, 0}, {Measure, 3 * kDay, 0}}},
      {"another kit adjusted with the clock 2 h behind, then right", utc, 1790000000,
       {{AdjustTSH, 0, 0}, {AdjustFT4, 60, -2 * kHour}, {Measure, kHour, 0}, {Measure, 3 * kDay, 0}}},
      {"the clock set back 1 h after the adjustment (it was an hour ahead)", utc, 1790000000,
       {{AdjustTSH, 0, kHour}, {Measure, 60, 0, AgeUnknown, true}, {Measure, 3 * kDay, 0, AgeUnknown}}},
      {"the clock 1 day behind while adjusting, then right", utc, 1790000000,
       {{AdjustTSH, 0, -kDay}, {Measure, kHour, 0}, {Measure, 13 * kDay, 0}, {Measure, 14 * kDay, 0, Overdue}}},
      {"the clock 3 days behind while adjusting, then right", utc, 1790000000,
       {{AdjustTSH, 0, -3 * kDay}, {Measure, kHour, 0}, {Measure, 11 * kDay, 0}, {Measure, 12 * kDay, 0, Overdue}}},
      {"the clock 2 days behind while measuring, then right", utc, 1790000000,
       {{AdjustTSH, 0, 0}, {Measure, kHour, -2 * kDay, AgeUnknown, true}, {Measure, 2 * kHour, 0, AgeUnknown}}},
      {"the clock a year ahead while adjusting, then right", utc, 1790000000,
       {{AdjustTSH, 0, 365 * kDay}, {Measure, kHour, 0, AgeUnknown, true}, {Measure, 2 * kDay, 0, AgeUnknown, true}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const Step& step : row.steps) {
      SCOPED_TRACE(::testing::Message() << "step at " << step.at << " s, clock off by " << step.clockOff << " s");
      setClock(row.zone, row.start + step.at + step.clockOff);
      if (step.kind != Measure) {
        adjustNow(step.kind == AdjustTSH ? kKitTSH : kKitFT4);
        continue;
      }
      const Doors seen = measureNow();
      EXPECT_TRUE(step.expect == Valid ? seen.allValid() : seen.allOverdue()) << seen.described();
      EXPECT_EQ(seen.kitWindowAgeUnknown, step.expect == AgeUnknown) << seen.described();
      EXPECT_EQ(seen.flags.split(',').contains("HADJ"), step.hadj) << seen.described();
    }
  }
}

// The PC's time zone for as long as it lives, as a lab sets it (the process's zone, which the calendar
// days and the local stamps follow).
class ProcessZone {
 public:
  explicit ProcessZone(const char* zone) : m_before(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) { set(zone); }
  ~ProcessZone() {
    if (m_had)
      qputenv("TZ", m_before);
    else
      qunsetenv("TZ");
    tzset();
  }
  static void set(const char* zone) {
    qputenv("TZ", zone);
    tzset();
  }

 private:
  QByteArray m_before;
  bool m_had;
};

// The PC's zone changed between the adjustment and the analysis (a PC moved, or its zone set right):
// the calendar days are counted in one zone, the zone the result is judged in, into which the
// adjustment's moment is taken; every door gives that one answer.
TEST_F(AdjustmentDoors, AfterTheZoneChangedTheDaysAreCountedInTheZoneTheResultIsJudgedIn) {
  execute("UPDATE Kits SET Kits_ExpDate = 60000 WHERE Kits_ID = ?", {kKitTSH});
  const auto at = [](const char* zone, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone(zone)).toSecsSinceEpoch();
  };
  struct Visit {
    const char* zone;
    qint64 moment;
    bool valid;
  };
  const struct {
    const char* name;
    int frequencyDays;
    const char* adjustedIn;
    qint64 adjusted;
    std::vector<Visit> measured;
  } rows[] = {
      {"adjusted in Berlin 11-10 20:00 CET, measured in Tokyo", 1, "Europe/Berlin", at("Europe/Berlin", 11, 10, 20),
       {{"Asia/Tokyo", at("Asia/Tokyo", 11, 12, 1), true},      // 11-11 04:00 JST was the adjustment: a day on
        {"Asia/Tokyo", at("Asia/Tokyo", 11, 12, 23, 50), true},
        {"Asia/Tokyo", at("Asia/Tokyo", 11, 13, 0, 30), false}}},
      {"adjusted in Tokyo 11-20 03:00 JST, measured in Berlin", 1, "Asia/Tokyo", at("Asia/Tokyo", 11, 20, 3),
       {{"Europe/Berlin", at("Europe/Berlin", 11, 20, 23), true},  // 11-19 19:00 CET was the adjustment
        {"Europe/Berlin", at("Europe/Berlin", 11, 21, 22), false}}},
      {"adjusted in Tokyo 11-20 03:00 JST, measured in Berlin, every 14 days", 14, "Asia/Tokyo",
       at("Asia/Tokyo", 11, 20, 3),
       {{"Europe/Berlin", at("Europe/Berlin", 12, 3, 22), true}, {"Europe/Berlin", at("Europe/Berlin", 12, 4, 1), false}}},
  };
  ProcessZone pc("UTC");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    execute("UPDATE Tests SET Tests_CalibrationFreq = ? WHERE Tests_ID = ?", {row.frequencyDays, kTSH});
    ProcessZone::set(row.adjustedIn);
    setClock(QTimeZone(row.adjustedIn), row.adjusted);
    adjustNow(kKitTSH);
    for (const Visit& visit : row.measured) {
      SCOPED_TRACE(QDateTime::fromSecsSinceEpoch(visit.moment, QTimeZone(visit.zone)).toString(Qt::ISODate).toStdString());
      ProcessZone::set(visit.zone);
      setClock(QTimeZone(visit.zone), visit.moment);
      const Doors seen = measureNow();
      EXPECT_TRUE(visit.valid ? seen.allValid() : seen.allOverdue()) << seen.described();
      EXPECT_FALSE(seen.kitWindowAgeUnknown) << seen.described();
      EXPECT_FALSE(seen.flags.split(',').contains("HADJ")) << seen.described();
    }
  }
}

// A kit is usable through the whole of the day printed on its label: a result measured on that day, at
// any hour, is finished without EXP everywhere; from the first minute of the next day it is kit expired
// everywhere (the report's flags are those the LIS is sent).
TEST_F(AdjustmentDoors, TheKitsExpiryDayIsUsableEverywhereAndTheNextDayExpiredEverywhere) {
  const double expiryDay = std::floor(kNow) + 20;
  execute("UPDATE Kits SET Kits_ExpDate = ? WHERE Kits_ID = ?", {expiryDay, kKitTSH});
  adjustTSH(expiryDay - 5 + 10.0 / 24);
  const struct {
    const char* name;
    double at;
    bool expired;
  } cases[] = {{"the day before, 10:05", expiryDay - 1 + 605 * kMinute, false},
               {"the expiry day, 00:05", expiryDay + 5 * kMinute, false},
               {"the expiry day, 10:05", expiryDay + 605 * kMinute, false},
               {"the expiry day, 23:59", expiryDay + 1439 * kMinute, false},
               {"the day after, 00:00:01", expiryDay + 1 + 1.0 / 86400, true},
               {"the day after, 10:05", expiryDay + 1 + 605 * kMinute, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Doors seen = measure(c.at);
    EXPECT_TRUE(seen.allKitExpired(c.expired)) << seen.described();
    if (!c.expired) {
      EXPECT_TRUE(seen.allValid()) << seen.described();
    }
  }
}

// A kit stored without an expiry date (Null) has not expired, by one rule that every door asks: the
// result's status, the kit warning, the report's flags, the LIS send rule and the kit window.
TEST_F(AdjustmentDoors, AKitWithoutAnExpiryDateHasExpiredAtNoDoor) {
  execute("UPDATE Kits SET Kits_ExpDate = NULL WHERE Kits_ID = ?", {kKitTSH});
  ASSERT_TRUE(scalar(QStringLiteral("SELECT Kits_ExpDate FROM Kits WHERE Kits_ID = %1").arg(kKitTSH)).isNull());
  adjustTSH(std::floor(kNow) - 1 + 10.0 / 24);
  const Doors seen = measure(std::floor(kNow) + 605 * kMinute);
  EXPECT_TRUE(seen.allKitExpired(false)) << seen.described();
  EXPECT_TRUE(seen.allValid()) << seen.described();
}

// A result analysed on the expiry day and formatted, sent or shown on a later day keeps what its
// analysis saw; one stored as kit expired keeps EXP whatever its kit's date says later.
TEST_F(AdjustmentDoors, AResultIsJudgedForItsKitsExpiryAtItsAnalysisWheneverItIsShown) {
  const double expiryDay = std::floor(kNow) + 20;
  execute("UPDATE Kits SET Kits_ExpDate = ? WHERE Kits_ID = ?", {expiryDay, kKitTSH});
  adjustTSH(expiryDay - 5 + 10.0 / 24);
  const int32_t onTheDay = [&] {
    platform::Clock::setFixed(expiryDay + 1430 * kMinute);
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, 70, 70, QStringLiteral("P70"));
    const int32_t id = order(sampleId, kKitTSH);
    replay({tsh(70, 70, 5000)});
    return id;
  }();
  const Doors after = measure(expiryDay + 3);
  EXPECT_TRUE(after.allKitExpired(true)) << after.described();
  const Doors dayResult = doors(onTheDay);
  EXPECT_EQ(dayResult.status, STATUS_FINISHED) << dayResult.described();
  EXPECT_FALSE(dayResult.flags.split(',').contains("EXP")) << dayResult.described();

  // The kit relabelled with a later date: the result stored as kit expired still says so.
  execute("UPDATE Kits SET Kits_ExpDate = ? WHERE Kits_ID = ?", {expiryDay + 100, kKitTSH});
  const int32_t expiredResult = scalar("SELECT MAX(Res_ID) FROM Results WHERE Res_Status = 31").toInt();
  ASSERT_NE(expiredResult, 0);
  EXPECT_TRUE(doors(expiredResult).flags.split(',').contains("EXP"));
}

// The kit's adjustment made last, by its key, is the one the dose, the adjustment records and the kit
// window take, whatever the clock stamped on it.
TEST_F(AdjustmentDoors, TheAdjustmentMadeLastIsTheOneEveryDoorTakes) {
  const int32_t first = adjustTSH(kNow + 365);
  execute("UPDATE AdjustmentHistories SET AdjHist_Slope = 2.5 WHERE AdjHist_ID = ?", {first});
  const int32_t last = adjustTSH(kNow);
  platform::Clock::setFixed(kNow + 5 * kMinute);
  EXPECT_EQ(main->GetReagentSeverity(kKitTSH, true).lAdjustmentHistoryID, last);
  EXPECT_EQ(main->RetrieveAdjustmentStatus(kKitTSH, false, 0).lAdjustmentHistoryID, last);
  reagentry::KitCollaborator kits;
  ASSERT_TRUE(kits.FindKit(QStringLiteral("TSH"), 0));
  EXPECT_DOUBLE_EQ(kits.GetKitInfo().dSlope, kSlope);
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 60, 60, QStringLiteral("P60"));
  const int32_t resultId = order(sampleId, kKitTSH);
  replay({tsh(60, 60, 5000)});
  EXPECT_EQ(result(resultId, "Res_AdjustmentHistoriesID").toInt(), last);
  EXPECT_NEAR(result(resultId, "Res_CalcAnswer").toDouble(), doseOf(kKitTSH, 5000, kSlope, kIntercept), 1e-9);
}

}  // namespace
