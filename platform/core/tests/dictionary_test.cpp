#include "platform/core/dictionary.h"

#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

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
  counts.Remove("TESTS");
  EXPECT_EQ(counts.Count(), 0);
}
