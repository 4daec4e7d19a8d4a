/*
 * Checks the text catalogue parser and the text server built on it. TextCatalogue::parse turns
 * tab-separated lines of number, language code and escaped text into lookups by number and
 * language, and records one problem for each line it cannot use; builtIn is the catalogue the
 * program ships with. TextServer answers GetText in its own language, falls back to English, and
 * gives an empty text when no language has the number. GetTextsOfOneLanguage keeps a whole message
 * in one language. New servers take the process-wide language, so a test that changes it must set
 * English back.
 */
#include "platform/core/textserver.h"

#include "globals/varenluxglobals.h"
#include "platform/core/textcatalogue.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace platform;

TEST(TextCatalogue, ReadsLinesAndReportsTheOnesItCannotUse) {
  const TextCatalogue catalogue = TextCatalogue::parse(QStringLiteral(
      "# comment\n"
      "\n"
      "10\ten\tTwo\\nlines\r\n"
      "11\ten\tTab\\there, backslash \\\\\n"
      "10\tde\tZwei\n"
      "12\txx\tunknown language\n"
      "thirteen\ten\tno number\n"
      "14\ten\n"
      "10\ten\tagain\n"));
  // The first entry for 10 in English is kept: the later "again" line is only reported as given
  // twice. The escape \n becomes a real newline.
  EXPECT_EQ(catalogue.text(10, globals::ENGLISH), QStringLiteral("Two\nlines"));
  EXPECT_EQ(catalogue.text(11, globals::ENGLISH), QStringLiteral("Tab\there, backslash \\"));
  EXPECT_EQ(catalogue.text(10, globals::GERMAN), QStringLiteral("Zwei"));
  EXPECT_FALSE(catalogue.text(10, globals::FRENCH).has_value());
  // 12 was given only under the unknown code xx, so it has no text in any language.
  EXPECT_FALSE(catalogue.text(12, globals::ENGLISH).has_value());
  // Only 10 and 11 have English entries; "thirteen" and the textless 14 never entered the
  // catalogue.
  EXPECT_EQ(catalogue.numbers(globals::ENGLISH), (QList<int32_t>{10, 11}));
  ASSERT_EQ(catalogue.problems().size(), 4);
  EXPECT_TRUE(catalogue.problems().at(0).startsWith("line 6:"));
  EXPECT_TRUE(catalogue.problems().at(3).contains("given twice"));
}

TEST(TextCatalogue, BuiltInCatalogueIsCleanAndItsTextsNeedNoTrimming) {
  const TextCatalogue& catalogue = TextCatalogue::builtIn();
  EXPECT_TRUE(catalogue.problems().isEmpty()) << catalogue.problems().join("; ").toStdString();
  const QList<int32_t> numbers = catalogue.numbers(globals::ENGLISH);
  EXPECT_GT(numbers.size(), 200);
  for (int32_t number : numbers) {
    const QString text = *catalogue.text(number, globals::ENGLISH);
    EXPECT_EQ(text, text.trimmed()) << number;  // callers compare trimmed texts with these
  }
  // Every number that any language from index 1 up knows must also have an English text, so the
  // English fallback never comes up empty for a known number.
  for (int32_t language = 1; language < TextCatalogue::languageCodes().size(); ++language)
    for (int32_t number : catalogue.numbers(language))
      EXPECT_TRUE(catalogue.text(number, globals::ENGLISH).has_value()) << "no English text for " << number;
}

// Callers tell results apart by comparing with these texts, so each set must hold distinct texts, and
// the flag texts that the LIS screen cuts out of a flag list must not occur inside another flag text.
TEST(TextServer, TextsThatCallersCompareAreDistinct) {
  const TextServer server(globals::ENGLISH);
  const QList<int32_t> valueTexts{1239, 1240, 1241, 1242, 1243, 1244, 1245};
  const QList<int32_t> flagTexts{1228, 1236, 1227, 1235, 1442, 1232, 1234, 1230, 1233, 1231, 1229, 1238, 1237, 1248, 1406};
  // Each set is checked on its own: a text may occur in both sets, but not twice within one.
  for (const auto& set : {valueTexts, flagTexts}) {
    QSet<QString> seen;
    for (int32_t number : set) {
      const QString text = server.GetText(number);
      EXPECT_FALSE(text.isEmpty()) << number;
      EXPECT_FALSE(seen.contains(text)) << number;
      seen.insert(text);
    }
  }
  for (int32_t qualitative : {1230, 1232, 1234}) {
    for (int32_t other : flagTexts) {
      // A text always contains itself, so its own number is skipped.
      if (other == qualitative) continue;
      EXPECT_FALSE(server.GetText(other).contains(server.GetText(qualitative))) << other << " holds " << qualitative;
    }
  }
}

TEST(TextServer, FallsBackToEnglishAndAnswersEmptyForUnknownNumbers) {
  struct Case {
    int32_t language;
    int32_t number;
    const char* text;
  };
  // Italian 102 and German 216 have no text in their language and come back in English. Languages
  // 42 and -1 are unknown and also read English. Unknown numbers give an empty text in any
  // language rather than an error.
  const Case cases[] = {
      {globals::GERMAN, 102, "Abbrechen"},  {globals::FRENCH, 621, "Oui"},
      {globals::ITALIAN, 102, "Cancel"},    {globals::GERMAN, 216, "Error"},
      {globals::ENGLISH, 1229, "HI"},       {42, 343, "No"},  // a language number no one knows
      {-1, 373, "OK"},                      {globals::ENGLISH, 999999, ""},
      {globals::GERMAN, -5, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextServer(c.language).GetText(c.number), QString::fromUtf8(c.text)) << c.language << "/" << c.number;
}

TEST(TextServer, TheTextsOfOneMessageAreOfOneLanguage) {
  struct Case {
    int32_t language;
    QList<int32_t> numbers;
    QStringList texts;
  };
  const Case cases[] = {
      {globals::GERMAN, {102, 343}, {QStringLiteral("Abbrechen"), QStringLiteral("Nein")}},
      // 216 ("Error") has no German text: the whole message is English.
      {globals::GERMAN, {102, 216}, {QStringLiteral("Cancel"), QStringLiteral("Error")}},
      {globals::ENGLISH, {102, 999999}, {QStringLiteral("Cancel"), QString()}},
  };
  // A message is given in the server's language only when that language has every one of its
  // numbers; otherwise every text is English. A number with no text at all gives an empty entry
  // and does not push the rest into English.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(TextServer(c.language).GetTextsOfOneLanguage(c.numbers), c.texts);
  }
}

TEST(TextServer, NewServersSpeakTheProcessLanguage) {
  EXPECT_EQ(TextServer::processLanguage(), globals::ENGLISH);
  EXPECT_EQ(TextServer().GetText(102), "Cancel");
  // The language is taken when a server is built, not on each lookup, so german keeps GERMAN after
  // the reset. The reset comes before the checks so that a failing check cannot leave later tests
  // speaking German.
  TextServer::setProcessLanguage(globals::GERMAN);
  TextServer german;
  TextServer::setProcessLanguage(globals::ENGLISH);
  EXPECT_EQ(german.Language(), globals::GERMAN);
  EXPECT_EQ(german.GetText(102), "Abbrechen");
  // setLanguage changes only this server's language.
  german.setLanguage(globals::FRENCH);
  EXPECT_EQ(german.GetText(102), "Annuler");
}
