#pragma once
// Value conversions with the runtime's rules: integer conversions round halves to the even
// neighbour and raise Overflow (6) outside their width; Null raises Invalid use of Null (94);
// a value that is no number raises Type mismatch (13). Empty (an invalid QVariant) converts to 0
// or "" as the runtime does; Null (a QVariant holding nullptr) is kept apart from it.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace platform {

class VariantConvert {
 public:
  static QVariant null();
  static bool isNull(const QVariant& value);
  static bool isEmpty(const QVariant& value);
  static bool isNullOrEmpty(const QVariant& value);

  static double toDouble(const QVariant& value);
  static int32_t toLong(const QVariant& value);
  static int16_t toInteger(const QVariant& value);
  static uint8_t toByte(const QVariant& value);
  static bool toBoolean(const QVariant& value);
  static QString toText(const QVariant& value);

  // Integer conversions of a real, half to even, range-checked.
  static int32_t roundToLong(double value);
  static int16_t roundToInteger(double value);
  static uint8_t roundToByte(double value);

  // Number text without locale: "." as decimal sign, at most 15 significant digits, no trailing zeros.
  static QString numberToText(double value);
  // Reads "12", "-1.5", " 3E2 " with "." as decimal sign; nothing when the text is no number.
  static std::optional<double> parseNumber(const QString& text);

  // Booleans as stored: True = -1, False = 0.
  static int storedBoolean(bool value) { return value ? -1 : 0; }
};

}  // namespace platform
