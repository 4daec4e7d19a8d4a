/*
 * Builds the patient comparison as SQL text: given, equal and differs are predicates over two SQL
 * expressions that sql and otherSql compose, pasting each operand in as it stands, so callers pass
 * column names or bound parameters.
 */
#include "lis/manager/samepatient.h"

namespace hostlink {

QString SamePatient::given(const QString& value) { return QStringLiteral("TRIM(COALESCE(%1, '')) <> ''").arg(value); }

QString SamePatient::equal(const QString& one, const QString& other) {
  return QStringLiteral("vl_casefold(TRIM(%1)) = vl_casefold(TRIM(%2))").arg(one, other);
}

QString SamePatient::differs(const QString& one, const QString& other) {
  // A mismatch counts only when both sides are given, so an empty or blank value on either side
  // makes this false.
  return QStringLiteral("(%1 AND %2 AND NOT %3)").arg(given(one), given(other), equal(one, other));
}

QString SamePatient::sql(const Columns& one, const Columns& other) {
  return QStringLiteral("(%1 AND %2 AND %3 AND NOT %4 AND NOT %5)")
      .arg(given(one.id), given(other.id), equal(one.id, other.id), differs(one.lastName, other.lastName),
           differs(one.firstName, other.firstName));
}

QString SamePatient::otherSql(const Columns& one, const Columns& other) {
  return QStringLiteral("(%1 OR %2 OR %3)")
      .arg(differs(one.id, other.id), differs(one.lastName, other.lastName), differs(one.firstName, other.firstName));
}

}  // namespace hostlink
