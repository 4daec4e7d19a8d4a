/*
 * Produces the adjustment log's display texts. Numbers are rounded to at most 13 decimals,
 * stripped of trailing zeros and grouped by thousands in US style, then swapped to European style
 * when that format was stored. Dates and times go to the platform value formatter with the stored
 * format codes. Init must run first to store the codes; until then each code is 0, which lies
 * outside its enumeration. Each call runs inside the error trail under its operation name.
 */
#include "kits/formatter.h"

#include "kits/adjlogenums.h"
#include "platform/core/decimaltext.h"
#include "platform/core/error.h"
#include "platform/core/valueformatter.h"

#include <QVariant>

namespace calibledger {

namespace {

// The number of decimal places kept after rounding. For example, 0.1234567890123456 keeps
// 0.1234567890123.
constexpr int kMaxDecimals = 13;
// The date and time operations read date values, never texts.
constexpr int32_t kValueNotText = 1;

// "1234567.891" -> "1,234,567.891"; the sign stays in front.
QString withGroups(const QString& plain) {
  const bool negative = plain.startsWith(QLatin1Char('-'));
  const QString unsignedText = negative ? plain.mid(1) : plain;
  const qsizetype point = unsignedText.indexOf(QLatin1Char('.'));
  const QString integerPart = point < 0 ? unsignedText : unsignedText.left(point);
  const QString fraction = point < 0 ? QString() : unsignedText.mid(point);
  QString grouped;
  for (qsizetype i = 0; i < integerPart.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it. For "12345", i
    // = 2 leaves 3 digits, giving "12,345".
    if (i > 0 && (integerPart.size() - i) % 3 == 0) grouped += QLatin1Char(',');
    grouped += integerPart.at(i);
  }
  return (negative ? QStringLiteral("-") : QString()) + grouped + fraction;
}

}  // namespace

bool Formatter::Init(int32_t enDateFormat, int32_t enTimeFormat, int32_t enDecimalFormat) {
  return m_trail.plain("Init", [&] {
    m_dateFormat = enDateFormat;
    m_timeFormat = enTimeFormat;
    m_decimalFormat = enDecimalFormat;
    return false;
  });
}

QString Formatter::FormatDecimal(double dNumberToFormat) const {
  return m_trail.plain("FormatDecimal", [&] {
    // A value that has no decimal text raises Overflow instead of being formatted.
    const std::optional<platform::DecimalText> digits = platform::DecimalText::fromDouble(dNumberToFormat);
    if (!digits) throw platform::Error::runtime(platform::RuntimeError::Overflow);
    // A fraction that rounds away entirely leaves a whole number, written without a bare point.
    const platform::DecimalText shown = digits->roundedToDecimals(kMaxDecimals).withoutTrailingZeros();
    // Zero is written as "0" alone and never passes through the grouping.
    QString text = shown.isZero() ? QStringLiteral("0") : withGroups(shown.toText(QLatin1Char('.')));
    if (m_decimalFormat == EUROPEAN_DECIMAL) {
      // One pass swaps both separators, so "1,234.5" becomes "1.234,5" without a first replacement
      // being swapped back.
      for (QChar& character : text) {
        if (character == QLatin1Char(','))
          character = QLatin1Char('.');
        else if (character == QLatin1Char('.'))
          character = QLatin1Char(',');
      }
    }
    return text;
  });
}

QString Formatter::FormatDate(double dtDate) const {
  return m_trail.plain("FormatDate", [&] {
    return platform::ValueFormatter::FormatDate(QVariant(dtDate), kValueNotText, m_dateFormat);
  });
}

QString Formatter::FormatTime(double dtTime) const {
  return m_trail.plain("FormatTime",
                       [&] { return platform::ValueFormatter::FormatTime(QVariant(dtTime), m_timeFormat); });
}

}  // namespace calibledger
