#include "platform/core/decimaltext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace platform {

namespace {

// Exponents beyond this are no number the workstation writes; refusing them keeps the digit strings small.
constexpr int kLargestExponent = 400;

// Adds one to the last digit, carrying to the left; a carry out of the first digit prepends "1".
QString incremented(QString digits) {
  for (qsizetype i = digits.size() - 1; i >= 0; --i) {
    if (digits[i] != QLatin1Char('9')) {
      digits[i] = QChar(digits[i].unicode() + 1);
      return digits;
    }
    digits[i] = QLatin1Char('0');
  }
  return QLatin1Char('1') + digits;
}

int significantCount(const QString& digits) {
  for (qsizetype i = 0; i < digits.size(); ++i)
    if (digits[i] != QLatin1Char('0')) return int(digits.size() - i);
  return 0;
}

}  // namespace

DecimalText::DecimalText(bool negative, QString digits, int scale)
    : m_negative(negative), m_digits(std::move(digits)), m_scale(scale) {
  normalise();
}

void DecimalText::normalise() {
  if (m_scale < 0) {  // 15E2 is 1500 with no decimals
    m_digits.append(QString(-m_scale, QLatin1Char('0')));
    m_scale = 0;
  }
  // Leading zeros: keep one digit before the decimal sign.
  qsizetype drop = 0;
  while (drop < m_digits.size() - m_scale - 1 && m_digits[drop] == QLatin1Char('0')) ++drop;
  m_digits.remove(0, drop);
  if (m_digits.size() < m_scale + 1) m_digits.prepend(QString(m_scale + 1 - m_digits.size(), QLatin1Char('0')));
  if (isZero()) m_negative = false;
}

std::optional<DecimalText> DecimalText::fromText(const QString& text, QChar decimalSign, QChar groupSign) {
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < trimmed.size() && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+'))) {
    negative = trimmed[i] == QLatin1Char('-');
    ++i;
  }
  QString digits;
  int decimals = 0;
  bool inFraction = false;
  for (; i < trimmed.size(); ++i) {
    const QChar c = trimmed[i];
    if (c.isDigit() && c.unicode() < 128) {
      digits.append(c);
      if (inFraction) ++decimals;
    } else if (c == decimalSign && !inFraction) {
      inFraction = true;
    } else if (c == groupSign && !inFraction && !digits.isEmpty()) {
      continue;
    } else {
      break;
    }
  }
  if (digits.isEmpty()) return std::nullopt;
  long exponent = 0;
  if (i < trimmed.size() && (trimmed[i] == QLatin1Char('E') || trimmed[i] == QLatin1Char('e'))) {
    bool ok = false;
    exponent = trimmed.mid(i + 1).toLong(&ok);
    if (!ok || std::labs(exponent) > kLargestExponent) return std::nullopt;
    i = trimmed.size();
  }
  if (i != trimmed.size()) return std::nullopt;
  return DecimalText(negative, digits, decimals - int(exponent));
}

std::optional<DecimalText> DecimalText::fromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // "-1.23450000000000e+02": 15 significant digits, correctly rounded, and a value exactly half-way
  // between two of them rounded away from zero. They come from the correctly rounded 16 digits: a 16th
  // digit below 5 drops, above 5 rounds up (a 16th digit 0 that carried has rounded up already). Only
  // a 16th digit 5 can stand for a half, which std::to_chars would round to even: such a value takes
  // the slower road of QString's conversion, which rounds it away from zero.
  char sixteen[40];
  const auto written = std::to_chars(sixteen, sixteen + sizeof sixteen, value, std::chars_format::scientific, 15);
  const int sign = std::signbit(value) ? 1 : 0;
  const char* first = sixteen + sign;  // d.ddddddddddddddde[+-]x
  if (written.ec != std::errc() || first[16] == '5')
    return fromText(QString::number(value, 'e', 14), QLatin1Char('.'), QChar());
  char kept[15];
  kept[0] = first[0];
  std::copy(first + 2, first + 16, kept + 1);
  int exponent = 0;
  std::from_chars(first[18] == '+' ? first + 19 : first + 18, written.ptr, exponent);
  if (first[16] > '5') {
    int i = 14;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {  // 9.99...96 is 10.0...0
      kept[0] = '1';
      ++exponent;
    }
  }
  return DecimalText(sign == 1, QString::fromLatin1(kept, 15), 14 - exponent);
}

DecimalText DecimalText::roundedToDecimals(int decimals) const {
  if (decimals >= m_scale)
    return DecimalText(m_negative, m_digits + QString(decimals - m_scale, QLatin1Char('0')), decimals);
  const qsizetype dropped = qsizetype(m_scale) - decimals;
  if (dropped > m_digits.size()) return DecimalText(false, QStringLiteral("0"), std::max(decimals, 0));
  QString kept = m_digits.left(m_digits.size() - dropped);
  const bool roundUp = m_digits.at(m_digits.size() - dropped) >= QLatin1Char('5');
  if (kept.isEmpty()) kept = QStringLiteral("0");
  if (roundUp) kept = incremented(kept);
  // With negative decimals (rounding to tens, hundreds) the constructor puts the zeros back.
  return DecimalText(m_negative, kept, decimals);
}

DecimalText DecimalText::roundedToSignificant(int digits) const {
  const int present = significantCount(m_digits);
  if (present == 0) return DecimalText(false, QStringLiteral("0"), digits - 1);
  DecimalText rounded = roundedToDecimals(m_scale - (present - digits));
  // 99.95 to three digits carries into a new leading digit (100.0); the last decimal is then one too many.
  if (significantCount(rounded.m_digits) > digits && rounded.m_scale > 0)
    rounded = DecimalText(rounded.m_negative, rounded.m_digits.left(rounded.m_digits.size() - 1), rounded.m_scale - 1);
  return rounded;
}

DecimalText DecimalText::withoutTrailingZeros() const {
  QString digits = m_digits;
  int scale = m_scale;
  while (scale > 0 && digits.endsWith(QLatin1Char('0'))) {
    digits.chop(1);
    --scale;
  }
  return DecimalText(m_negative, digits, scale);
}

QString DecimalText::toText(QChar decimalSign) const {
  const qsizetype whole = m_digits.size() - m_scale;
  QString text;
  text.reserve(m_digits.size() + 2);
  if (m_negative) text += QLatin1Char('-');
  text.append(m_digits.constData(), whole);
  if (m_scale > 0) {
    text += decimalSign;
    text.append(m_digits.constData() + whole, m_scale);
  }
  return text;
}

std::optional<double> DecimalText::toDouble() const {
  // Correctly rounded, as Qt reads a number text; a number beyond a double's normal range is left to
  // the caller, which reads toText the slow way.
  std::string text;
  text.reserve(static_cast<size_t>(m_digits.size()) + 8);
  if (m_negative) text += '-';
  for (const QChar digit : m_digits) text += static_cast<char>(digit.unicode());
  text += 'e';
  text += std::to_string(-m_scale);
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  if (std::fabs(value) < std::numeric_limits<double>::min() && !isZero()) return std::nullopt;
  return value;
}

bool DecimalText::isZero() const { return significantCount(m_digits) == 0; }

}  // namespace platform
