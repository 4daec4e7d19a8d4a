#include <gtest/gtest.h>

#include "reports/patientpagebuffer.h"

namespace docuforge {
namespace {

TEST(PatientPageBufferTest, APageIsFullAtFourOrAtThreeWithMoreThanSixTests) {
  const struct {
    const char* name;
    int tests;  // what the count of the first three answers
    std::vector<bool> full;  // after each of four ids
    std::vector<int32_t> page;
  } cases[] = {
      {"few tests", 6, {false, false, false, true}, {1, 2, 3, 4}},
      {"seven tests", 7, {false, false, true}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatientPageBuffer buffer;
    for (size_t i = 0; i < c.full.size(); ++i)
      EXPECT_EQ(buffer.add(static_cast<int32_t>(i + 1), [&](const std::vector<int32_t>& ids) {
        EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 0}));
        return c.tests;
      }),
                c.full[i]);
    EXPECT_EQ(buffer.page(), c.page);
    buffer.pagePrinted();
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(PatientPageBufferTest, IdsWaitBehindAPageThatDidNotPrint) {
  PatientPageBuffer buffer;
  auto few = [](const std::vector<int32_t>&) { return 2; };
  for (int32_t id = 1; id <= 4; ++id) buffer.add(id, few);
  // The page of four did not print; a fifth id queues behind it and the page is still the first four.
  EXPECT_TRUE(buffer.add(5, few));
  EXPECT_EQ(buffer.page(), (std::vector<int32_t>{1, 2, 3, 4}));
  buffer.pagePrinted();
  EXPECT_EQ(buffer.page(), (std::vector<int32_t>{5}));
}

TEST(PatientPageBufferTest, AFailedCountKeepsTheId) {
  PatientPageBuffer buffer;
  auto few = [](const std::vector<int32_t>&) { return 2; };
  buffer.add(1, few);
  buffer.add(2, few);
  EXPECT_THROW(buffer.add(3, [](const std::vector<int32_t>&) -> int { throw std::runtime_error("count failed"); }), std::runtime_error);
  EXPECT_EQ(buffer.size(), 3);
  EXPECT_TRUE(buffer.add(4, few));
  EXPECT_EQ(buffer.page(), (std::vector<int32_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace docuforge
