/*
 * Checks Dictionary: entries keep the order they were added in, keys compare exactly by default or
 * without letter case under DictionaryCompare::Text, and misuse raises runtime errors read through
 * caughtErrorNumber. Adding a key already present raises KeyAlreadyAssociated, while reading or
 * removing a missing key raises InvalidProcedureCall. The text compare is held against Qt's
 * case-insensitive compare, also after removals and replacements.
 */
#include "platform/core/dictionary.h"

#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using platform::testing::caughtErrorNumber;

TEST(Dictionary, KeepsInsertionOrderAndComparesCaseSensitivelyByDefault) {
  Dictionary<QString, QString> names;
  names.Add("b", "second letter");
  names.Add("a", "first letter");
  names.Add("A", "capital");  // another key under the default binary compare
  EXPECT_EQ(names.Keys(), (std::vector<QString>{"b", "a", "A"}));
  EXPECT_EQ(names.Items(), (std::vector<QString>{"second letter", "first letter", "capital"}));
  EXPECT_EQ(names.Item("A"), "capital");
  EXPECT_FALSE(names.Exists("B"));
  // The refused Add adds no entry, so the count stays at three.
  EXPECT_EQ(caughtErrorNumber([&] { names.Add("a", "again"); }), RuntimeError::KeyAlreadyAssociated);
  EXPECT_EQ(names.Count(), 3);
}

TEST(Dictionary, TextCompareAndMissingKeys) {
  Dictionary<QString, int> counts(DictionaryCompare::Text);
  counts.Add("Tests", 1);
  EXPECT_EQ(caughtErrorNumber([&] { counts.Add("TESTS", 2); }), RuntimeError::KeyAlreadyAssociated);
  EXPECT_EQ(counts.Item("tests"), 1);
  EXPECT_EQ(caughtErrorNumber([&] { counts.Item("Kits"); }), RuntimeError::InvalidProcedureCall);
  EXPECT_EQ(caughtErrorNumber([&] { counts.Remove("Kits"); }), RuntimeError::InvalidProcedureCall);
  // Removal finds the key under any case, here "Tests" by "TESTS".
  counts.Remove("TESTS");
  EXPECT_EQ(counts.Count(), 0);
}

TEST(Dictionary, TextCompareFindsWhatTheTextCompareCallsEqualWhateverTheLetters) {
  // Stored key, asked key: found exactly when Qt's case-insensitive compare calls them equal.
  const struct {
    QString stored;
    QString asked;
  } cases[] = {
      {"Results", "RESULTS"},
      {"Results", "results"},
      {"Results", "Resultz"},
      {"AdjustmentHistories", "adjustmenthistorieS"},
      {"Instrument_Slope", "INSTRUMENT_SLOPE"},
      {"Instrument_Slope", "Instrument-Slope"},
      {"[A]", "{a}"},  // neighbours of the letters in ASCII are no letters
      {"@", "`"},
      {QString::fromUtf8("Äpfel"), QString::fromUtf8("äPFEL")},
      {QString::fromUtf8("Äpfel"), QString::fromUtf8("Apfel")},
      {QString::fromUtf8("ΣΟΦΙΑ"), QString::fromUtf8("σοφια")},
      {QString::fromUtf8("k"), QString::fromUtf8("\u212A")},  // the Kelvin sign folds to an ASCII letter
      {QString::fromUtf8("s"), QString::fromUtf8("\u017F")},
      {QString::fromUtf8("\U00010400"), QString::fromUtf8("\U00010428")},  // a letter outside the BMP
      {QString::fromUtf8("\U00010400"), QString::fromUtf8("\U00010401")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString() + " / " + c.asked.toStdString());
    Dictionary<QString, int> items(DictionaryCompare::Text);
    // Another entry comes first, so the lookup has to tell keys apart rather than find the only
    // one.
    items.Add("Other", 0);
    items.Add(c.stored, 1);
    // The expected answer is worked out from Qt's compare here, so each row only gives a pair of
    // texts.
    const bool equal = c.stored.compare(c.asked, Qt::CaseInsensitive) == 0;
    EXPECT_EQ(items.Exists(c.asked), equal);
    if (equal) {
      EXPECT_EQ(items.Item(c.asked), 1);
    }
    // Under the default compare the same pair is found only when the two texts are identical.
    Dictionary<QString, int> binary;
    binary.Add(c.stored, 1);
    EXPECT_EQ(binary.Exists(c.asked), c.stored == c.asked);
  }
}

TEST(Dictionary, KeysAreFoundAfterOthersWentOrWereReplaced) {
  Dictionary<QString, int> items(DictionaryCompare::Text);
  // Each value is its key's length: Tests 5, Kits 4, Results 7, Samples 7.
  for (const char* key : {"Tests", "Kits", "Results", "Samples"}) items.Add(key, static_cast<int>(std::strlen(key)));
  items.Remove("KITS");
  items.Replace("tests", 50);   // a key in use: its entry goes last, under the new text
  items.Replace("Levels", 6);   // a new key: added last
  EXPECT_EQ(items.Keys(), (std::vector<QString>{"Results", "Samples", "tests", "Levels"}));
  const struct {
    const char* key;
    int value;
  } found[] = {{"results", 7}, {"SAMPLES", 7}, {"Tests", 50}, {"levels", 6}};
  for (const auto& f : found) {
    SCOPED_TRACE(f.key);
    EXPECT_EQ(items.Item(f.key), f.value);
  }
  EXPECT_FALSE(items.Exists("Kits"));
  // RemoveAll leaves nothing of the old "Kits", so adding it again is no duplicate.
  items.RemoveAll();
  items.Add("Kits", 4);
  EXPECT_EQ(items.Item("kits"), 4);
  EXPECT_EQ(items.Count(), 1);
}
