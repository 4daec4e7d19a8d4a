#pragma once
// How a table column converts the values written to it (the engine's type affinity), so that a
// recordset can tell what a save stored without reading the row back.
#include "platform/db/statement.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace platform::db {

class ColumnAffinity {
 public:
  enum Kind : uint8_t { Blob, Text, Numeric, Integer, Real };

  // By the engine's rules for a declared column type ("INTEGER", "VARCHAR(20)", "DOUBLE", "" ...).
  static Kind ofDeclaredType(const QString& declaredType);

  // The value as a column of that kind stores it and reads it back; nothing when only the engine can
  // tell: a text that may read as a number, a real number written into a text column, Null written
  // into a NOT NULL column (which a conflict clause may have replaced).
  static std::optional<Statement::BoundValue> stored(Kind kind, bool notNull, const Statement::BoundValue& value);
};

}  // namespace platform::db
