// A moment's local day count in the zone a reference was stamped in: through summer time's changes in
// both directions, half-hour and quarter-hour zones, and a reference stamped in another zone than the
// PC has now, the same day count as Qt's local time of the moment gives, and the zone set anew while
// the program runs counts at the next judgement; the frequency decided without the zone where it could
// not change the answer. The stored facts that an adjustment's stamps are wrong, asked in one statement.
#include "database/adjustmentvalidity.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/oledate.h"
#include "schema/testing/queryplansteps.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>

using strongbox::AdjustmentValidity;

namespace {

// The zone of this process for the test's time (TZ), as it was after.
class ZoneOfProcess {
 public:
  ZoneOfProcess() : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ")) {}
  ~ZoneOfProcess() {
    if (m_had) qputenv("TZ", m_before); else qunsetenv("TZ");
    ::tzset();
  }
  // The zone set; `read` has the C library read it at once, else it is left to whoever reads it next.
  static void set(const char* zone, bool read = true) {
    qputenv("TZ", zone);
    if (read) ::tzset();
  }

 private:
  bool m_had;
  QByteArray m_before;
};

// The moment's local wall time by Qt's local time, in the zone given, as a day count.
double localByQt(int64_t moment) {
  const QDateTime inZone = QDateTime::fromSecsSinceEpoch(moment, Qt::LocalTime);
  return platform::OleDate::fromDateTime(QDateTime(inZone.date(), inZone.time(), Qt::UTC));
}

// The same answer worked out with Qt's local time alone: the zone's offset at the reference against
// the reference's own.
double expectedLocalInZoneOf(const AdjustmentValidity::Stamp& stamp, const AdjustmentValidity::Stamp& reference) {
  const int64_t referenceOffset =
      (platform::OleDate::toDateTime(reference.local).toSecsSinceEpoch() - *reference.utc + 30) / 60 * 60;
  if (QDateTime::fromSecsSinceEpoch(*reference.utc, Qt::LocalTime).offsetFromUtc() == referenceOffset)
    return localByQt(*stamp.utc);
  return platform::OleDate::fromDateTime(QDateTime::fromSecsSinceEpoch(*stamp.utc + referenceOffset, Qt::UTC));
}

int64_t utc(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

TEST(AdjustmentValidity, AMomentsLocalDayInTheReferencesZoneIsWhatTheZonesLocalTimeGives) {
  const ZoneOfProcess keep;
  const struct {
    const char* zone;
    int64_t around;  // a change of the zone's offset (or any moment where it has none)
  } zones[] = {
      {"Europe/Berlin", utc(2026, 3, 29, 1, 0)},    {"Europe/Berlin", utc(2026, 10, 25, 1, 0)},
      {"America/New_York", utc(2026, 3, 8, 7, 0)},  {"America/New_York", utc(2026, 11, 1, 6, 0)},
      {"Australia/Lord_Howe", utc(2026, 4, 4, 15, 0)}, {"Asia/Kathmandu", utc(2026, 6, 1, 18, 15)},
      {"Asia/Tokyo", utc(2026, 11, 11, 15, 0)},     {"UTC", utc(2026, 12, 31, 23, 59)},
  };
  // Steps from the change, both ways, over a day: moments in the repeated or missing hour among them.
  const int64_t steps[] = {-86400, -3600 - 1, -3600, -1800, -1, 0, 1, 1800, 3599, 3600, 7200, 86400};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    ZoneOfProcess::set(z.zone);
    for (const int64_t referenceStep : steps) {
      const int64_t referenceMoment = z.around + referenceStep;
      // Stamped in the zone the PC has, in a zone nine hours east, and in one five and a half west.
      for (const int64_t otherOffset : {int64_t(0), int64_t(9 * 3600), int64_t(-5 * 3600 - 1800)}) {
        const double referenceLocal =
            otherOffset == 0 ? localByQt(referenceMoment)
                             : platform::OleDate::fromDateTime(QDateTime::fromSecsSinceEpoch(referenceMoment + otherOffset, Qt::UTC));
        const AdjustmentValidity::Stamp reference(referenceLocal, referenceMoment);
        for (const int64_t stampStep : steps) {
          const AdjustmentValidity::Stamp stamp(1.0, z.around + stampStep);
          EXPECT_DOUBLE_EQ(AdjustmentValidity::localInZoneOf(stamp, reference), expectedLocalInZoneOf(stamp, reference))
              << "reference " << referenceMoment << " offset " << otherOffset << " stamp " << *stamp.utc;
        }
      }
    }
  }
}

TEST(AdjustmentValidity, TheZoneSetAnewWhileTheProgramRunsCountsAtTheNextJudgement) {
  const ZoneOfProcess keep;
  // Judged at 20:00 in Berlin in winter (04:00 the next day in Tokyo); the stamp is of a summer night,
  // 23:30 in Berlin by its summer time, 06:30 the next morning in Tokyo. Only the zone's own rules give
  // Berlin's summer hour: the reference's offset alone would give 22:30.
  const int64_t judged = utc(2026, 11, 10, 19, 0);
  const int64_t stamped = utc(2026, 7, 1, 21, 30);
  const struct {
    const char* zone;
    double judgedLocal, stampLocal;
  } cases[] = {{"Europe/Berlin", platform::OleDate::fromParts(2026, 11, 10, 20, 0, 0), platform::OleDate::fromParts(2026, 7, 1, 23, 30, 0)},
               {"Asia/Tokyo", platform::OleDate::fromParts(2026, 11, 11, 4, 0, 0), platform::OleDate::fromParts(2026, 7, 2, 6, 30, 0)},
               {"Europe/Berlin", platform::OleDate::fromParts(2026, 11, 10, 20, 0, 0), platform::OleDate::fromParts(2026, 7, 1, 23, 30, 0)}};
  ZoneOfProcess::set("UTC");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // Set as a PC's zone is set: nothing in the program is told.
    ZoneOfProcess::set(c.zone, false);
    const AdjustmentValidity::Stamp reference(c.judgedLocal, judged);
    EXPECT_DOUBLE_EQ(AdjustmentValidity::localInZoneOf(AdjustmentValidity::Stamp(0.5, stamped), reference), c.stampLocal);
    // A stamp without a moment, or a reference without one, keeps its own day count.
    EXPECT_DOUBLE_EQ(AdjustmentValidity::localInZoneOf(AdjustmentValidity::Stamp(0.5), reference), 0.5);
    EXPECT_DOUBLE_EQ(AdjustmentValidity::localInZoneOf(AdjustmentValidity::Stamp(0.5, stamped), AdjustmentValidity::Stamp(c.judgedLocal)), 0.5);
  }
}

// Where the frequency is decided by more than two days either way the adjustment's day is not taken
// into the zone; everywhere the answer is the conversion's. The widest shift there is: stamped at -11
// hours, judged (and the PC now) at +14; and the other way round; and one zone throughout.
TEST(AdjustmentValidity, TheFrequencyDecidedWithoutTheZoneIsTheConversionsAnswer) {
  const ZoneOfProcess keep;
  const struct {
    const char* zone;  // the PC's now, the zone judged in
    int stampedOffsetHours, judgedOffsetHours;
  } zones[] = {{"Pacific/Kiritimati", -11, 14}, {"Pacific/Pago_Pago", 14, -11}, {"Europe/Berlin", 1, 1}};
  const int64_t base = utc(2026, 1, 10, 0, 0);
  const auto local = [](int64_t moment, int offsetHours) {
    return platform::OleDate::fromDateTime(QDateTime::fromSecsSinceEpoch(moment + offsetHours * 3600, Qt::UTC));
  };
  int decidedBothWays = 0;
  for (const auto& z : zones) {
    ZoneOfProcess::set(z.zone);
    for (const int frequency : {0, 1, 7, 30})
      for (int stampHour = 0; stampHour < 24; stampHour += 1)
        for (int judgedHours = -24; judgedHours <= (frequency + 5) * 24; judgedHours += 5) {
          const int64_t stamped = base + stampHour * 3600;
          const int64_t judged = stamped + judgedHours * 3600;
          AdjustmentValidity::Adjustment adjustment;
          adjustment.status = 10;
          adjustment.stampedAt = local(stamped, z.stampedOffsetHours);
          adjustment.stampedUtc = stamped;
          const AdjustmentValidity::Stamp judgedAt(local(judged, z.judgedOffsetHours), judged);
          const bool converted = AdjustmentValidity::withinFrequency(
              AdjustmentValidity::localInZoneOf(adjustment.stamped(), judgedAt), frequency, judgedAt.local);
          EXPECT_EQ(AdjustmentValidity::withinFrequencyAt(adjustment, frequency, judgedAt), converted)
              << z.zone << " frequency " << frequency << " stamped " << stampHour << " h, judged " << judgedHours << " h later";
          decidedBothWays += converted ? 1 : 0;
        }
  }
  EXPECT_GT(decidedBothWays, 0);
}

// The adjustment with its moments and a result's moment in one read; and whether a later row of its
// kit, or a result judged with it, was stamped clearly before it was made, asked in one statement that
// reads indexes alone.
class AdjustmentValidityStored : public ::testing::Test {
 public:  // the cases' steps add rows through these
  static constexpr double kMade = 46000.5;  // 2025-12-09 12:00, local time = UTC here
  static int64_t momentOf(double local) { return static_cast<int64_t>(std::llround((local - 25569.0) * 86400.0)); }
  // An adjustment of the kit stamped (created and ended) at `local`, its moments `local` shifted by
  // `momentShiftSeconds` (none when the shift is not given).
  int32_t addAdjustment(int32_t kitId, double local, std::optional<int64_t> momentShiftSeconds) {
    db.execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus, "
                              "AdjHist_CalibrationDate, AdjHist_TimeCreated) VALUES (?, 10, ?, ?)"),
               {kitId, local, local});
    const int32_t id = db.scalar(QStringLiteral("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories")).toInt();
    const QVariant moment = momentShiftSeconds ? QVariant(static_cast<qlonglong>(momentOf(local) + *momentShiftSeconds))
                                               : QVariant::fromValue(nullptr);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO AdjustmentMoments VALUES (?, ?, ?)"), {id, moment, moment});
    return id;
  }
  int32_t addResult(int32_t adjustmentId, double analysedLocal, std::optional<int64_t> momentShiftSeconds) {
    const int32_t sample = db.addSample(1, 1, 1, QStringLiteral("S"));
    const int32_t id = db.addResult(sample, 1, 20);
    db.execute(QStringLiteral("UPDATE Results SET Res_AdjustmentHistoriesID = ?, Res_TimeAnalyzed = ? WHERE Res_ID = ?"),
               {adjustmentId, analysedLocal, id});
    db.execute(QStringLiteral("DELETE FROM ResultMoments WHERE RM_ResultsID = ?"), {id});
    if (momentShiftSeconds)
      db.execute(QStringLiteral("INSERT INTO ResultMoments VALUES (?, ?)"),
                 {id, static_cast<qlonglong>(momentOf(analysedLocal) + *momentShiftSeconds)});
    return id;
  }

  strongbox::testsupport::StrongboxTestDatabase db;
};

TEST_F(AdjustmentValidityStored, TheAdjustmentAndTheResultsMomentAreReadTogether) {
  const int32_t adjustment = addAdjustment(50, kMade, 0);
  const int32_t result = addResult(adjustment, kMade + 0.25, 7);
  const auto read = AdjustmentValidity::readWithAnalysis(db.main(), adjustment, result);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->adjustment.id, adjustment);
  EXPECT_EQ(read->adjustment.kitId, 50);
  EXPECT_EQ(read->adjustment.status, 10);
  EXPECT_DOUBLE_EQ(read->adjustment.stampedAt, kMade);
  EXPECT_EQ(read->adjustment.stampedUtc, momentOf(kMade));
  EXPECT_EQ(read->adjustment.createdUtc, momentOf(kMade));
  EXPECT_EQ(read->analysedUtc, momentOf(kMade + 0.25) + 7);
  // No result, a result without a moment, an adjustment without moments, no adjustment.
  EXPECT_FALSE(AdjustmentValidity::readWithAnalysis(db.main(), adjustment, 0)->analysedUtc);
  EXPECT_FALSE(AdjustmentValidity::readWithAnalysis(db.main(), adjustment, addResult(adjustment, kMade, std::nullopt))->analysedUtc);
  const auto bare = AdjustmentValidity::readWithAnalysis(db.main(), addAdjustment(50, kMade, std::nullopt), result);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->adjustment.stampedUtc);
  EXPECT_FALSE(bare->adjustment.createdUtc);
  EXPECT_EQ(bare->analysedUtc, momentOf(kMade + 0.25) + 7);
  EXPECT_FALSE(AdjustmentValidity::readWithAnalysis(db.main(), 999999, result));
  EXPECT_EQ(AdjustmentValidity::read(db.main(), adjustment)->stampedUtc, momentOf(kMade));
}

TEST_F(AdjustmentValidityStored, AnEarlierStampOfTheKitOrOfAResultJudgedWithItIsFoundInOneIndexedStatement) {
  const int64_t hour = 3600;
  const struct {
    const char* what;
    std::function<void(AdjustmentValidityStored&, int32_t adjustment)> add;
    bool followed;
  } cases[] = {
      {"nothing after it", [](auto&, int32_t) {}, false},
      {"a later adjustment of the kit made an hour before", [&](auto& t, int32_t) { t.addAdjustment(50, kMade, -hour); }, true},
      {"a later adjustment of the kit a minute before (a time sync)", [&](auto& t, int32_t) { t.addAdjustment(50, kMade, -60); }, false},
      {"a later adjustment of the kit stamped a day before, no moments",
       [](auto& t, int32_t) { t.addAdjustment(50, kMade - 1.0, std::nullopt); }, true},
      {"a later adjustment of another kit made an hour before", [&](auto& t, int32_t) { t.addAdjustment(51, kMade, -hour); }, false},
      {"a result judged with it analysed an hour before", [&](auto& t, int32_t a) { t.addResult(a, kMade, -hour); }, true},
      {"a result judged with it analysed a minute before", [&](auto& t, int32_t a) { t.addResult(a, kMade, -60); }, false},
      {"a result judged with it analysed a day before, no moment",
       [](auto& t, int32_t a) { t.addResult(a, kMade - 1.0, std::nullopt); }, true},
      {"a result judged with it analysed after it", [&](auto& t, int32_t a) { t.addResult(a, kMade + 0.1, 0); }, false},
      {"a result judged with another adjustment analysed an hour before",
       [&](auto& t, int32_t a) { t.addResult(a - 1, kMade, -hour); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db.main().executeScript(QStringLiteral("SAVEPOINT stamps"));
    addAdjustment(50, kMade - 10.0, 0);  // the adjustment before it
    const int32_t adjustment = addAdjustment(50, kMade, 0);
    c.add(*this, adjustment);
    const auto read = AdjustmentValidity::read(db.main(), adjustment);
    ASSERT_TRUE(read);
    EXPECT_EQ(AdjustmentValidity::followedByEarlierStamp(db.main(), *read), c.followed);
    db.main().executeScript(QStringLiteral("ROLLBACK TO stamps; RELEASE stamps"));
  }
  const QStringList steps = schema::testing::queryPlanSteps(db.main(), AdjustmentValidity::followedByEarlierStampQuery());
  // The statement's own row of two answers is no table.
  EXPECT_EQ(schema::testing::fullScans(steps), QStringList{QStringLiteral("SCAN CONSTANT ROW")}) << steps.join("; ").toStdString();
  EXPECT_TRUE(steps.join("; ").contains(QStringLiteral(
      "INDEX Results_AdjustmentAnalyzed (Res_AdjustmentHistoriesID=? AND Res_TimeAnalyzed>? AND Res_TimeAnalyzed<?)")))
      << steps.join("; ").toStdString();
  EXPECT_TRUE(steps.join("; ").contains(QStringLiteral("AdjustmentHistories_Kit (AdjHist_KitsID=? AND rowid>?)")))
      << steps.join("; ").toStdString();
}

}  // namespace
