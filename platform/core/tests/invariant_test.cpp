// The build the tests run in checks invariants: a broken one ends the process, naming the condition
// and its place, so that a test that breaks one on purpose sees it.
#include "platform/core/invariant.h"

#include <gtest/gtest.h>

namespace {
int brokenWhen(bool broken) {
  VL_INVARIANT(!broken);
  return 1;
}
}  // namespace

TEST(InvariantDeathTest, ABrokenInvariantEndsTheProcessNamingItsConditionAndPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(brokenWhen(false), 1);
  EXPECT_DEATH(brokenWhen(true), "invariant_test\\.cpp:[0-9]+: invariant broken: !broken");
}
