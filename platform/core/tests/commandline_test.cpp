/*
 * Tests of platform::CommandLine, which checks a command line against a QCommandLineParser and
 * reads option values from it. A fixture builds the parser with a --cycles option (value "n",
 * default "0") and a --run flag, and hands it to the CommandLine. Each test first calls check(),
 * which parses the arguments into that parser and answers a reason when the line cannot be used,
 * and then reads the parsed values from the parser or through integer().
 */
#include "platform/core/commandline.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  QStringList arguments;
  bool usable;
};

class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() : m_line(m_parser, 0, 1) {
    m_parser.addOption({QStringLiteral("cycles"), QStringLiteral("Cycles."), QStringLiteral("n"), QStringLiteral("0")});
    m_parser.addOption({QStringLiteral("run"), QStringLiteral("One run.")});
  }
  QCommandLineParser m_parser;
  platform::CommandLine m_line;
};

TEST_F(CommandLineTest, RefusesUnknownOptionsAndStrayArgumentsButNotHelp) {
  const Case cases[] = {
      {"nothing", {"prog"}, true},
      {"known flag", {"prog", "--run"}, true},
      {"one positional", {"prog", "/dev/pts/3"}, true},
      {"help", {"prog", "--help"}, true},
      {"misspelt option", {"prog", "--rnu"}, false},
      {"value missing", {"prog", "--cycles"}, false},
      {"two positionals", {"prog", "a", "b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // check() answers no value for a usable line and a reason otherwise, so a line is usable
    // exactly when has_value() is false.
    EXPECT_EQ(!m_line.check(c.arguments).has_value(), c.usable);
  }
}

TEST_F(CommandLineTest, NamesTheStrayArgument) {
  const std::optional<QString> reason = m_line.check({"prog", "a", "scratch"});
  ASSERT_TRUE(reason.has_value());
  EXPECT_TRUE(reason->contains(QStringLiteral("'scratch'"))) << reason->toStdString();
}

// An option given twice is refused by its name, whatever its values; one the program takes more than once
// is taken with each value.
TEST_F(CommandLineTest, RefusesAnOptionGivenTwiceUnlessItIsOneToRepeat) {
  // The option is added to the shared parser after the fixture has built m_line, and
  // allowRepeated() comes before any check() of a line that repeats it.
  m_parser.addOption({QStringLiteral("download"), QStringLiteral("A file."), QStringLiteral("file")});
  m_line.allowRepeated(QStringLiteral("download"));
  const struct {
    const char* name;
    QStringList arguments;
    QString refusal;  // empty: usable
  } cases[] = {
      {"two values", {"prog", "--cycles", "5", "--cycles", "7"}, QStringLiteral("--cycles is given more than once")},
      {"the same value again", {"prog", "--cycles=5", "--cycles", "5"}, QStringLiteral("--cycles is given more than once")},
      {"a flag twice", {"prog", "--run", "x", "--run"}, QStringLiteral("--run is given more than once")},
      {"one to repeat", {"prog", "--download", "a", "--download", "b"}, QString()},
      {"each once", {"prog", "--download", "a", "--cycles", "2", "--run"}, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> reason = m_line.check(c.arguments);
    EXPECT_EQ(reason.value_or(QString()), c.refusal);
  }
  // The parser keeps what check() parsed, so values() lists each repeated value in the order
  // given.
  ASSERT_FALSE(m_line.check({"prog", "--download", "a", "--download", "b"}).has_value());
  EXPECT_EQ(m_parser.values(QStringLiteral("download")), (QStringList{"a", "b"}));
}

TEST_F(CommandLineTest, ReadsOnlyWholeNumbersWithinTheirRange) {
  struct NumberCase {
    const char* value;
    std::optional<int> expected;
  };
  // Worked cases for the range 0..100: " 7 " reads 7 despite its spaces, "101" lies above the
  // range, "99999999999" does not fit in an int, and "0x10" is not taken as hex.
  const NumberCase cases[] = {{"0", 0},           {"12", 12},          {" 7 ", 7},          {"100", 100},
                              {"abc", std::nullopt}, {"-2", std::nullopt}, {"1.5", std::nullopt}, {"101", std::nullopt},
                              {"", std::nullopt},    {"99999999999", std::nullopt}, {"0x10", std::nullopt}};
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.value);
    // The line itself must pass check(), even with an empty or wrong value, so that integer()
    // alone does the refusing.
    ASSERT_FALSE(m_line.check({"prog", "--cycles", QString::fromLatin1(c.value)}).has_value());
    QString reason;
    EXPECT_EQ(m_line.integer(QStringLiteral("cycles"), 0, 100, &reason), c.expected);
    if (!c.expected) {
      EXPECT_TRUE(reason.contains(QStringLiteral("--cycles"))) << reason.toStdString();
    }
  }
}

TEST_F(CommandLineTest, AnOptionNotGivenReadsItsDefault) {
  ASSERT_FALSE(m_line.check({"prog"}).has_value());
  QString reason;
  // With --cycles absent, integer() reads the default "0" declared in the fixture.
  EXPECT_EQ(m_line.integer(QStringLiteral("cycles"), 0, 10, &reason), 0);
}

}  // namespace
