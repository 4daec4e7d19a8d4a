/*
 * Parses one criterion text into a column, an operator and an operand, then tests cells against
 * it. parse matches the whole text with one regular expression. It maps the operator text to an
 * Operator and turns the value into a QString, a double or null, and refuses anything else with
 * BadArguments. matches then chooses a null, wildcard, numeric or text comparison from the
 * operand's type and the cell's.
 */
#include "platform/db/findcriterion.h"

#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"
#include "platform/db/sqltranslator.h"

#include <QRegularExpression>

namespace platform::db {

namespace {

// The error carries the whole criterion text, so the caller sees exactly what was refused.
[[noreturn]] void refuse(const QString& criterion) {
  throw DbError::refusal(DbError::BadArguments, QStringLiteral("criterion: ") + criterion);
}

// Numbers and booleans convert, text is parsed as a number, and any other type gives none. A
// numeric comparison against such a cell then answers false.
std::optional<double> numberOf(const QVariant& cell) {
  switch (cell.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool: return VariantConvert::toDouble(cell);
    case QMetaType::QString: return VariantConvert::parseNumber(cell.toString());
    default: return std::nullopt;
  }
}

// The LIKE pattern becomes an anchored, case-insensitive expression: * and % become .*, ? and _
// become ., and every other character is escaped. So 'A*' matches "abc" but not "xabc", and
// wildcards also span line breaks.
bool wildcardMatch(const QString& text, const QString& pattern) {
  QString expression;
  for (const QChar c : pattern) {
    if (c == QLatin1Char('*') || c == QLatin1Char('%'))
      expression += QLatin1String(".*");
    else if (c == QLatin1Char('?') || c == QLatin1Char('_'))
      expression += QLatin1Char('.');
    else
      expression += QRegularExpression::escape(QString(c));
  }
  const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return re.match(text).hasMatch();
}

// For text, matches passes the result of QString::compare against 0, so Less holds when the cell
// sorts before the operand.
template <typename T>
bool compare(FindCriterion::Operator op, const T& a, const T& b) {
  switch (op) {
    case FindCriterion::Operator::Equal: return a == b;
    case FindCriterion::Operator::NotEqual: return a != b;
    case FindCriterion::Operator::Less: return a < b;
    case FindCriterion::Operator::Greater: return a > b;
    case FindCriterion::Operator::LessOrEqual: return a <= b;
    case FindCriterion::Operator::GreaterOrEqual: return a >= b;
    // Like never gets here from matches, which handles it before any compare call.
    case FindCriterion::Operator::Like: return false;
  }
  return false;
}

}  // namespace

FindCriterion FindCriterion::parse(const QString& criterion) {
  // The column is either a bracketed name or an identifier with an optional dotted second part. In
  // the operator alternation, <> and <= come before <, so "a <= 3" takes "<=" whole rather than
  // "<" with the value "= 3". The value is the trimmed rest of the text.
  static const QRegularExpression shape(
      QStringLiteral(R"(^\s*(\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)\s*)"
                     R"((<>|!=|<=|>=|=|<|>|\bLIKE\b)\s*(.*?)\s*$)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const auto match = shape.match(criterion);
  if (!match.hasMatch()) refuse(criterion);

  FindCriterion result;
  result.m_column = match.captured(1);
  // "[Sample ID]" gives "Sample ID".
  if (result.m_column.startsWith(QLatin1Char('['))) result.m_column = result.m_column.mid(1, result.m_column.size() - 2);

  // Upper-casing lets "like" match too; the regular expression allows nothing but LIKE to reach
  // the final else.
  const QString op = match.captured(2).toUpper();
  if (op == QLatin1String("=")) result.m_op = Operator::Equal;
  else if (op == QLatin1String("<>") || op == QLatin1String("!=")) result.m_op = Operator::NotEqual;
  else if (op == QLatin1String("<")) result.m_op = Operator::Less;
  else if (op == QLatin1String(">")) result.m_op = Operator::Greater;
  else if (op == QLatin1String("<=")) result.m_op = Operator::LessOrEqual;
  else if (op == QLatin1String(">=")) result.m_op = Operator::GreaterOrEqual;
  else result.m_op = Operator::Like;

  const QString value = match.captured(3);
  // "'O''Brien'" gives O'Brien. "'a' or 'b'" leaves the body a' or 'b, whose lone quotes are
  // refused.
  if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
    const QString body = value.mid(1, value.size() - 2);
    // Inside, a quote stands only doubled; a lone one would mean a second value after the first.
    for (int i = 0; i < body.size(); ++i) {
      if (body[i] != QLatin1Char('\'')) continue;
      if (i + 1 >= body.size() || body[i + 1] != QLatin1Char('\'')) refuse(criterion);
      ++i;
    }
    QString text = body;
    text.replace(QLatin1String("''"), QLatin1String("'"));
    result.m_value = text;
  } else if (value.size() >= 2 && value.startsWith(QLatin1Char('#')) && value.endsWith(QLatin1Char('#'))) {
    double dayCount = 0;
    // A #date# is stored as its day count, a double, so it compares as a number.
    if (!SqlTranslator::parseDateLiteral(value.mid(1, value.size() - 2), &dayCount)) refuse(criterion);
    result.m_value = dayCount;
  } else if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
             value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0) {
    // True and Yes become -1, False and No become 0, so they compare with numeric cells.
    result.m_value = -1.0;
  } else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
             value.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0) {
    result.m_value = 0.0;
  } else if (value.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) {
    // Null only works with = and <>; "x < Null" is refused.
    if (result.m_op != Operator::Equal && result.m_op != Operator::NotEqual) refuse(criterion);
    result.m_value = VariantConvert::null();
  } else if (const auto number = VariantConvert::parseNumber(value)) {
    result.m_value = *number;
  } else {
    refuse(criterion);
  }
  // LIKE needs a quoted text: "x LIKE 5" is refused.
  if (result.m_op == Operator::Like && result.m_value.typeId() != QMetaType::QString) refuse(criterion);
  return result;
}

bool FindCriterion::matches(const QVariant& cell) const {
  const bool cellIsNull = VariantConvert::isNullOrEmpty(cell);
  // With a null operand, = matches null or empty cells and <> matches all others.
  if (VariantConvert::isNull(m_value)) return (m_op == Operator::Equal) == cellIsNull;
  // A null or empty cell fails every other comparison, <> included.
  if (cellIsNull) return false;
  if (m_op == Operator::Like) return wildcardMatch(VariantConvert::toText(cell), m_value.toString());
  // A numeric operand needs a number from the cell; a cell without one never matches.
  if (m_value.typeId() == QMetaType::Double) {
    const auto number = numberOf(cell);
    return number && compare(m_op, *number, m_value.toDouble());
  }
  // A text operand: a text column compares as text, a number column with the text read as a number.
  if (cell.typeId() == QMetaType::QString)
    return compare(m_op, cell.toString().compare(m_value.toString(), Qt::CaseInsensitive), 0);
  // A number cell against a text operand: Qty = '5' matches 5, and Qty = 'five' matches nothing
  // because the operand reads as no number.
  const auto operand = VariantConvert::parseNumber(m_value.toString());
  const auto number = numberOf(cell);
  return operand && number && compare(m_op, *number, *operand);
}

}  // namespace platform::db
