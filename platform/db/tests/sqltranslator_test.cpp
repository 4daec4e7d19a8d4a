/*
 * Tests SqlTranslator on the old dialect. It rewrites True, False, Yes and No as -1 or 0,
 * bracketed names as double-quoted names, double-quoted texts as single-quoted, #date# literals as
 * date numbers, and & as ||. It leaves quoted data, comments and named parameters alone. Other
 * tests cover repeated translation beyond the number kept, unreadable dates refused as engine
 * errors, results read through a database, and SqlQuote.
 */
#include "platform/db/sqltranslator.h"

#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/dberror.h"
#include "platform/db/sqlquote.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

namespace platform::db {
namespace {

using platform::testing::expectedError;

// Builds the expected number for a date: 17 significant digits, with a negative value in
// parentheses, as the translator writes it.
QString day(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  const double value = OleDate::fromParts(y, m, d, h, mi, s);
  const QString text = QString::number(value, 'g', 17);
  return value < 0 ? "(" + text + ")" : text;
}

struct TranslationCase {
  const char* name;
  QString oldDialect;
  QString expected;
};

// Each case is translated twice, so the kept answer must match the first one.
TEST(SqlTranslator, TranslatesTheOldDialect) {
  const TranslationCase cases[] = {
      {"true and false words", "Kits_Active = True AND Res_LISSendTag = FALSE", "Kits_Active = -1 AND Res_LISSendTag = 0"},
      {"yes and no words", "IC_SkipName = Yes OR IC_SkipName = no", "IC_SkipName = -1 OR IC_SkipName = 0"},
      {"True inside quotes is data", "Ctl_Name = 'True' AND x = 'It''s No problem'",
       "Ctl_Name = 'True' AND x = 'It''s No problem'"},
      {"words inside names stay", "Yes_Count = 1 AND IsTrue = 2 AND T.True = 3 AND [No] = 4",
       "Yes_Count = 1 AND IsTrue = 2 AND T.True = 3 AND \"No\" = 4"},
      {"double quotes make a text", "Ctl_Name = \"abc\" OR x = \"It's \"\"No\"\"\"",
       "Ctl_Name = 'abc' OR x = 'It''s \"No\"'"},
      {"minus before True never makes a comment", "x = -True", "x = - -1"},
      {"ISO date and time", "Sam_TimeCreated >= #2024-01-31 23:59:59#", "Sam_TimeCreated >= " + day(2024, 1, 31, 23, 59, 59)},
      {"ISO date alone is midnight", "d < #2024-03-01#", "d < " + day(2024, 3, 1)},
      {"month-first with PM", "d = #1/31/2024 11:59:59 PM#", "d = " + day(2024, 1, 31, 23, 59, 59)},
      {"month-first midnight as 12 AM", "d = #3/1/2024 12:00:00 AM#", "d = " + day(2024, 3, 1)},
      {"month-first two-digit year", "d = #2/29/24#", "d = " + day(2024, 2, 29)},
      {"between two dates", "(d Between #1/1/2024# and #12/31/2024 23:59:59#)",
       "(d Between " + day(2024, 1, 1) + " and " + day(2024, 12, 31, 23, 59, 59) + ")"},
      {"a date before the epoch is bracketed", "d > #12/29/1899 06:00#", "d > " + day(1899, 12, 29, 6)},
      {"time alone", "t = #00:00:01#", "t = " + QString::number(1.0 / 86400.0, 'g', 17)},
      {"date inside quotes is data", "x = '#1/1/2024#'", "x = '#1/1/2024#'"},
      {"DISTINCTROW and brackets",
       "SELECT DISTINCTROW AVG([qryAllFirstSlopes].[FirstOfAdjHist_Slope])AS [Avg of FirstOfAdjHist_Slope] FROM q",
       "SELECT AVG(\"qryAllFirstSlopes\".\"FirstOfAdjHist_Slope\")AS \"Avg of FirstOfAdjHist_Slope\" FROM q"},
      {"ampersand concatenates", "PS_LName & ', ' & PS_FName = 'A&B'", "(PS_LName) || (', ') || (PS_FName) = 'A&B'"},
      {"ampersand binds below arithmetic", "SELECT 'a' & 1 + 2, f(x & y) FROM t",
       "SELECT ('a') || (1 + 2), f((x) || (y)) FROM t"},
      {"ampersand binds above comparison and logic",
       "WHERE a & b = 'xy' AND (c & 'z' <> d) OR CASE WHEN e THEN f & g ELSE h END",
       "WHERE (a) || (b) = 'xy' AND ((c) || ('z') <> d) OR CASE WHEN e THEN (f) || (g) ELSE h END"},
      {"comments are copied", "x = 1 -- True #", "x = 1 -- True #"},
      {"named parameters stay", "Res_ID = :True AND b = @No", "Res_ID = :True AND b = @No"},
  };
  // Twice: the second answer is the one the thread kept.
  for (int round = 1; round <= 2; ++round)
    for (const auto& c : cases) EXPECT_EQ(SqlTranslator::translate(c.oldDialect), c.expected) << c.name << round;
}

TEST(SqlTranslator, ATextComesOutTheSameHoweverManyOtherTextsWereTranslatedMeanwhile) {
  // Only n changes between texts, so each n is a distinct text.
  const auto text = [](int n) { return QStringLiteral("SELECT [a b] FROM t WHERE k = %1 AND d < #1/2/2024# AND f = True").arg(n); };
  const auto expected = [](int n) {
    return QStringLiteral("SELECT \"a b\" FROM t WHERE k = %1 AND d < %2 AND f = -1").arg(n).arg(day(2024, 1, 2));
  };
  // The steps cover three times kTranslationsKept, so earlier texts are no longer kept. The second
  // round checks that translating a text again still gives the same answer.
  for (int round = 1; round <= 2; ++round)
    for (int n = 0; n < 3 * static_cast<int>(SqlTranslator::kTranslationsKept); n += 7)
      ASSERT_EQ(SqlTranslator::translate(text(n)), expected(n)) << n << " round " << round;
}

TEST(SqlTranslator, OldDialectTextsAndConcatenationsGiveTheOldResults) {
  testing::TestDatabase db;
  auto c = db.main();
  c->Execute("INSERT INTO Notes VALUES ('abc'), ('Note_Text')");
  // 'a' & 1 + 2 becomes ('a') || (1 + 2), so the addition happens first and gives "a3".
  EXPECT_EQ(c->scalar("SELECT 'a' & 1 + 2").toString(), "a3");
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Notes WHERE Note_Text = \"abc\"").toInt(), 1);
  // A column's name in double quotes is a text too, never the column: one row holds that text.
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Notes WHERE Note_Text = \"Note_Text\"").toInt(), 1);
}

// The texts cover the 30th of February, month 13, a missing closing #, hour 25 and a word.
TEST(SqlTranslator, RefusesDatesItCannotRead) {
  // Twice each: a text refused is refused again, never kept as some translation.
  for (const char* text : {"d = #2024-02-30#", "d = #13/1/2024#", "d = #1/1/2024", "d = #25:00#", "d = #soon#",
                           "d = #2024-02-30#", "d = #soon#"}) {
    const platform::Error error = expectedError([&] { SqlTranslator::translate(text); }, text);
    // Each refusal is an engine error whose description starts with "Syntax error in date".
    EXPECT_EQ(error.number(), DbError::Engine) << text;
    EXPECT_TRUE(error.description().startsWith("Syntax error in date")) << text;
  }
}

TEST(SqlTranslator, DatesNearMidnightCompareAsTheyRead) {
  testing::TestDatabase db;
  auto c = db.main();
  const double lastSecond = OleDate::fromParts(2024, 2, 29, 23, 59, 59);
  const double midnight = OleDate::fromParts(2024, 3, 1);
  // Two rows are stored: one at the last second of 29 February 2024, the other at midnight of 1
  // March.
  c->Execute("INSERT INTO Results (Res_ID, Res_TimeAnalyzed) VALUES (1, ?), (2, ?)", {lastSecond, midnight});
  // A bare date reads as midnight, so < splits the two rows exactly, in both the ISO and the
  // month-first form.
  EXPECT_EQ(c->scalar("SELECT group_concat(Res_ID) FROM Results WHERE Res_TimeAnalyzed < #2024-03-01#").toString(), "1");
  EXPECT_EQ(c->scalar("SELECT group_concat(Res_ID) FROM Results WHERE Res_TimeAnalyzed >= #3/1/2024#").toString(), "2");
  // SqlQuote::date writes a literal that the translator reads back to the same number, so the
  // equality finds row 1.
  EXPECT_EQ(c->scalar("SELECT Res_ID FROM Results WHERE Res_TimeAnalyzed = " + SqlQuote::date(lastSecond)).toInt(), 1);
}

TEST(SqlQuote, DoublesQuotesAndWritesDates) {
  // A single quote inside a text is doubled, and the whole text is wrapped in single quotes.
  EXPECT_EQ(SqlQuote::text("O'Brien"), "'O''Brien'");
  EXPECT_EQ(SqlQuote::text(""), "''");
  EXPECT_EQ(SqlQuote::date(OleDate::fromParts(2024, 1, 2, 3, 4, 5)), "#2024-01-02 03:04:05#");
}

}  // namespace
}  // namespace platform::db
