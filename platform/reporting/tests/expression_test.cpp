/*
 * GoogleTest cases for Expression: parsing and evaluating against Fields, syntax errors at their
 * character offsets, the nesting and number limits, an unknown field's error, and displayText.
 * Fields holds four fixed values and answers every call with its own text, so a result shows which
 * calls were made and with what arguments.
 */
#include <gtest/gtest.h>

#include <QHash>

#include "platform/core/error.h"
#include "platform/reporting/expression.h"

namespace reporting {
namespace {

class Fields : public ExpressionContext {
 public:
  QVariant field(const QString& name) const override {
    // Error 327 for an unknown field, which a later test checks comes through evaluate unchanged.
    if (!values.contains(name)) throw platform::Error(327, QStringLiteral("test"), QStringLiteral("no field ") + name);
    return values.value(name);
  }
  QVariant call(const QString& object, const QString& function, const QVariantList& arguments) const override {
    QStringList texts;
    for (const QVariant& argument : arguments) texts << displayText(argument);
    // An empty object name gives ".PageNumber()".
    return QStringLiteral("%1.%2(%3)").arg(object, function, texts.join(QLatin1Char(',')));
  }
  // Missing holds a null value, which joins as empty text.
  QHash<QString, QVariant> values{{QStringLiteral("Name"), QStringLiteral("Ann")},
                                  {QStringLiteral("Dose"), 12.5},
                                  {QStringLiteral("Count"), 3.0},
                                  {QStringLiteral("Missing"), QVariant()}};
};

// A doubled quote inside a text stands for one quote, and a whole 3.0 shows as 3. IIf gives its
// second argument for a nonzero first (Count is 3) and its third for 0.
TEST(ExpressionTest, EvaluatesFieldsTextsNumbersCallsAndJoins) {
  const struct {
    const char* source;
    const char* text;
  } cases[] = {
      {"Name", "Ann"},
      {"\"say \"\"hi\"\"\"", "say \"hi\""},
      {"42", "42"},
      {"-1.5", "-1.5"},
      {"Count", "3"},
      {"Dose & \" \" & Name", "12.5 Ann"},
      {"Missing & \"|\"", "|"},
      {"vbFormatter.FormatDate(Dose, 1, \"x\")", "vbFormatter.FormatDate(12.5,1,x)"},
      {"PageNumber()", ".PageNumber()"},
      {"( Name )", "Ann"},
      {"IIf(Count, Name, vbCode.Never())", "Ann"},
      {"IIf(0, vbCode.Never(), \"no\")", "no"},
      {"vbCode.Outer(vbCode.Inner(Name), 2)", "vbCode.Outer(vbCode.Inner(Ann),2)"},
  };
  const Fields context;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(displayText(Expression::parse(QString::fromUtf8(c.source)).evaluate(context)).toStdString(), c.text);
  }
}

// Offsets count characters from the start: "Name &" fails at 6, its end, and "Name Name" fails at
// 5, the second name.
TEST(ExpressionTest, RefusesBrokenTextAtItsPosition) {
  const struct {
    const char* source;
    int offset;
    const char* message;
  } cases[] = {
      {"Name &", 6, "the expression ends early"},
      {"\"open", 0, "the text is not closed"},
      {"vbCode.F(1", 10, "')' is missing"},
      {"vbCode.", 7, "a name is expected"},
      {"vbCode.F", 8, "'(' is missing after vbCode.F"},
      {"Name Name", 5, "unexpected 'N'"},
      {"1.2.3", 0, "'1.2.3' is not a number"},
      {"#", 0, "unexpected '#'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      Expression::parse(QString::fromUtf8(c.source));
      ADD_FAILURE() << "parsed";
    } catch (const ExpressionSyntaxError& error) {
      EXPECT_EQ(error.offset, c.offset);
      EXPECT_EQ(error.message.toStdString(), c.message);
    }
  }
}

// What a hostile layout may put in a value: nesting that would run the parser off its stack, a
// number past the largest double.
TEST(ExpressionTest, RefusesNestingTooDeepAndNumbersTooLarge) {
  // kMaxNesting open parentheses before the 1 put the error at offset kMaxNesting, where the 1
  // stands. 20000 parentheses fail at the same place, so the parser stops at the limit instead of
  // going deeper.
  const QString deep = QString(Expression::kMaxNesting, QLatin1Char('(')) + QStringLiteral("1") +
                       QString(Expression::kMaxNesting, QLatin1Char(')'));
  QString calls = QStringLiteral("1");
  // Builds kMaxNesting−1 nested calls. Wrapped in g( they reach the limit, and the two characters
  // of each "g(" and "f(" put the error at 2 × kMaxNesting.
  for (int i = 1; i < Expression::kMaxNesting; ++i) calls = QStringLiteral("f(%1)").arg(calls);
  const struct {
    QString source;
    int offset;
    const char* message;
  } cases[] = {
      {deep, Expression::kMaxNesting, "expressions nest deeper than 100 levels"},
      {QString(20000, QLatin1Char('(')), Expression::kMaxNesting, "expressions nest deeper than 100 levels"},
      {QStringLiteral("g(") + calls + QStringLiteral(")"), 2 * Expression::kMaxNesting, "expressions nest deeper than 100 levels"},
      {QString(400, QLatin1Char('9')) + QStringLiteral(".5"), 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.left(20).toStdString());
    try {
      Expression::parse(c.source);
      ADD_FAILURE() << "parsed";
    } catch (const ExpressionSyntaxError& error) {
      EXPECT_EQ(error.offset, c.offset);
      const std::string expected =
          c.message ? std::string(c.message) : "'" + c.source.toStdString() + "' is not a number";
      EXPECT_EQ(error.message.toStdString(), expected);
    }
  }
  // Nested calls one level short of the limit are read and evaluated.
  EXPECT_EQ(displayText(Expression::parse(calls).evaluate(Fields())).count(QLatin1Char('(')), Expression::kMaxNesting - 1);
}

TEST(ExpressionTest, AnUnknownFieldRaisesThroughTheContext) {
  const Fields context;
  try {
    Expression::parse(QStringLiteral("Nope")).evaluate(context);
    ADD_FAILURE() << "evaluated";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), 327);
  }
}

TEST(ExpressionTest, DisplayTextOfValues) {
  EXPECT_EQ(displayText(QVariant()), QString());
  EXPECT_EQ(displayText(2.0), QStringLiteral("2"));
  // As a double, 0.1 + 0.2 is not exactly 0.3, yet it shows as "0.3".
  EXPECT_EQ(displayText(0.1 + 0.2), QStringLiteral("0.3"));
  EXPECT_EQ(displayText(QVariant(true)), QStringLiteral("True"));
  EXPECT_EQ(displayText(7), QStringLiteral("7"));
}

}  // namespace
}  // namespace reporting
