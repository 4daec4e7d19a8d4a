#include "platform/core/variantconvert.h"

#include "platform/core/error.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

[[noreturn]] void raise(int32_t number) { throw Error::runtime(number, QStringLiteral("VariantConvert")); }

// NaN and infinity raise Overflow here instead of reaching a cast. Halves go to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double value) {
  if (!std::isfinite(value)) raise(RuntimeError::Overflow);
  // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
  return std::nearbyint(value);
}

template <typename T>
T roundChecked(double value) {
  const double rounded = roundHalfEven(value);
  // The range test is on the rounded value. For int16_t, 32767.4 rounds to 32767 and passes, while
  // 32767.5 rounds to 32768 and raises Overflow.
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max()))
    raise(RuntimeError::Overflow);
  return static_cast<T>(rounded);
}

// A number a row or a caller holds as itself (int, 64-bit integer or real), read without the general
// conversion: the values bound records take from every row they show are nearly all of this kind.
bool heldNumber(const QVariant& value, double& number) {
  // A Null variant answers false, so each caller reaches its own Null and Empty handling.
  if (value.isNull()) return false;
  switch (value.typeId()) {
    // The stored value is read in place through constData, without QVariant's conversion.
    case QMetaType::Int: number = *static_cast<const int*>(value.constData()); return true;
    case QMetaType::Double: number = *static_cast<const double*>(value.constData()); return true;
    case QMetaType::LongLong: number = static_cast<double>(*static_cast<const qlonglong*>(value.constData())); return true;
    default: return false;
  }
}

}  // namespace

QVariant VariantConvert::null() { return QVariant::fromValue(nullptr); }

// An invalid variant also reports isNull, so the isValid test is what keeps Empty apart from Null.
bool VariantConvert::isNull(const QVariant& value) {
  // Qt 6 calls a variant null only when it holds nullptr or no initialised value.
  return value.isValid() && value.isNull();
}

bool VariantConvert::isEmpty(const QVariant& value) { return !value.isValid(); }

bool VariantConvert::isNullOrEmpty(const QVariant& value) {
  double number = 0;
  // A held number is never Null or Empty, so it is answered before the two checks.
  if (heldNumber(value, number)) return false;
  return isNull(value) || isEmpty(value);
}

double VariantConvert::toDouble(const QVariant& value) {
  double number = 0;
  if (heldNumber(value, number)) return number;
  // Empty reads as 0, while Null raises 94.
  if (isEmpty(value)) return 0.0;
  if (isNull(value)) raise(RuntimeError::InvalidUseOfNull);
  switch (value.typeId()) {
    // True is -1, as the runtime stores it.
    case QMetaType::Bool: return value.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QString: {
      const auto parsed = parseNumber(value.toString());
      // A text that is blank or is no whole number, such as "12abc", raises Type mismatch.
      if (!parsed) raise(RuntimeError::TypeMismatch);
      return *parsed;
    }
    default: raise(RuntimeError::TypeMismatch);
  }
}

// The value becomes a double first and is then rounded by the header. The text "2.5" gives 2.5,
// which rounds to 2.
int32_t VariantConvert::toLong(const QVariant& value) { return roundToLong(toDouble(value)); }
int16_t VariantConvert::toInteger(const QVariant& value) { return roundToInteger(toDouble(value)); }
uint8_t VariantConvert::toByte(const QVariant& value) { return roundToByte(toDouble(value)); }

bool VariantConvert::toBoolean(const QVariant& value) {
  double number = 0;
  // Any non-zero held number is True, 0.1 included.
  if (heldNumber(value, number)) return number != 0.0;
  if (isEmpty(value)) return false;
  if (isNull(value)) raise(RuntimeError::InvalidUseOfNull);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
  }
  return toDouble(value) != 0.0;
}

QString VariantConvert::toText(const QVariant& value) {
  if (isEmpty(value)) return QString();
  if (isNull(value)) raise(RuntimeError::InvalidUseOfNull);
  switch (value.typeId()) {
    // Booleans print as True and False, not as -1 and 0.
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return numberToText(value.toDouble());
    case QMetaType::QString: return value.toString();
    default:
      if (value.canConvert<QString>()) return value.toString();
      raise(RuntimeError::TypeMismatch);
  }
}

int32_t VariantConvert::roundLong(double value) { return roundChecked<int32_t>(value); }
int16_t VariantConvert::roundInteger(double value) { return roundChecked<int16_t>(value); }
uint8_t VariantConvert::roundByte(double value) { return roundChecked<uint8_t>(value); }

QString VariantConvert::numberToText(double value) {
  // Zero, including -0.0, prints "0" rather than "-0".
  if (value == 0.0) return QStringLiteral("0");
  // 'g' with 15 digits is what the runtime prints; Qt's conversion never looks at the locale.
  QString text = QString::number(value, 'g', 15);
  // Upper case turns an exponent such as "1e+20" into "1E+20".
  return text.toUpper();
}

std::optional<double> VariantConvert::parseNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const double result = trimmed.toDouble(&ok);  // QString::toDouble always uses the C locale
  // Texts that read as infinity or NaN count as no number.
  if (!ok || !std::isfinite(result)) return std::nullopt;
  return result;
}

}  // namespace platform
