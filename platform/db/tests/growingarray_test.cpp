#include "platform/db/growingarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace platform::db {
namespace {

TEST(GrowingArrayTest, KeepsEveryValueAcrossGrowthByEachWayOfAdding) {
  // Past a few megabytes, where the system moves the memory instead of copying it.
  constexpr size_t kValues = 1'500'000;
  GrowingArray<int64_t> keys;
  std::vector<int64_t> expected;
  std::vector<int64_t> batch(7);
  for (size_t i = 0; keys.size() < kValues; ++i) {
    switch (i % 3) {
      case 0:
        keys.push_back(static_cast<int64_t>(i) * 3);
        expected.push_back(static_cast<int64_t>(i) * 3);
        break;
      case 1:
        std::iota(batch.begin(), batch.end(), static_cast<int64_t>(i));
        keys.append(batch.data(), batch.size());
        expected.insert(expected.end(), batch.begin(), batch.end());
        break;
      default: {
        int64_t* added = keys.extend(2);
        added[0] = -static_cast<int64_t>(i);
        added[1] = static_cast<int64_t>(i) << 33;
        expected.push_back(-static_cast<int64_t>(i));
        expected.push_back(static_cast<int64_t>(i) << 33);
      }
    }
  }
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(keys[i], expected[i]) << i;
}

TEST(GrowingArrayTest, MovesSwapsAndClearsWithoutLosingOrSharingValues) {
  GrowingArray<char> bytes;
  bytes.reserve(3);
  bytes.append("abc", 3);
  EXPECT_EQ(bytes.size(), 3u);
  GrowingArray<char> moved(std::move(bytes));
  EXPECT_TRUE(bytes.empty());
  bytes.append("xy", 2);  // a moved-from array is empty and usable
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(std::string(moved.data(), moved.size()), "abc");
  moved.swap(bytes);
  EXPECT_EQ(std::string(moved.data(), moved.size()), "xy");
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), "abc");
  bytes = std::move(moved);
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), "xy");
  bytes.clear();
  EXPECT_TRUE(bytes.empty());
  bytes.push_back('z');
  EXPECT_EQ(bytes[0], 'z');
}

// A query with no rows appends nothing to arrays that never had a buffer; the sanitizer build checks
// that nothing is copied from or into a null buffer meanwhile.
TEST(GrowingArrayTest, AppendingNothingToAnEmptyArrayLeavesItEmptyAndUsable) {
  GrowingArray<int64_t> keys;
  keys.append(nullptr, 0);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(keys.data(), nullptr);
  const int64_t one = 1;
  keys.append(&one, 1);
  keys.append(nullptr, 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], 1);
}

}  // namespace
}  // namespace platform::db
