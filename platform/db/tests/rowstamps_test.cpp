/*
 * Checks RowStamps against a std::map used as the reference. set answers true only for a rowid not
 * held yet, stampOf answers the last stamp set or 0 for a rowid not held, and dropUpTo removes
 * every row whose last stamp is at or below the bound. Both tests also cover an empty table and a
 * row set again after being dropped.
 */
#include "platform/db/rowstamps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>

namespace platform::db {
namespace {

// Rowids at the ends of the range, around 0, in runs and scattered, each written more than once.
TEST(RowStampsTest, HoldsTheLastStampOfEachRowAsAMapWould) {
  // The fixed seed gives the same scattered rowids on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::vector<int64_t> rowids = {0, 1, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  for (int64_t i = 2; i < 5000; ++i) rowids.push_back(i);
  for (int i = 0; i < 3000; ++i) rowids.push_back(static_cast<int64_t>(random()));
  RowStamps stamps;
  std::map<int64_t, uint64_t> expected;
  uint64_t stamp = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < rowids.size(); i += 1 + static_cast<size_t>(round)) {
      // There are 8003 rowids (5 + 4998 + 3000), and 8003 shares no factor with 7919. Round 0
      // therefore visits each index exactly once, in a scattered order. Rounds 1 and 2 step by 2
      // and 3, so they rewrite only some rows.
      const int64_t rowid = rowids[(i * 7919) % rowids.size()];
      // The stamp is incremented before use, so the first stamp is 1 and 0 stays free to mean "not
      // held".
      EXPECT_EQ(stamps.set(rowid, ++stamp), expected.count(rowid) == 0) << rowid;
      expected[rowid] = stamp;
    }
    ASSERT_EQ(stamps.size(), expected.size());
    for (const auto& [rowid, last] : expected) ASSERT_EQ(stamps.stampOf(rowid), last) << rowid;
  }
  EXPECT_EQ(stamps.stampOf(-2), 0u);
  // Both -2 and min + 1 sit next to held rowids (-1 and min), so a lookup must not confuse
  // neighbours.
  EXPECT_EQ(stamps.stampOf(std::numeric_limits<int64_t>::min() + 1), 0u);

  // Letting go of the older half keeps exactly the rows written after it, still found.
  const uint64_t upTo = stamp / 2;
  // The bound is inclusive: a row whose last stamp equals upTo is dropped, as the check below
  // expects.
  stamps.dropUpTo(upTo);
  size_t kept = 0;
  for (const auto& [rowid, last] : expected) {
    ASSERT_EQ(stamps.stampOf(rowid), last > upTo ? last : 0u) << rowid;
    kept += last > upTo ? 1 : 0;
  }
  EXPECT_EQ(stamps.size(), kept);
  uint64_t visited = 0;
  // Only the surviving stamps are visited, each exactly once.
  stamps.forEachStamp([&](uint64_t held) {
    EXPECT_GT(held, upTo);
    ++visited;
  });
  EXPECT_EQ(visited, kept);
}

TEST(RowStampsTest, AnEmptyTableHoldsNothingAndTakesRowsAfterBeingEmptied) {
  RowStamps stamps;
  EXPECT_EQ(stamps.stampOf(0), 0u);
  stamps.dropUpTo(10);
  EXPECT_EQ(stamps.size(), 0u);
  EXPECT_TRUE(stamps.set(5, 3));
  // Dropping up to 3 removes the stamp 3 itself.
  stamps.dropUpTo(3);
  EXPECT_EQ(stamps.stampOf(5), 0u);
  // After being dropped, the rowid counts as new again, so set answers true.
  EXPECT_TRUE(stamps.set(5, 4));
  EXPECT_EQ(stamps.stampOf(5), 4u);
}

}  // namespace
}  // namespace platform::db
