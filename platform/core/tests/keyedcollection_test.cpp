/*
 * Checks a collection of values stored under keys that match without regard to case. Keys keep the
 * spelling and order they were added in, positions count from one, and a duplicate or missing key
 * shows up as a numbered runtime error.
 */
#include "platform/core/keyedcollection.h"

#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::testing::expectedError;

TEST(KeyedCollection, OldCollectionRules) {
  KeyedCollection<QString, int> items;
  items.Add("Tests", 1);
  items.Add("Kits", 2);
  EXPECT_EQ(expectedError([&] { items.Add("TESTS", 3); }, "duplicate key accepted").number(),
            RuntimeError::KeyAlreadyAssociated);
  EXPECT_EQ(items.Item("kits"), 2);
  // With two items, position 1 is the first one added ("Tests", 1), and position 3 lies past the
  // end and throws.
  EXPECT_EQ(items.ItemAt(1), 1);
  EXPECT_EQ(items.Keys(), (std::vector<QString>{"Tests", "Kits"}));
  for (auto call : std::vector<std::function<void()>>{[&] { items.Item("Missing"); },
                                                      [&] { items.Remove("Missing"); }}) {
    EXPECT_EQ(expectedError(call, "missing key accepted").number(), RuntimeError::InvalidProcedureCall);
  }
  EXPECT_THROW(items.ItemAt(3), Error);
  items.Remove("TESTS");
  EXPECT_EQ(items.Count(), 1);
  KeyedCollection<int16_t, double> numbered;
  numbered.Add(7, 1.0);
  EXPECT_TRUE(numbered.Exists(7));
  EXPECT_FALSE(numbered.Exists(8));
}
