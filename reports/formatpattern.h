#pragma once
// The pattern language of the layouts' Format(value, pattern), after the runtime's: numbers with
// "0" (a digit always shown), "#" (a digit shown when needed), "." (the decimal point), "," (thousands
// groups) and "%" (times 100); dates and times of a day count with d, dd, m, mm, mmm, yy, yyyy, h, hh,
// n, nn, s, ss and AM/PM (m and mm after an hour mean minutes); and the named patterns "Fixed",
// "Standard", "Percent", "Short Date" (yyyy-mm-dd), "Short Time" (hh:nn) and "Long Time" (hh:nn:ss).
// Null gives the empty text; a value that is neither number nor date comes back as its text.
#include <QString>
#include <QVariant>

namespace docuforge {

class FormatPattern {
 public:
  static QString apply(const QVariant& value, const QString& pattern);
};

}  // namespace docuforge
