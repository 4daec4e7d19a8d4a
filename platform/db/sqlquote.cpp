/*
 * Wraps texts and names in their quotes, doubling any such quote inside, and writes a day count as
 * ISO date text between hash marks.
 */
#include "platform/db/sqlquote.h"

#include "platform/core/oledate.h"

namespace platform::db {

QString SqlQuote::text(const QString& value) {
  QString doubled = value;
  doubled.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString SqlQuote::name(const QString& name) {
  QString doubled = name;
  // For example, a"b becomes "a""b".
  doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString SqlQuote::date(double dayCount) { return QLatin1Char('#') + OleDate::toIsoText(dayCount) + QLatin1Char('#'); }

}  // namespace platform::db
