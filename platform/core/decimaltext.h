#pragma once
// A number held as its decimal digits, so that number texts are rounded the way people read them:
// on the decimal digits, halves away from zero (2.5 -> 3, -0.125 -> -0.13), without the binary
// surprises of rounding a double (1.005 held as 1.00499999... still rounds to 1.01).
#include <QChar>
#include <QString>
#include <optional>

namespace platform {

class DecimalText {
 public:
  // Reads "  -1,234.50 " (decimal sign '.', group sign ','), "3E2", "+.5". Group signs are allowed
  // before the decimal sign only. Nothing when the text is no number.
  static std::optional<DecimalText> fromText(const QString& text, QChar decimalSign, QChar groupSign);
  // The double's 15 significant digits, as the runtime prints a double. Nothing for NaN or infinity.
  static std::optional<DecimalText> fromDouble(double value);

  DecimalText roundedToDecimals(int decimals) const;
  DecimalText roundedToSignificant(int digits) const;
  // Drops zeros at the end of the fraction (12.500 -> 12.5, 3.0 -> 3).
  DecimalText withoutTrailingZeros() const;

  // Plain notation, no exponent, no group signs; every decimal held is written.
  QString toText(QChar decimalSign) const;
  // The double nearest to the number, as reading toText gives it; nothing beyond a double's normal
  // range (too large, or too small to be zero).
  std::optional<double> toDouble() const;
  bool isZero() const;
  int decimals() const { return m_scale; }

 private:
  DecimalText(bool negative, QString digits, int scale);
  void normalise();
  bool m_negative = false;
  QString m_digits;  // the value without its decimal sign: value = digits * 10^-scale
  int m_scale = 0;   // number of decimals, never negative
};

}  // namespace platform
