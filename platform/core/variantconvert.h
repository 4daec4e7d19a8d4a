#pragma once
// Value conversions with the runtime's rules: integer conversions round halves to the even
// neighbour and raise Overflow (6) outside their width; Null raises Invalid use of Null (94);
// a value that is no number raises Type mismatch (13). Empty (an invalid QVariant) converts to 0
// or "" as the runtime does; Null (a QVariant holding nullptr) is kept apart from it.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <limits>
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

  // Integer conversions of a real, half to even, range-checked. Bound records take a whole number in
  // range from nearly every column they show: that case is answered here without rounding.
  static int32_t roundToLong(double value) {
    return wholeInRange<int32_t>(value) ? static_cast<int32_t>(value) : roundLong(value);
  }
  static int16_t roundToInteger(double value) {
    return wholeInRange<int16_t>(value) ? static_cast<int16_t>(value) : roundInteger(value);
  }
  static uint8_t roundToByte(double value) {
    return wholeInRange<uint8_t>(value) ? static_cast<uint8_t>(value) : roundByte(value);
  }

  // Number text without locale: "." as decimal sign, at most 15 significant digits, no trailing zeros.
  static QString numberToText(double value);
  // Reads "12", "-1.5", " 3E2 " with "." as decimal sign; nothing when the text is no number.
  static std::optional<double> parseNumber(const QString& text);

  // Booleans as stored: True = -1, False = 0.
  static int storedBoolean(bool value) { return value ? -1 : 0; }

 private:
  // A whole number within T's range converts to T exactly as rounding would (NaN fails both tests).
  template <typename T>
  static bool wholeInRange(double value) {
    if (!(value >= static_cast<double>(std::numeric_limits<T>::min()) &&
          value <= static_cast<double>(std::numeric_limits<T>::max())))
      return false;
    return static_cast<double>(static_cast<int64_t>(value)) == value;
  }
  static int32_t roundLong(double value);
  static int16_t roundInteger(double value);
  static uint8_t roundByte(double value);
};

}  // namespace platform
