#include "database/adjustmentvalidity.h"

#include "globals/varenluxglobals.h"
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace strongbox {

using platform::VariantConvert;

namespace {

constexpr int32_t kAccepted = globals::CALIBRATION_ADJUSTED;
constexpr double kOneSecond = 1.0 / 86400.0;
// Between local stamps, where a row keeps no moment: a time sync's step and summer time's repeated hour.
constexpr double kStepDays = static_cast<double>(platform::TimeSync::kLargestLocalStepBackSeconds) / 86400.0;
// A local stamp lies from its moment by the zone's offset, which changes by less than a day between
// any two rows: a row clearly before a moment is stamped before that moment's local stamp plus a day.
constexpr double kLargestZoneChangeDays = 1.0;
// The day count of 1970-01-01, the start of the moments.
constexpr double kUnixEpochDayCount = 25569.0;
// A stamp whose local time lies from its moment by more than any zone's offset was not stamped by one
// clock: its day is always converted.
constexpr double kLargestStampOffsetSeconds = 16.0 * 3600.0;
// Taken into a zone (at most 25 hours from UTC), such a stamp moves by less than 41 hours: across two
// midnights at most.
constexpr double kLargestZoneShiftDays = 2.0;

// Built where it is asked for: callers keep statements made from it in constants of their own, which may
// be made before this file's.
QString adjustmentColumns() {
  return QStringLiteral(
      "AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate, AdjHist_TimeCreated, "
      "(SELECT AM_CalibratedUTC FROM AdjustmentMoments WHERE AM_AdjustmentHistoriesID = AdjHist_ID), "
      "(SELECT AM_CreatedUTC FROM AdjustmentMoments WHERE AM_AdjustmentHistoriesID = AdjHist_ID)");
}
enum AdjustmentColumn { AdjId, AdjKitId, AdjStatus, AdjStampedAt, AdjCreatedAt, AdjStampedUtc, AdjCreatedUtc, AdjColumnCount };

const platform::db::HashedText kAnalysisMomentSql(
    QStringLiteral("SELECT RM_AnalyzedUTC FROM ResultMoments WHERE RM_ResultsID = ?"));
// The adjustment with its moments by a join (the side table is keyed by the adjustment's key: one row at
// most) and the result's moment (?2) in the same read.
const platform::db::HashedText kAdjustmentWithAnalysisSql(QStringLiteral(
    "SELECT AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate, AdjHist_TimeCreated, "
    "AM_CalibratedUTC, AM_CreatedUTC, (SELECT RM_AnalyzedUTC FROM ResultMoments WHERE RM_ResultsID = ?2) "
    "FROM AdjustmentHistories LEFT JOIN AdjustmentMoments ON AM_AdjustmentHistoriesID = AdjHist_ID "
    "WHERE AdjHist_ID = ?1"));
// Whether a stamp (its local day count and its moment) lies clearly before the moment made (?3 local,
// ?4 in UTC or Null): by the moments when both are kept, else by the local stamps.
QString clearlyBefore(const QString& local, const QString& utc) {
  return QStringLiteral("(%1 > 0 AND CASE WHEN %2 IS NOT NULL AND ?4 IS NOT NULL THEN %2 < ?4 - ?5 "
                        "ELSE %1 < ?3 - ?6 END)")
      .arg(local, utc);
}
// A later adjustment of the same kit that began or ended clearly before this one was made (by the kit's
// index), or a result judged with the adjustment analysed clearly before the adjustment was made (a result
// is linked to an adjustment only once it exists; by the index of results by adjustment and analysis,
// whose range on the local stamp bounds the rows read): one statement, one step.
const platform::db::HashedText kFollowedByEarlierStampSql(
    QStringLiteral("SELECT EXISTS (SELECT 1 FROM AdjustmentHistories LEFT JOIN AdjustmentMoments ON "
                   "AM_AdjustmentHistoriesID = AdjHist_ID WHERE AdjHist_KitsID = ?1 AND AdjHist_ID > ?2 AND (%1 OR %2)) "
                   "OR EXISTS (SELECT 1 FROM Results LEFT JOIN ResultMoments ON RM_ResultsID = Res_ID WHERE "
                   "Res_AdjustmentHistoriesID = ?2 AND Res_AdjustmentHistoriesID > 0 AND Res_TimeAnalyzed > 0 AND Res_TimeAnalyzed < ?3 + ?7 AND %3)")
        .arg(clearlyBefore(QStringLiteral("AdjHist_TimeCreated"), QStringLiteral("AM_CreatedUTC")),
             clearlyBefore(QStringLiteral("AdjHist_CalibrationDate"), QStringLiteral("AM_CalibratedUTC")),
             clearlyBefore(QStringLiteral("Res_TimeAnalyzed"), QStringLiteral("RM_AnalyzedUTC"))));

double dayCountOf(const QVariant& value) {
  return VariantConvert::isNullOrEmpty(value) ? 0.0 : VariantConvert::toDouble(value);
}

std::optional<int64_t> momentOfColumn(const QVariant& value) {
  if (VariantConvert::isNullOrEmpty(value)) return std::nullopt;
  return value.toLongLong();
}

QVariant momentOrNull(const std::optional<int64_t>& moment) {
  return moment ? QVariant(static_cast<qlonglong>(*moment)) : QVariant::fromValue(nullptr);
}

}  // namespace

AdjustmentValidity::Stamp AdjustmentValidity::Stamp::now() {
  return {platform::Clock::now(), platform::Clock::utcSeconds()};
}

AdjustmentValidity::Stamp AdjustmentValidity::Stamp::fromColumns(const QVariant& local, const QVariant& utc) {
  return {dayCountOf(local), momentOfColumn(utc)};
}

double AdjustmentValidity::secondsBetween(const Stamp& from, const Stamp& to) {
  if (from.utc && to.utc) return static_cast<double>(*to.utc - *from.utc);
  return (to.local - from.local) * 86400.0;
}

bool AdjustmentValidity::clearlyLater(const Stamp& later, const Stamp& earlier) {
  if (later.utc && earlier.utc) return platform::TimeSync::clearlyLater(secondsBetween(earlier, later));
  return platform::TimeSync::clearlyLaterLocal(later.local - earlier.local);
}

double AdjustmentValidity::localInZoneOf(const Stamp& stamp, const Stamp& reference) {
  using platform::OleDate;
  if (!stamp.utc || !reference.utc || reference.local <= 0.0) return stamp.local;
  // The reference's offset from UTC, as its two stamps tell it (to the minute: the two were read from
  // the clock a moment apart).
  const int64_t referenceOffset =
      (OleDate::toDateTime(reference.local).toSecsSinceEpoch() - *reference.utc + 30) / 60 * 60;
  // The zone the PC has now, read once for both moments (a zone changed under a running program
  // counts from the next judgement on); Qt's local time read the zone's file again at every step,
  // several times a judgement.
  ::tzset();
  const auto localParts = [](int64_t moment, tm& parts) {
    const auto seconds = static_cast<time_t>(moment);
    return ::localtime_r(&seconds, &parts) != nullptr;
  };
  tm atReference{};
  QDateTime local;
  if (!localParts(*reference.utc, atReference)) {
    local = QDateTime::fromSecsSinceEpoch(*stamp.utc + referenceOffset, Qt::UTC);
  } else if (atReference.tm_gmtoff == referenceOffset) {
    // The zone the PC has now is the reference's: its rules (summer time) place the moment.
    tm atStamp{};
    if (!localParts(*stamp.utc, atStamp)) return stamp.local;
    local = QDateTime(QDate(atStamp.tm_year + 1900, atStamp.tm_mon + 1, atStamp.tm_mday),
                      QTime(atStamp.tm_hour, atStamp.tm_min, atStamp.tm_sec), Qt::UTC);
  } else {
    local = QDateTime::fromSecsSinceEpoch(*stamp.utc + referenceOffset, Qt::UTC);
  }
  return OleDate::fromDateTime(local);
}

AdjustmentValidity::Stamp AdjustmentValidity::Adjustment::madeAt() const {
  if (stampedAt > 0.0 && createdAt > 0.0) return secondsBetween(created(), stamped()) < 0 ? stamped() : created();
  return stampedAt > 0.0 ? stamped() : created();
}

AdjustmentValidity::Stamp AdjustmentValidity::Adjustment::lastStamp() const {
  if (stampedAt > 0.0 && createdAt > 0.0) return secondsBetween(created(), stamped()) < 0 ? created() : stamped();
  return stampedAt > 0.0 ? stamped() : created();
}

QString AdjustmentValidity::columns() { return adjustmentColumns(); }

QString AdjustmentValidity::analysisMomentColumn() {
  return QStringLiteral("(SELECT RM_AnalyzedUTC FROM ResultMoments WHERE RM_ResultsID = Res_ID)");
}

std::optional<int64_t> AdjustmentValidity::analysisMomentOf(platform::db::Connection& connection, int32_t resultId) {
  platform::db::Connection::Lease statement = connection.prepareCached(kAnalysisMomentSql);
  statement->bind(1, QVariant(resultId));
  if (!statement->step()) return std::nullopt;
  return momentOfColumn(statement->value(0));
}

AdjustmentValidity::Adjustment AdjustmentValidity::fromColumns(const QVariant& id, const QVariant& kitId,
                                                               const QVariant& status, const QVariant& stampedAt,
                                                               const QVariant& createdAt) {
  const auto key = [](const QVariant& value) {
    return VariantConvert::isNullOrEmpty(value) ? int32_t(0) : VariantConvert::toLong(value);
  };
  return {key(id), key(kitId), key(status), dayCountOf(stampedAt), dayCountOf(createdAt), std::nullopt, std::nullopt};
}

AdjustmentValidity::Adjustment AdjustmentValidity::fromRow(const QVariantList& row, qsizetype first) {
  const auto at = [&](int column) { return row.value(first + column); };
  Adjustment adjustment = fromColumns(at(AdjId), at(AdjKitId), at(AdjStatus), at(AdjStampedAt), at(AdjCreatedAt));
  adjustment.stampedUtc = momentOfColumn(at(AdjStampedUtc));
  adjustment.createdUtc = momentOfColumn(at(AdjCreatedUtc));
  return adjustment;
}

std::optional<AdjustmentValidity::Adjustment> AdjustmentValidity::read(platform::db::Connection& connection,
                                                                       int32_t adjustmentId) {
  auto read = readWithAnalysis(connection, adjustmentId, 0);
  if (!read) return std::nullopt;
  return read->adjustment;
}

std::optional<AdjustmentValidity::AdjustmentAndAnalysis> AdjustmentValidity::readWithAnalysis(
    platform::db::Connection& connection, int32_t adjustmentId, int32_t resultId) {
  platform::db::Connection::Lease statement = connection.prepareCached(kAdjustmentWithAnalysisSql);
  statement->bind(1, QVariant(adjustmentId));
  statement->bind(2, QVariant(resultId));
  if (!statement->step()) return std::nullopt;
  QVariantList row;
  for (int column = 0; column < AdjColumnCount; ++column) row << statement->value(column);
  return AdjustmentAndAnalysis{fromRow(row), momentOfColumn(statement->value(AdjColumnCount))};
}

bool AdjustmentValidity::withinFrequency(double stampedAt, int32_t frequencyDays, double judgedAt) {
  using platform::OleDate;
  return OleDate::datePart(judgedAt) - OleDate::datePart(stampedAt) <= static_cast<double>(frequencyDays);
}

double AdjustmentValidity::lastValidMoment(double stampedAt, int32_t frequencyDays) {
  return platform::OleDate::datePart(stampedAt) + frequencyDays + 1.0 - kOneSecond;
}

QString AdjustmentValidity::followedByEarlierStampQuery() { return kFollowedByEarlierStampSql.text; }

bool AdjustmentValidity::followedByEarlierStamp(platform::db::Connection& connection, const Adjustment& adjustment) {
  const Stamp made = adjustment.madeAt();
  const QVariantList values{adjustment.kitId,
                            adjustment.id,
                            made.local,
                            momentOrNull(made.utc),
                            static_cast<qlonglong>(kLargestTimeSyncStepSeconds),
                            kStepDays,
                            kLargestZoneChangeDays};
  platform::db::Connection::Lease statement = connection.prepareCached(kFollowedByEarlierStampSql);
  statement->bindAll(values);
  return statement->step() && statement->value(0).toInt() != 0;
}

bool AdjustmentValidity::datedAfterAnalysis(const Adjustment& adjustment, const Stamp& analysedAt) {
  // A time sync's step is allowed, by the moments or by the local stamps alike: a result really held while
  // its adjustment ran is one the reader must know of, summer time's night or not.
  return adjustment.status == kAccepted && adjustment.stampedAt > 0.0 &&
         platform::TimeSync::clearlyLater(secondsBetween(analysedAt, adjustment.stamped()));
}

bool AdjustmentValidity::withinFrequencyAt(const Adjustment& adjustment, int32_t frequencyDays,
                                           const Stamp& judgedAt) {
  // The zone moves the adjustment's day by two days at most: its local stamp lies from its moment by the
  // offset it was stamped in, and the day counted lies from the moment by a zone's offset too. Where the
  // frequency is decided by more than that either way, the conversion could not change the answer.
  using platform::OleDate;
  const Stamp stamped = adjustment.stamped();
  if (stamped.utc && stamped.local > 0.0) {
    const double stampedOffset = (stamped.local - kUnixEpochDayCount) * 86400.0 - static_cast<double>(*stamped.utc);
    if (std::abs(stampedOffset) <= kLargestStampOffsetSeconds) {
      const double days = OleDate::datePart(judgedAt.local) - OleDate::datePart(stamped.local);
      if (days + kLargestZoneShiftDays <= frequencyDays) return true;
      if (days - kLargestZoneShiftDays > frequencyDays) return false;
    }
  }
  return withinFrequency(localInZoneOf(adjustment.stamped(), judgedAt), frequencyDays, judgedAt.local);
}

AdjustmentValidity::Verdict AdjustmentValidity::byDates(const Adjustment& adjustment, bool followedByEarlierStamp,
                                                        int32_t frequencyDays, const Stamp& judgedAt, Moment moment) {
  // Made clearly after the moment it is judged at: the clock was ahead when it was made (or is behind now).
  const Stamp made = moment == Moment::Now ? adjustment.lastStamp() : adjustment.madeAt();
  if (followedByEarlierStamp || clearlyLater(made, judgedAt)) return Verdict::AgeUnknown;
  if (!withinFrequencyAt(adjustment, frequencyDays, judgedAt)) return Verdict::Overdue;
  return Verdict::Valid;
}

AdjustmentValidity::Verdict AdjustmentValidity::judgeNow(platform::db::Connection& connection,
                                                         const Adjustment& adjustment, int32_t frequencyDays,
                                                         const Stamp& now) {
  if (adjustment.status != kAccepted) return Verdict::NotAccepted;
  return byDates(adjustment, followedByEarlierStamp(connection, adjustment), frequencyDays, now, Moment::Now);
}

AdjustmentValidity::Verdict AdjustmentValidity::judgeStoredResult(int32_t resultStatus,
                                                                  const std::optional<Adjustment>& adjustment,
                                                                  int32_t frequencyDays, const Stamp& analysedAt) {
  if (!adjustment || adjustment->status != kAccepted) return Verdict::NotAccepted;
  // Its calculation judged the adjustment at this same moment with every fact it had, and an age found
  // unknown then stays unknown: a result stored as adjustment overdue is overdue.
  if (resultStatus == globals::STATUS_ADJUSTMENT_OVERDUE) return Verdict::Overdue;
  // Otherwise the calendar: an adjustment dated after the analysis (a result held while it ran) is valid.
  return withinFrequencyAt(*adjustment, frequencyDays, analysedAt) ? Verdict::Valid : Verdict::Overdue;
}

std::optional<double> AdjustmentValidity::momentOf(const QVariant& analysedAt, const QVariant& createdAt) {
  if (!VariantConvert::isNullOrEmpty(analysedAt) && VariantConvert::toDouble(analysedAt) != 0.0)
    return VariantConvert::toDouble(analysedAt);
  if (VariantConvert::isNullOrEmpty(createdAt)) return std::nullopt;
  return VariantConvert::toDouble(createdAt);
}

}  // namespace strongbox
