#include "database/adjustmentvalidity.h"

#include "globals/varenluxglobals.h"
#include "platform/core/oledate.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <algorithm>

namespace strongbox {

using platform::VariantConvert;

namespace {

constexpr int32_t kAccepted = globals::CALIBRATION_ADJUSTED;
constexpr double kOneSecond = 1.0 / 86400.0;

const platform::db::HashedText kAdjustmentSql(QStringLiteral(
    "SELECT AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate, AdjHist_TimeCreated "
    "FROM AdjustmentHistories WHERE AdjHist_ID = ?"));
// A later adjustment of any kit that began or ended before this one was made.
const platform::db::HashedText kLaterAdjustmentStampedBeforeSql(QStringLiteral(
    "SELECT 1 FROM AdjustmentHistories WHERE AdjHist_ID > ?1 AND "
    "((AdjHist_TimeCreated > 0 AND AdjHist_TimeCreated < ?2) OR "
    "(AdjHist_CalibrationDate > 0 AND AdjHist_CalibrationDate < ?2)) LIMIT 1"));
// A result judged with the adjustment, analysed before the adjustment was made: a result is linked to an
// adjustment only once it exists.
const platform::db::HashedText kResultAnalysedBeforeSql(QStringLiteral(
    "SELECT 1 FROM Results WHERE Res_KitsID = ?1 AND Res_AdjustmentHistoriesID = ?2 AND "
    "Res_TimeAnalyzed > 0 AND Res_TimeAnalyzed < ?3 LIMIT 1"));

double dayCountOf(const QVariant& value) {
  return VariantConvert::isNullOrEmpty(value) ? 0.0 : VariantConvert::toDouble(value);
}

bool anyRow(platform::db::Connection& connection, const platform::db::HashedText& sql, const QVariantList& values) {
  platform::db::Connection::Lease statement = connection.prepareCached(sql);
  statement->bindAll(values);
  return statement->step();
}

}  // namespace

double AdjustmentValidity::Adjustment::madeAt() const {
  if (stampedAt > 0.0 && createdAt > 0.0) return std::min(stampedAt, createdAt);
  return std::max(stampedAt, createdAt);
}

AdjustmentValidity::Adjustment AdjustmentValidity::fromColumns(const QVariant& id, const QVariant& kitId,
                                                               const QVariant& status, const QVariant& stampedAt,
                                                               const QVariant& createdAt) {
  const auto key = [](const QVariant& value) {
    return VariantConvert::isNullOrEmpty(value) ? int32_t(0) : VariantConvert::toLong(value);
  };
  return {key(id), key(kitId), key(status), dayCountOf(stampedAt), dayCountOf(createdAt)};
}

std::optional<AdjustmentValidity::Adjustment> AdjustmentValidity::read(platform::db::Connection& connection,
                                                                       int32_t adjustmentId) {
  platform::db::Connection::Lease statement = connection.prepareCached(kAdjustmentSql);
  statement->bind(1, QVariant(adjustmentId));
  if (!statement->step()) return std::nullopt;
  return fromColumns(statement->value(0), statement->value(1), statement->value(2), statement->value(3),
                     statement->value(4));
}

bool AdjustmentValidity::withinFrequency(double stampedAt, int32_t frequencyDays, double judgedAt) {
  using platform::OleDate;
  return OleDate::datePart(judgedAt) - OleDate::datePart(stampedAt) <= static_cast<double>(frequencyDays);
}

double AdjustmentValidity::lastValidMoment(double stampedAt, int32_t frequencyDays) {
  return platform::OleDate::datePart(stampedAt) + frequencyDays + 1.0 - kOneSecond;
}

bool AdjustmentValidity::followedByEarlierStamp(platform::db::Connection& connection, const Adjustment& adjustment) {
  const double made = adjustment.madeAt();
  return anyRow(connection, kLaterAdjustmentStampedBeforeSql, {adjustment.id, made}) ||
         anyRow(connection, kResultAnalysedBeforeSql, {adjustment.kitId, adjustment.id, made});
}

AdjustmentValidity::Verdict AdjustmentValidity::byDates(const Adjustment& adjustment, bool followedByEarlierStamp,
                                                        int32_t frequencyDays, double judgedAt, Moment moment) {
  // Made after the moment it is judged at: the clock was ahead when it was made (or is behind now).
  const double made = moment == Moment::Now ? std::max(adjustment.stampedAt, adjustment.createdAt) : adjustment.madeAt();
  if (followedByEarlierStamp || judgedAt < made) return Verdict::AgeUnknown;
  if (!withinFrequency(adjustment.stampedAt, frequencyDays, judgedAt)) return Verdict::Overdue;
  return Verdict::Valid;
}

AdjustmentValidity::Verdict AdjustmentValidity::judgeNow(platform::db::Connection& connection,
                                                         const Adjustment& adjustment, int32_t frequencyDays,
                                                         double now) {
  if (adjustment.status != kAccepted) return Verdict::NotAccepted;
  return byDates(adjustment, followedByEarlierStamp(connection, adjustment), frequencyDays, now, Moment::Now);
}

AdjustmentValidity::Verdict AdjustmentValidity::judgeStoredResult(int32_t resultStatus,
                                                                  const std::optional<Adjustment>& adjustment,
                                                                  int32_t frequencyDays, double analysedAt) {
  if (!adjustment || adjustment->status != kAccepted) return Verdict::NotAccepted;
  // Its calculation judged the adjustment at this same moment with every fact it had, and an age found
  // unknown then stays unknown: a result stored as adjustment overdue is overdue.
  if (resultStatus == globals::STATUS_ADJUSTMENT_OVERDUE) return Verdict::Overdue;
  // Otherwise the calendar: an adjustment dated after the analysis (a result held while it ran) is valid.
  return withinFrequency(adjustment->stampedAt, frequencyDays, analysedAt) ? Verdict::Valid : Verdict::Overdue;
}

std::optional<double> AdjustmentValidity::momentOf(const QVariant& analysedAt, const QVariant& createdAt) {
  if (!VariantConvert::isNullOrEmpty(analysedAt) && VariantConvert::toDouble(analysedAt) != 0.0)
    return VariantConvert::toDouble(analysedAt);
  if (VariantConvert::isNullOrEmpty(createdAt)) return std::nullopt;
  return VariantConvert::toDouble(createdAt);
}

}  // namespace strongbox
