#include "platform/core/oledate.h"

#include "platform/core/error.h"

#include <cmath>

namespace platform {

namespace {
constexpr qint64 kEpochJulianDay = 2415019;  // 1899-12-30
constexpr qint64 kSecondsPerDay = 86400;

double combine(qint64 days, qint64 seconds) {
  const double fraction = static_cast<double>(seconds) / kSecondsPerDay;
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}
}  // namespace

double OleDate::fromDateTime(const QDateTime& dateTime) {
  // An invalid date has no day number (Qt answers the lowest 64-bit number): no day count either.
  if (!dateTime.date().isValid()) throw Error::runtime(RuntimeError::InvalidProcedureCall, QStringLiteral("OleDate"));
  const QDate date = dateTime.date();
  const QTime time = dateTime.time();
  const qint64 days = date.toJulianDay() - kEpochJulianDay;
  const qint64 seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
  return combine(days, seconds);
}

double OleDate::fromDate(const QDate& date) {
  if (!date.isValid()) throw Error::runtime(RuntimeError::InvalidProcedureCall, QStringLiteral("OleDate"));
  return combine(date.toJulianDay() - kEpochJulianDay, 0);
}

double OleDate::fromParts(int year, int month, int day, int hour, int minute, int second) {
  const QDate date(year, month, day);
  if (!date.isValid()) throw Error::runtime(RuntimeError::InvalidProcedureCall, QStringLiteral("OleDate"));
  return combine(date.toJulianDay() - kEpochJulianDay, qint64(hour) * 3600 + qint64(minute) * 60 + second);
}

QDateTime OleDate::toDateTime(double dayCount) {
  if (!std::isfinite(dayCount) || std::fabs(dayCount) > 3.0e6)
    throw Error::runtime(RuntimeError::Overflow, QStringLiteral("OleDate"));
  qint64 days = static_cast<qint64>(std::trunc(dayCount));
  qint64 seconds = std::llround(std::fabs(dayCount - static_cast<double>(days)) * kSecondsPerDay);
  if (seconds >= kSecondsPerDay) {  // rounded up to the next midnight: time only runs forward
    seconds -= kSecondsPerDay;
    days += 1;
  }
  const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(seconds * 1000)), Qt::UTC);
}

double OleDate::datePart(double dayCount) { return fromDate(toDateTime(dayCount).date()); }

double OleDate::timePart(double dayCount) {
  const QDateTime dt = toDateTime(dayCount);
  return static_cast<double>(dt.time().msecsSinceStartOfDay() / 1000) / kSecondsPerDay;
}

double OleDate::nextSecond(double dayCount) { return fromDateTime(toDateTime(dayCount).addSecs(1)); }

double OleDate::endOfSecond(double dayCount) { return std::nextafter(nextSecond(dayCount), -HUGE_VAL); }

QString OleDate::toIsoText(double dayCount) {
  return toDateTime(dayCount).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace platform
