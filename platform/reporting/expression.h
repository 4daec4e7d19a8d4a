#pragma once
// The value of a text box: a field name, a text or number, a call of a named function, or several of
// these joined with "&". Layouts hold no scripts; what they compute comes from the fixed functions of
// the named objects that the report's owner adds (vbCode.SetDateRange(), vbFormatter.FormatDate(...))
// and from the kit's own Now(), PageNumber(), PageCount(), UserValue(), IsNull(value) and
// IIf(condition, then, else), which evaluates only the branch it takes.
//
//   expression := term ("&" term)*
//   term       := "text" (a doubled "" stands for one ") | number | name | name "(" args ")"
//               | name "." name "(" args ")" | "(" expression ")"
//
// Parentheses and calls nest at most kMaxNesting expressions deep: reading and evaluating go down
// one level of the program's stack per level, and a layout file must not be able to exhaust it.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace reporting {

// What an expression reads while it is evaluated.
class ExpressionContext {
 public:
  virtual ~ExpressionContext() = default;
  virtual QVariant field(const QString& name) const = 0;
  // `object` is empty for the kit's own functions. Failures are raised as platform::Error.
  virtual QVariant call(const QString& object, const QString& function, const QVariantList& arguments) const = 0;
};

struct ExpressionSyntaxError : std::runtime_error {
  ExpressionSyntaxError(int offset, const QString& message);
  int offset;  // 0-based character position in the expression text
  QString message;
};

class Expression {
 public:
  static constexpr int kMaxNesting = 100;

  Expression() = default;
  // Raises ExpressionSyntaxError.
  static Expression parse(const QString& text);

  bool isEmpty() const { return !m_root; }
  const QString& source() const { return m_source; }
  QVariant evaluate(const ExpressionContext& context) const;
  bool operator==(const Expression& other) const { return m_source == other.m_source; }

  struct Node {
    enum class Kind { Literal, Field, Call, Concat } kind = Kind::Literal;
    QVariant literal;
    QString object, name;  // field name, or the called function and its object
    std::vector<Node> children;  // arguments, or the joined terms
  };

 private:
  QString m_source;
  std::shared_ptr<const Node> m_root;
};

// The text a value shows in a report: Null as empty, whole numbers without decimals, others with
// the shortest digits that keep the value.
QString displayText(const QVariant& value);

}  // namespace reporting
