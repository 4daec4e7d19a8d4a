// A moment's local day count in the zone a reference was stamped in: through summer time's changes in
// both directions, half-hour and quarter-hour zones, and a reference stamped in another zone than the
// PC has now, the same day count as Qt's local time of the moment gives, and the zone set anew while
// the program runs counts at the next judgement.
#include "database/adjustmentvalidity.h"
#include "platform/core/oledate.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <ctime>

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

}  // namespace
