/*
 * Reads one column of a Statement's current row the way a record's field takes it, with Null as
 * the field's unset value (0, 0.0, an empty text or false). Each reader first asks the statement
 * for the value straight from the engine through numberValue or textValue. Only when that is
 * refused does it convert the variant from value() through VariantConvert.
 */
#include "platform/db/rowfields.h"

#include "platform/core/variantconvert.h"

namespace platform::db {

namespace {
// Null (or no value at all) as the field's unset value, else the variant's conversion.
template <typename T, typename Convert>
T fromVariant(const QVariant& value, T unset, Convert convert) {
  // The unset check comes first, so a Null or empty variant never reaches the conversion.
  return VariantConvert::isNullOrEmpty(value) ? unset : convert(value);
}
}  // namespace

int32_t RowFields::longOf(const Statement& row, int column) {
  bool null = false;
  double number = 0;
  if (!row.numberValue(column, null, number)) return fromVariant<int32_t>(row.value(column), 0, VariantConvert::toLong);
  return null ? 0 : VariantConvert::roundToLong(number);
}

int16_t RowFields::integerOf(const Statement& row, int column) {
  bool null = false;
  double number = 0;
  if (!row.numberValue(column, null, number))
    return fromVariant<int16_t>(row.value(column), 0, VariantConvert::toInteger);
  return null ? int16_t{0} : VariantConvert::roundToInteger(number);
}

double RowFields::doubleOf(const Statement& row, int column) {
  bool null = false;
  double number = 0;
  if (!row.numberValue(column, null, number)) return fromVariant<double>(row.value(column), 0.0, VariantConvert::toDouble);
  return null ? 0.0 : number;
}

QString RowFields::textOf(const Statement& row, int column) {
  QString text;
  if (row.textValue(column, text)) return text;
  return fromVariant<QString>(row.value(column), QString(), VariantConvert::toText);
}

bool RowFields::booleanOf(const Statement& row, int column) {
  bool null = false;
  double number = 0;
  if (!row.numberValue(column, null, number)) return fromVariant<bool>(row.value(column), false, VariantConvert::toBoolean);
  // Null is false; any other number is true unless it is 0, so -1 and 0.5 both give true.
  return !null && number != 0.0;
}

bool RowFields::isNull(const Statement& row, int column) {
  bool null = false;
  double number = 0;
  // Only the engine's number path can report Null here: a column that numberValue refuses, a text
  // for one, counts as not Null.
  return row.numberValue(column, null, number) && null;
}

}  // namespace platform::db
