/*
 * Turns expression text into a tree of Nodes by recursive descent, then evaluates that tree
 * against a caller's context. Parser keeps a reference to the text and one read position that
 * every rule advances, skipping blanks before tokens. A failure throws ExpressionSyntaxError
 * carrying that position, and Level stops nesting at kMaxNesting. evaluate walks the shared,
 * immutable root, sending fields and calls to the context, taking one IIf branch, and joining &
 * terms through displayText.
 */
#include "platform/reporting/expression.h"

#include <QDateTime>
#include <cmath>

namespace reporting {

ExpressionSyntaxError::ExpressionSyntaxError(int position, const QString& text)
    : std::runtime_error(text.toStdString()), offset(position), message(text) {}

namespace {

class Parser {
 public:
  // Holds a reference, not a copy, so the Parser must end before the text does, as it does inside
  // parse.
  explicit Parser(const QString& text) : m_text(text) {}

  Expression::Node parseAll() {
    Expression::Node node = expression();
    skipBlanks();
    // Text left after a whole expression fails where it starts: in "a b" the error points at "b",
    // offset 2.
    if (m_pos < m_text.size()) fail(QStringLiteral("unexpected '%1'").arg(m_text.at(m_pos)));
    return node;
  }

 private:
  [[noreturn]] void fail(const QString& message) const { throw ExpressionSyntaxError(static_cast<int>(m_pos), message); }

  void skipBlanks() {
    while (m_pos < m_text.size() && m_text.at(m_pos).isSpace()) ++m_pos;
  }
  bool take(QChar c) {
    skipBlanks();
    if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  static bool nameStart(QChar c) { return c.isLetter() || c == u'_'; }
  static bool namePart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

  QString name() {
    skipBlanks();
    if (m_pos >= m_text.size() || !nameStart(m_text.at(m_pos))) fail(QStringLiteral("a name is expected"));
    const qsizetype start = m_pos;
    while (m_pos < m_text.size() && namePart(m_text.at(m_pos))) ++m_pos;
    return m_text.mid(start, m_pos - start);
  }

  // Counts the expressions being read, one inside the other.
  class Level {
   public:
    // The top expression is level 1, and each "(" or argument adds one, so 99 nested parentheses
    // read and the 100th fails. When this throws, the destructor does not run, but the parser is
    // abandoned anyway.
    explicit Level(Parser& parser) : m_parser(parser) {
      if (++m_parser.m_depth > Expression::kMaxNesting)
        m_parser.fail(QStringLiteral("expressions nest deeper than %1 levels").arg(Expression::kMaxNesting));
    }
    ~Level() { --m_parser.m_depth; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    Parser& m_parser;
  };

  Expression::Node expression() {
    const Level level(*this);
    Expression::Node first = term();
    // A single term is returned as it is; "a & b & c" becomes one Concat with three children
    // rather than nested pairs.
    if (!take(u'&')) return first;
    Expression::Node joined;
    joined.kind = Expression::Node::Kind::Concat;
    joined.children.push_back(std::move(first));
    do joined.children.push_back(term());
    while (take(u'&'));
    return joined;
  }

  Expression::Node term() {
    skipBlanks();
    if (m_pos >= m_text.size()) fail(QStringLiteral("the expression ends early"));
    const QChar c = m_text.at(m_pos);
    if (c == u'"') return text();
    // A leading "-" or "." always means a number, so "-x" fails as not a number rather than
    // reading a negated field.
    if (c.isDigit() || c == u'-' || c == u'.') return number();
    if (c == u'(') {
      ++m_pos;
      Expression::Node inner = expression();
      if (!take(u')')) fail(QStringLiteral("')' is missing"));
      return inner;
    }
    if (!nameStart(c)) fail(QStringLiteral("unexpected '%1'").arg(c));
    Expression::Node node;
    node.name = name();
    if (take(u'.')) {
      node.object = node.name;
      node.name = name();
      if (!take(u'(')) fail(QStringLiteral("'(' is missing after %1.%2").arg(node.object, node.name));
      node.kind = Expression::Node::Kind::Call;
      arguments(node);
      return node;
    }
    if (take(u'(')) {
      node.kind = Expression::Node::Kind::Call;
      arguments(node);
      return node;
    }
    node.kind = Expression::Node::Kind::Field;
    return node;
  }

  void arguments(Expression::Node& call) {
    // An empty list "()" is allowed; a trailing comma, as in "f(a,)", fails on the ")" where a
    // term is expected.
    if (take(u')')) return;
    do call.children.push_back(expression());
    while (take(u','));
    if (!take(u')')) fail(QStringLiteral("')' is missing"));
  }

  Expression::Node text() {
    const qsizetype start = m_pos++;
    QString value;
    for (;;) {
      if (m_pos >= m_text.size()) {
        m_pos = start;
        fail(QStringLiteral("the text is not closed"));
      }
      const QChar c = m_text.at(m_pos++);
      if (c != u'"') {
        value += c;
        continue;
      }
      // Two quotes in a row stand for one, so the text "a""b" yields a"b.
      if (m_pos < m_text.size() && m_text.at(m_pos) == u'"') {
        value += c;
        ++m_pos;
        continue;
      }
      break;
    }
    Expression::Node node;
    node.literal = value;
    return node;
  }

  Expression::Node number() {
    const qsizetype start = m_pos;
    if (m_text.at(m_pos) == u'-') ++m_pos;
    while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'.')) ++m_pos;
    bool ok = false;
    const QString digits = m_text.mid(start, m_pos - start);
    Expression::Node node;
    // With a dot the literal is a double, and without one an int: "12" gives an int and "12.0" a
    // double. "1.2.3" fails, and so does a whole number beyond int's range.
    if (digits.contains(u'.')) {
      const double value = digits.toDouble(&ok);
      ok = ok && std::isfinite(value);
      node.literal = value;
    } else {
      node.literal = digits.toInt(&ok);
    }
    if (!ok) {
      m_pos = start;
      fail(QStringLiteral("'%1' is not a number").arg(digits));
    }
    return node;
  }

  const QString& m_text;
  qsizetype m_pos = 0;
  int m_depth = 0;
};

QVariant evaluateNode(const Expression::Node& node, const ExpressionContext& context) {
  switch (node.kind) {
    case Expression::Node::Kind::Literal: return node.literal;
    case Expression::Node::Kind::Field: return context.field(node.name);
    case Expression::Node::Kind::Call: {
      // IIf takes only the branch its condition chooses, so that a branch that would fail on a Null
      // (a date of an empty column) is not evaluated.
      if (node.object.isEmpty() && node.name.compare(QLatin1String("IIf"), Qt::CaseInsensitive) == 0 && node.children.size() == 3) {
        const QVariant condition = evaluateNode(node.children[0], context);
        const bool chosen = condition.isValid() && !condition.isNull() && condition.toDouble() != 0;
        return evaluateNode(node.children[chosen ? 1 : 2], context);
      }
      QVariantList arguments;
      arguments.reserve(static_cast<qsizetype>(node.children.size()));
      for (const Expression::Node& argument : node.children) arguments << evaluateNode(argument, context);
      return context.call(node.object, node.name, arguments);
    }
    case Expression::Node::Kind::Concat: {
      QString joined;
      // Each term passes through displayText, so a Null term adds nothing and 2.0 adds "2".
      for (const Expression::Node& part : node.children) joined += displayText(evaluateNode(part, context));
      return joined;
    }
  }
  return {};
}

}  // namespace

Expression Expression::parse(const QString& text) {
  Expression expression;
  expression.m_source = text;
  // Blank text gives an empty expression that still keeps its source, so two blank texts with
  // different spacing compare unequal.
  if (text.trimmed().isEmpty()) return expression;
  expression.m_root = std::make_shared<const Node>(Parser(text).parseAll());
  return expression;
}

QVariant Expression::evaluate(const ExpressionContext& context) const {
  if (!m_root) return {};
  return evaluateNode(*m_root, context);
}

QString displayText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      // Whole values below 1e15 print without a decimal point, so 3.0 shows as "3". Other values
      // use up to 15 significant digits, so 0.1 + 0.2 shows as "0.3" and 1e15 as "1e+15".
      if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
      return QString::number(number, 'g', 15);
    }
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return value.toString();
  }
}

}  // namespace reporting
