/*
 * Formats a report value with a display pattern. Named formats are first mapped to patterns; a
 * pattern holding any date letter then formats the value as a date and time, and any other pattern
 * as a number. The number path reads zeros, hashes, commas and a percent sign from the pattern,
 * while the date path walks it in runs of equal letters.
 */
#include "reports/formatpattern.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "platform/core/oledate.h"

namespace docuforge {

namespace {

// Any y, d, h, n, s or m in either case makes it a date pattern, so a number pattern with such a
// letter in its literal text is formatted as a date.
bool isDatePattern(const QString& pattern) {
  for (QChar c : pattern) {
    const QChar lower = c.toLower();
    if (lower == u'y' || lower == u'd' || lower == u'h' || lower == u'n' || lower == u's' || lower == u'm') return true;
  }
  return false;
}

QString number(double value, const QString& pattern) {
  const bool percent = pattern.contains(u'%');
  // For example, 0.125 with "0.0%" becomes 12.5 and prints as "12.5%".
  if (percent) value *= 100;
  const qsizetype point = pattern.indexOf(u'.');
  const QString integerPart = point < 0 ? pattern : pattern.left(point);
  const QString fractionPart = point < 0 ? QString() : pattern.mid(point + 1);
  // For "0.0#", required is 1 and optional is 1: 2.5 first prints as "2.50", then the trailing
  // optional zero is dropped, giving "2.5".
  const int required = static_cast<int>(fractionPart.count(u'0'));
  const int optional = static_cast<int>(fractionPart.count(u'#'));
  const int minimumDigits = static_cast<int>(integerPart.count(u'0'));
  // Halves away from zero, as the runtime prints.
  const double scale = std::pow(10.0, required + optional);
  const double rounded = std::round(std::fabs(value) * scale) / scale;
  QString text = QString::number(rounded, 'f', required + optional);
  if (optional > 0) {
    while (text.endsWith(u'0') && text.size() - text.indexOf(u'.') - 1 > required) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  qsizetype integerEnd = text.indexOf(u'.');
  if (integerEnd < 0) integerEnd = text.size();
  QString digits = text.left(integerEnd);
  // With no required integer digit, a lone 0 before the point is dropped: 0.25 with "#.00" gives
  // ".25".
  if (minimumDigits == 0 && digits == u"0" && integerEnd < text.size()) digits.clear();
  while (digits.size() < minimumDigits) digits.prepend(u'0');
  if (integerPart.contains(u','))
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
  QString result = digits + text.mid(integerEnd);
  // The sign is added only when the rounded value is nonzero, so -0.001 with "0.00" gives "0.00".
  if (value < 0 && rounded != 0) result.prepend(u'-');
  if (percent) result += u'%';
  return result;
}

QString dateTime(const QDateTime& when, const QString& pattern) {
  QString result;
  bool afterHour = false;
  for (qsizetype i = 0; i < pattern.size();) {
    // Counts, from i on, the characters equal to c with case ignored.
    auto run = [&](QChar c) {
      qsizetype n = 0;
      while (i + n < pattern.size() && pattern.at(i + n).toLower() == c) ++n;
      return n;
    };
    const QChar c = pattern.at(i).toLower();
    if (pattern.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
      result += when.time().hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
      i += 5;
      continue;
    }
    const qsizetype n = run(c);
    const bool twelveHour = pattern.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive);
    // The width is capped at two, so "ddd" still gives a two-digit day, and a single letter prints
    // no leading zero.
    auto padded = [](int value, qsizetype width) { return QString::number(value).rightJustified(width >= 2 ? 2 : 1, u'0'); };
    if (c == u'y') {
      result += n >= 4 ? QString::number(when.date().year()) : padded(when.date().year() % 100, 2);
    } else if (c == u'd') {
      result += padded(when.date().day(), n);
    } else if (c == u'm' && afterHour) {
      result += padded(when.time().minute(), n);
      afterHour = false;
    } else if (c == u'm') {
      // Month names come from the C locale, so they are English whatever the system locale.
      result += n >= 3 ? QLocale::c().monthName(when.date().month(), n >= 4 ? QLocale::LongFormat : QLocale::ShortFormat)
                       : padded(when.date().month(), n);
    } else if (c == u'h') {
      int hour = when.time().hour();
      // In twelve-hour mode, hours 0 and 12 both print as 12.
      if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
      result += padded(hour, n);
      afterHour = true;
    } else if (c == u'n') {
      result += padded(when.time().minute(), n);
    } else if (c == u's') {
      result += padded(when.time().second(), n);
    } else {
      // Any other character is copied literally, one run of the same character at a time.
      result += pattern.mid(i, n);
    }
    i += n;
  }
  return result;
}

}  // namespace

QString FormatPattern::apply(const QVariant& value, const QString& pattern) {
  // An invalid or null value gives an empty string whatever the pattern.
  if (!value.isValid() || value.isNull()) return {};
  QString effective = pattern;
  if (pattern.compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0) effective = QStringLiteral("0.00");
  else if (pattern.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0) effective = QStringLiteral("#,##0.00");
  else if (pattern.compare(QLatin1String("Percent"), Qt::CaseInsensitive) == 0) effective = QStringLiteral("0.00%");
  else if (pattern.compare(QLatin1String("Short Date"), Qt::CaseInsensitive) == 0) effective = QStringLiteral("yyyy-mm-dd");
  else if (pattern.compare(QLatin1String("Short Time"), Qt::CaseInsensitive) == 0) effective = QStringLiteral("hh:nn");
  else if (pattern.compare(QLatin1String("Long Time"), Qt::CaseInsensitive) == 0) effective = QStringLiteral("hh:nn:ss");
  bool numeric = false;
  const double asNumber = value.toDouble(&numeric);
  // A value that does not convert to a number, or an empty pattern, is returned as its plain text.
  if (effective.isEmpty() || !numeric) return value.toString();
  if (isDatePattern(effective)) {
    // A number is read as an OLE date. "Short Date" maps to "yyyy-mm-dd", whose m comes before any
    // h and so prints the month.
    const QDateTime when = value.typeId() == QMetaType::QDateTime ? value.toDateTime() : platform::OleDate::toDateTime(asNumber);
    return dateTime(when, effective);
  }
  return number(asNumber, effective);
}

}  // namespace docuforge
