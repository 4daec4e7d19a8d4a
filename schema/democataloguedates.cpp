/*
 * Moves the demo catalogue's kit expiry, control expiry and adjustment dates forward by one
 * whole-day offset, through three UPDATEs on the caller's connection. The offset comes from the
 * latest calibration date, stored as an OLE day number.
 */
#include "schema/democataloguedates.h"

#include "platform/core/oledate.h"
#include "platform/db/connection.h"

#include <cmath>

namespace schema {

int DemoCatalogueDates::moveToDay(platform::db::Connection& main, const QDate& today) {
  const QVariant latest = main.scalar(QStringLiteral("SELECT MAX(AdjHist_CalibrationDate) FROM AdjustmentHistories"));
  if (latest.isNull()) return 0;
  const double yesterday = platform::OleDate::fromDate(today.addDays(-1));
  // Each side is floored before subtracting: yesterday 46000.7 and latest 45990.3 give 46000 -
  // 45990 = 10 days, and adding whole days keeps each stored time of day.
  const int days = static_cast<int>(std::floor(yesterday) - std::floor(latest.toDouble()));
  if (days <= 0) return 0;
  const QVariantList shift{days};
  main.Execute(QStringLiteral("UPDATE Kits SET Kits_ExpDate = Kits_ExpDate + ?"), shift);
  main.Execute(QStringLiteral("UPDATE Controls SET Ctl_ExpDate = Ctl_ExpDate + ?"), shift);
  main.Execute(QStringLiteral("UPDATE AdjustmentHistories SET AdjHist_CalibrationDate = AdjHist_CalibrationDate + ?1, "
                              "AdjHist_TimeCreated = AdjHist_TimeCreated + ?1"),
               shift);
  return days;
}

}  // namespace schema
