#include "platform/core/dictionary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

int32_t errorNumberOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

}  // namespace

TEST(Dictionary, KeepsInsertionOrderAndComparesCaseSensitivelyByDefault) {
  Dictionary<QString, QString> names;
  names.Add("b", "second letter");
  names.Add("a", "first letter");
  names.Add("A", "capital");  // another key under the default binary compare
  EXPECT_EQ(names.Keys(), (std::vector<QString>{"b", "a", "A"}));
  EXPECT_EQ(names.Items(), (std::vector<QString>{"second letter", "first letter", "capital"}));
  EXPECT_EQ(names.Item("A"), "capital");
  EXPECT_FALSE(names.Exists("B"));
  EXPECT_EQ(errorNumberOf([&] { names.Add("a", "again"); }), RuntimeError::KeyAlreadyAssociated);
  EXPECT_EQ(names.Count(), 3);
}

TEST(Dictionary, TextCompareAndMissingKeys) {
  Dictionary<QString, int> counts(DictionaryCompare::Text);
  counts.Add("Tests", 1);
  EXPECT_EQ(errorNumberOf([&] { counts.Add("TESTS", 2); }), RuntimeError::KeyAlreadyAssociated);
  EXPECT_EQ(counts.Item("tests"), 1);
  EXPECT_EQ(errorNumberOf([&] { counts.Item("Kits"); }), RuntimeError::InvalidProcedureCall);
  EXPECT_EQ(errorNumberOf([&] { counts.Remove("Kits"); }), RuntimeError::InvalidProcedureCall);
  counts.Remove("TESTS");
  EXPECT_EQ(counts.Count(), 0);
}
