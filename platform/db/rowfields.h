#pragma once
// A column of the current row of a statement as a field of a record takes it, Null-tolerant: Null is
// 0, "" or false, as an unset field is. Numbers and texts are read straight from the engine, without a
// variant; a column of another kind (a number stored as text, a blob) is converted as a variant would
// be, and a text that is no number raises "Type mismatch". The screens and print-outs that read rows
// of their own (the QC graph, the result export) read them through these, so that a Null reads the
// same everywhere.
#include "platform/db/statement.h"

#include <QString>
#include <cstdint>

namespace platform::db {

class RowFields {
 public:
  static int32_t longOf(const Statement& row, int column);
  static int16_t integerOf(const Statement& row, int column);
  static double doubleOf(const Statement& row, int column);
  static QString textOf(const Statement& row, int column);
  // Any number but 0 is true, as the stored booleans (-1) are.
  static bool booleanOf(const Statement& row, int column);
  static bool isNull(const Statement& row, int column);
};

}  // namespace platform::db
