#pragma once
// Date, time and number texts in the formats of the configuration: date format 1 US (MM/DD/YYYY),
// 2 European (DD/MM/YYYY), 3 ISO (YYYY/MM/DD); time format 1 standard (hh:mm:ss AM/PM, 12-hour),
// 2 military (hh:mm:ss, 24-hour); decimal format 1 US (point), 2 European (comma). A format value
// outside these (0 from an empty configuration, say) is taken as the first one. No text depends on the
// machine's regional settings.
//
// A date argument may be a date value (day count, QDateTime or QDate) or a date text; a text is read
// in the date format named by the argument that says how it is written (callers pass 1 for values).
// Null raises Invalid use of Null (94), a text that is no date or time Type mismatch (13).
#include <QString>
#include <QDateTime>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace platform {

class ValueFormatter {
 public:
  // The value rounded to lSigDigits significant digits, halves away from zero, in plain notation with
  // the zeros that show the digits kept ("25.0" for 25 with three digits, "300" for 299.7 with two).
  // Fewer than one digit writes the value unrounded; more than 15 count as 15. NaN and infinity give
  // the empty text.
  static QString FormatSignificant(double dValue, int32_t lSigDigits, int32_t enDecimalFormat);
  // The number FormatSignificant writes, read back as a double; nothing when the text is empty or
  // reads as no finite number.
  static std::optional<double> RoundSignificant(double dValue, int32_t lSigDigits);

  // The date part of a date value or date text.
  static QString FormatDate(const QVariant& vDate, int32_t enFormatOfText, int32_t enDateFormat);
  // The time of day of a date value or of a time text ("2:05:09 PM", "14:05", or a date and a time).
  static QString FormatTime(const QVariant& vTime, int32_t enTimeFormat);
  // The texts FormatDate and FormatTime give, from a date or time already converted.
  static QString DateText(const QDate& date, int32_t enDateFormat);
  static QString TimeText(const QTime& time, int32_t enTimeFormat);
  // Date, one blank, time, both taken from one value or text.
  static QString FormatDateTime(const QVariant& vDateTime, int32_t enTimeFormat, int32_t enFormatOfText,
                                int32_t enDateFormat);
  // Date, one blank, time: the time of vTime on the date of vDate.
  static QString FormatDateTime(const QVariant& vTime, const QVariant& vDate, int32_t enTimeFormat,
                                int32_t enFormatOfText, int32_t enDateFormat);

  // A number text written in enSourceFormat, rewritten in enTargetFormat: group signs dropped, the
  // decimals as written (nDecimals -1) or rounded to nDecimals, halves away from zero, with trailing
  // zeros ("2" with two decimals is "2.00"). A text that is no number comes back unchanged. No caller
  // asks for group signs: nGroupDigits other than 0, and nDecimals below -1, raise Invalid procedure
  // call (5).
  static QString ConvertNumberText(const QString& sNumber, int32_t enTargetFormat, int32_t enSourceFormat,
                                   int32_t nDecimals, int32_t nGroupDigits);

  // A date text (with or without a time) or a time text alone as a day count, as the runtime reads
  // such texts; the date part is read in enFormatOfText. Raises 13 when the text is neither.
  static double DateTimeValue(const QString& sText, int32_t enFormatOfText);
  // The time of day of a time text, or of the time part of a date-and-time text, as a fraction of a day.
  static double TimeValue(const QString& sText);
};

}  // namespace platform
