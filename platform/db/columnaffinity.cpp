#include "platform/db/columnaffinity.h"

#include <cmath>
#include <limits>

namespace platform::db {

namespace {

// The engine keeps a real number of a numeric column as an integer when it converts there and back
// unchanged, the two extreme integers excepted.
std::optional<int64_t> exactInteger(double value) {
  constexpr double lowest = static_cast<double>(std::numeric_limits<int64_t>::min());
  if (!(value > lowest && value < -lowest)) return std::nullopt;
  const auto integer = static_cast<int64_t>(value);
  if (static_cast<double>(integer) != value || integer == std::numeric_limits<int64_t>::min() ||
      integer == std::numeric_limits<int64_t>::max())
    return std::nullopt;
  return integer;
}

// A text a numeric column keeps as text for certain: empty, or starting with a character that no
// number starts with. Anything else is left to the engine.
bool surelyNoNumber(const QByteArray& text) {
  if (text.isEmpty()) return true;
  const char first = text.front();
  const bool mayStartNumber = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' ||
                              first == ' ' || (first >= '\t' && first <= '\r');
  return !mayStartNumber;
}

}  // namespace

ColumnAffinity::Kind ColumnAffinity::ofDeclaredType(const QString& declaredType) {
  const QString type = declaredType.toUpper();
  if (type.contains(QLatin1String("INT"))) return Integer;
  if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
      type.contains(QLatin1String("TEXT")))
    return Text;
  if (type.isEmpty() || type.contains(QLatin1String("BLOB"))) return Blob;
  if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
      type.contains(QLatin1String("DOUB")))
    return Real;
  return Numeric;
}

std::optional<Statement::BoundValue> ColumnAffinity::stored(Kind kind, bool notNull,
                                                            const Statement::BoundValue& value) {
  using Bound = Statement::BoundValue;
  Bound result = value;
  switch (value.kind) {
    case Bound::Null:
      if (notNull) return std::nullopt;
      return result;
    case Bound::Blob: return result;
    case Bound::Integer:
      if (kind == Text) {
        result.kind = Bound::Text;
        result.bytes = QByteArray::number(static_cast<qlonglong>(value.integer));
      } else if (kind == Real) {
        result.kind = Bound::Real;
        result.real = static_cast<double>(value.integer);
      }
      return result;
    case Bound::Real: {
      if (std::isnan(value.real)) return std::nullopt;  // the engine stores Null for it
      if (kind == Text) return std::nullopt;            // printed by the engine's own rules
      if (kind == Blob) return result;
      const std::optional<int64_t> integer = exactInteger(value.real);
      if (!integer) return result;
      if (kind == Real) {
        result.real = static_cast<double>(*integer);  // kept as an integer, read back as a real: no -0
      } else {
        result.kind = Bound::Integer;
        result.integer = *integer;
      }
      return result;
    }
    case Bound::Text:
      if (kind == Text || kind == Blob || surelyNoNumber(value.bytes)) return result;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform::db
