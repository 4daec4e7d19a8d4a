#pragma once
// Dates as the database and the records keep them: days since 1899-12-30 with the time of day as
// the fraction. Before the epoch the day part counts back while the fraction still counts forward
// (-1.25 is 1899-12-29 06:00). Conversions work in whole seconds.
#include <QDateTime>

namespace platform {

class OleDate {
 public:
  static double fromDateTime(const QDateTime& dateTime);
  static double fromDate(const QDate& date);
  static double fromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Rounded to the nearest second; the wall-clock fields are returned in a zone-free (UTC) QDateTime.
  static QDateTime toDateTime(double dayCount);
  static QDate toDate(double dayCount) { return toDateTime(dayCount).date(); }
  // The whole-day part and the time-of-day part, as the runtime's DateValue/TimeValue.
  static double datePart(double dayCount);
  static double timePart(double dayCount);
  // Ranges whose end is given to the second while stored times carry milliseconds: the start of the
  // second after the one that holds dayCount (the exclusive end), and the last day count below it (the
  // inclusive end, for a comparison with BETWEEN). A row logged at 23:59:59.5 lies before both.
  static double nextSecond(double dayCount);
  static double endOfSecond(double dayCount);
  // "yyyy-mm-dd hh:nn:ss", the form our own code writes into condition texts.
  static QString toIsoText(double dayCount);
};

}  // namespace platform
