#pragma once
// The one-comparison criterion of Recordset::Find: a column, an operator (=, <>, <, >, <=, >=, LIKE)
// and a value: a number, a quoted text ('...' with '' for a quote), a #date#, True/False/Yes/No or Null.
// Texts compare without regard to case, as the database's text columns do; LIKE takes * or % for any
// run of characters and ? or _ for one.
#include <QString>
#include <QVariant>

namespace platform::db {

class FindCriterion {
 public:
  enum class Operator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Like };

  // Raises DbError::BadArguments when the text is no such criterion.
  static FindCriterion parse(const QString& criterion);

  const QString& column() const { return m_column; }
  Operator op() const { return m_op; }
  const QVariant& operand() const { return m_value; }
  bool matches(const QVariant& cell) const;

 private:
  QString m_column;
  Operator m_op = Operator::Equal;
  QVariant m_value;  // Null, double or QString
};

}  // namespace platform::db
