/*
 * Formats numbers, dates and times as text, and reads dates and times back from text, in the given
 * decimal, date and time formats. Every date input, whether text, QDate, QDateTime or number, is
 * first brought to a day count by dayCountOf, then turned back into a date or time through
 * OleDate, so all kinds take one path. Rounding to significant digits and converting number text
 * go through DecimalText. Bad input is raised as a runtime error from "ValueFormatter": Invalid
 * use of Null, Type mismatch or Invalid procedure call.
 */
#include "platform/core/valueformatter.h"

#include "globals/varenluxglobals.h"
#include "platform/core/decimaltext.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/variantconvert.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace platform {

namespace {

// Requests for more digits are capped: asking for 20 significant digits rounds to 15.
constexpr int kMostSignificantDigits = 15;

[[noreturn]] void raise(int32_t number) { throw Error::runtime(number, QStringLiteral("ValueFormatter")); }

QChar decimalSignOf(int32_t decimalFormat) {
  // Every format other than EUROPEAN_DECIMAL uses the point; the group sign is always the other of
  // the two.
  return decimalFormat == globals::EUROPEAN_DECIMAL ? QLatin1Char(',') : QLatin1Char('.');
}

QChar groupSignOf(int32_t decimalFormat) {
  return decimalFormat == globals::EUROPEAN_DECIMAL ? QLatin1Char('.') : QLatin1Char(',');
}

// Built from its digits: a date and time text is made for every row of an export.
QString twoDigits(int value) {
  // Values outside 0..99 fall back to arg. It pads to at least two characters but may give more,
  // so 123 gives "123".
  if (value < 0 || value > 99) return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
  const QChar digits[2] = {QLatin1Char(char('0' + value / 10)), QLatin1Char(char('0' + value % 10))};
  return QString(digits, 2);
}

QString fourDigits(int value) {
  // As in twoDigits: values outside 0..9999 keep every digit, so 12345 gives "12345".
  if (value < 0 || value > 9999) return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
  const QChar digits[4] = {QLatin1Char(char('0' + value / 1000)), QLatin1Char(char('0' + value / 100 % 10)),
                           QLatin1Char(char('0' + value / 10 % 10)), QLatin1Char(char('0' + value % 10))};
  return QString(digits, 4);
}

QString dateText(const QDate& date, int32_t dateFormat) {
  const QString year = fourDigits(date.year());
  const QString month = twoDigits(date.month());
  const QString day = twoDigits(date.day());
  const QChar slash = QLatin1Char('/');
  // EUROPEAN_DATE writes day/month/year and ISO_DATE year/month/day. Any other format, unknown
  // ones included, writes month/day/year.
  switch (dateFormat) {
    case globals::EUROPEAN_DATE: return day + slash + month + slash + year;
    case globals::ISO_DATE: return year + slash + month + slash + day;
    default: return month + slash + day + slash + year;
  }
}

QString timeText(const QTime& time, int32_t timeFormat) {
  const bool military = timeFormat == globals::MILITARY_TIME;
  // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour = military ? time.hour() : (time.hour() % 12 == 0 ? 12 : time.hour() % 12);
  // An invalid time skips the character array and is built through twoDigits, which copes with
  // values outside 0..99.
  if (time.isValid()) {
    // "hh:mm:ss" and perhaps " AM": one text from its characters.
    const char text[11] = {char('0' + hour / 10),          char('0' + hour % 10),          ':',
                           char('0' + time.minute() / 10), char('0' + time.minute() % 10), ':',
                           char('0' + time.second() / 10), char('0' + time.second() % 10), ' ',
                           time.hour() < 12 ? 'A' : 'P',   'M'};
    // Military time keeps the first 8 characters, "hh:mm:ss"; otherwise all 11 are kept. For
    // 13:05:09 that gives "01:05:09 PM".
    return QString::fromLatin1(text, military ? 8 : 11);
  }
  const QString minutesAndSeconds =
      QLatin1Char(':') + twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second());
  if (military) return twoDigits(hour) + minutesAndSeconds;
  return twoDigits(hour) + minutesAndSeconds + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

// Seconds since midnight of "h:mm", "h:mm:ss", either with AM or PM; nothing when the text is no time.
std::optional<int> secondsOfTimeText(const QString& text) {
  // The hour and minutes are required and the seconds optional. AM or PM may follow in any case,
  // with blanks allowed around the parts.
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?\\s*$"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  int hour = match.captured(1).toInt();
  const int minute = match.captured(2).toInt();
  const int second = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
  const QString designator = match.captured(4).toUpper();
  if (!designator.isEmpty()) {
    // With AM or PM only hours 1..12 are accepted. 12 AM becomes 0, 12 PM stays 12, and 1 PM
    // becomes 13.
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (designator == QStringLiteral("PM") ? 12 : 0);
  }
  // Without AM or PM the hour may run to 23, so "24:00" is refused.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // For "1:30 PM": 13*3600 + 30*60 = 48600.
  return hour * 3600 + minute * 60 + second;
}

// Three numbers joined by "/", "." or "-" at the start of a text, then perhaps a time.
QRegularExpressionMatch dateLikeMatch(const QString& text) {
  // The separators may be mixed, as in "1-2/3". The lazy time capture leaves trailing blanks out
  // of capture 4.
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*(\\d{1,4})[/.-](\\d{1,2})[/.-](\\d{1,4})(?:[ T]+(.*?))?\\s*$"));
  return pattern.match(text);
}

struct DateTextParts {
  QDate date;
  QString rest;  // what follows the date: a time text or nothing
};

// The date at the start of a text, its three numbers ordered as the date format writes them.
std::optional<DateTextParts> dateOfText(const QString& text, int32_t formatOfText) {
  const auto match = dateLikeMatch(text);
  if (!match.hasMatch()) return std::nullopt;
  // The defaults give month/day/year, used for US_DATE and any unknown format.
  int yearField = 3, monthField = 1, dayField = 2;
  if (formatOfText == globals::EUROPEAN_DATE) {
    dayField = 1;
    monthField = 2;
  } else if (formatOfText == globals::ISO_DATE) {
    yearField = 1;
    monthField = 2;
    dayField = 3;
  }
  int year = match.captured(yearField).toInt();
  // Two-digit years as the runtime reads them: 00 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999.
  if (match.captured(yearField).size() <= 2) year += year < 30 ? 2000 : 1900;
  const QDate date(year, match.captured(monthField).toInt(), match.captured(dayField).toInt());
  // A month of 13, or a day beyond the month's end, makes the QDate invalid, and the text counts
  // as no date.
  if (!date.isValid()) return std::nullopt;
  return DateTextParts{date, match.captured(4)};
}

// 43200 seconds give 0.5.
double secondsToDayFraction(int seconds) { return seconds / 86400.0; }

double dayCountOf(const QVariant& value, int32_t formatOfText) {
  // Null raises, while Empty reads as day count 0.
  if (VariantConvert::isNull(value)) raise(RuntimeError::InvalidUseOfNull);
  if (VariantConvert::isEmpty(value)) return 0.0;
  // Text is read with the caller's date format; any other type is taken as a number through
  // VariantConvert.
  switch (value.typeId()) {
    case QMetaType::QDateTime: return OleDate::fromDateTime(value.toDateTime());
    case QMetaType::QDate: return OleDate::fromDate(value.toDate());
    case QMetaType::QString: return ValueFormatter::DateTimeValue(value.toString(), formatOfText);
    default: return VariantConvert::toDouble(value);
  }
}

double timeOf(const QVariant& value) {
  // Text goes to TimeValue, which ignores a leading date. Every other value goes through
  // dayCountOf, where the date format could matter only for text, and text never reaches it.
  if (value.typeId() == QMetaType::QString) return ValueFormatter::TimeValue(value.toString());
  return dayCountOf(value, globals::US_DATE);
}

}  // namespace

namespace {

std::optional<DecimalText> significant(double value, int32_t sigDigits) {
  const auto number = DecimalText::fromDouble(value);
  if (!number) return std::nullopt;
  // A sigDigits below 1 means no rounding; only trailing zeros are dropped.
  return sigDigits < 1 ? number->withoutTrailingZeros()
                       : number->roundedToSignificant(std::min(sigDigits, int32_t(kMostSignificantDigits)));
}

}  // namespace

QString ValueFormatter::FormatSignificant(double dValue, int32_t lSigDigits, int32_t enDecimalFormat) {
  const auto text = significant(dValue, lSigDigits);
  // A value DecimalText cannot represent gives the empty text.
  return text ? text->toText(decimalSignOf(enDecimalFormat)) : QString();
}

std::optional<double> ValueFormatter::RoundSignificant(double dValue, int32_t lSigDigits) {
  const auto text = significant(dValue, lSigDigits);
  if (!text) return std::nullopt;
  if (const auto value = text->toDouble()) return value;
  return VariantConvert::parseNumber(text->toText(QLatin1Char('.')));
}

QString ValueFormatter::FormatDate(const QVariant& vDate, int32_t enFormatOfText, int32_t enDateFormat) {
  return dateText(OleDate::toDate(dayCountOf(vDate, enFormatOfText)), enDateFormat);
}

QString ValueFormatter::FormatTime(const QVariant& vTime, int32_t enTimeFormat) {
  return timeText(OleDate::toDateTime(timeOf(vTime)).time(), enTimeFormat);
}

QString ValueFormatter::DateText(const QDate& date, int32_t enDateFormat) { return dateText(date, enDateFormat); }

QString ValueFormatter::TimeText(const QTime& time, int32_t enTimeFormat) { return timeText(time, enTimeFormat); }

QString ValueFormatter::FormatDateTime(const QVariant& vDateTime, int32_t enTimeFormat, int32_t enFormatOfText,
                                       int32_t enDateFormat) {
  // One conversion for both parts, so a time that rounds up to midnight also moves the date.
  const QDateTime moment = OleDate::toDateTime(dayCountOf(vDateTime, enFormatOfText));
  return dateText(moment.date(), enDateFormat) + QLatin1Char(' ') + timeText(moment.time(), enTimeFormat);
}

QString ValueFormatter::FormatDateTime(const QVariant& vTime, const QVariant& vDate, int32_t enTimeFormat,
                                       int32_t enFormatOfText, int32_t enDateFormat) {
  // Unlike the one-value overload, the date comes only from vDate and the time only from vTime.
  // FormatTime drops vTime's date part.
  return FormatDate(vDate, enFormatOfText, enDateFormat) + QLatin1Char(' ') + FormatTime(vTime, enTimeFormat);
}

QString ValueFormatter::ConvertNumberText(const QString& sNumber, int32_t enTargetFormat, int32_t enSourceFormat,
                                          int32_t nDecimals, int32_t nGroupDigits) {
  // Grouping is not supported, so any nonzero nGroupDigits raises. nDecimals -1 keeps every
  // decimal, and values below -1 raise.
  if (nGroupDigits != 0 || nDecimals < -1) raise(RuntimeError::InvalidProcedureCall);
  const auto number = DecimalText::fromText(sNumber, decimalSignOf(enSourceFormat), groupSignOf(enSourceFormat));
  // Text that is no number in the source format comes back unchanged.
  if (!number) return sNumber;
  const DecimalText text = nDecimals == -1 ? *number : number->roundedToDecimals(nDecimals);
  return text.toText(decimalSignOf(enTargetFormat));
}

double ValueFormatter::DateTimeValue(const QString& sText, int32_t enFormatOfText) {
  if (const auto parts = dateOfText(sText, enFormatOfText)) {
    int seconds = 0;
    // After a date, anything left over must be a time, or Type mismatch is raised.
    if (!parts->rest.isEmpty()) {
      const auto time = secondsOfTimeText(parts->rest);
      if (!time) raise(RuntimeError::TypeMismatch);
      seconds = *time;
    }
    // The seconds are split back into parts: 48600 gives 13 hours, 30 minutes and 0 seconds.
    return OleDate::fromParts(parts->date.year(), parts->date.month(), parts->date.day(), seconds / 3600,
                              seconds / 60 % 60, seconds % 60);
  }
  // Text with no date but a time gives only the fraction of a day, so "6:00" gives 0.25.
  if (const auto time = secondsOfTimeText(sText)) return secondsToDayFraction(*time);
  raise(RuntimeError::TypeMismatch);
}

double ValueFormatter::TimeValue(const QString& sText) {
  // Only the time after a date is read, so the order of the date's numbers does not matter here.
  const auto dateLike = dateLikeMatch(sText);
  const QString timePart = dateLike.hasMatch() ? dateLike.captured(4) : sText;
  // A date with no time after it reads as midnight, 0.0.
  if (dateLike.hasMatch() && timePart.isEmpty()) return 0.0;
  if (const auto time = secondsOfTimeText(timePart)) return secondsToDayFraction(*time);
  raise(RuntimeError::TypeMismatch);
}

}  // namespace platform
