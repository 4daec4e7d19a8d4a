/*
 * Checks PageFlow, which tracks the vertical room left on a page and decides where the next block
 * goes, and its static cut, which picks where a block that must be split is cut. PageFlow(20, 120)
 * leaves 100 of room.
 */
#include <gtest/gtest.h>

#include "platform/reporting/pageflow.h"

namespace reporting {
namespace {

// Here while used + height is at most 100 (70 + 30 fits exactly); NextPage when only a fresh page
// holds it; Split when even an empty page cannot: 100.5 splits, 100 fits.
TEST(PageFlowTest, DecidesWhereTheNextBlockGoes) {
  const struct {
    const char* name;
    double used;  // of a 100 mm room
    double height;
    PageFlow::Decision decision;
  } cases[] = {
      {"fits", 20, 30, PageFlow::Decision::Here},
      {"fits exactly", 70, 30, PageFlow::Decision::Here},
      {"too tall for the rest", 80, 30, PageFlow::Decision::NextPage},
      {"taller than any page", 10, 120, PageFlow::Decision::Split},
      {"taller than the room of an empty page", 0, 100.5, PageFlow::Decision::Split},
      {"a whole page on an empty page", 0, 100, PageFlow::Decision::Here},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageFlow flow(20, 120);
    flow.advance(c.used);
    EXPECT_EQ(flow.decide(c.height), c.decision);
  }
}

// cut returns the lowest edge above which every item lies whole: lines every 5 and room 12 give
// 10. Item {0, 12} bars cuts inside it, so room 10 gives 0. An empty page cuts at the room instead
// of 0.
TEST(PageFlowTest, CutsBetweenItemsNeverThroughOne) {
  using Extents = std::vector<std::pair<double, double>>;
  const Extents lines{{0, 5}, {5, 10}, {10, 15}, {15, 20}};
  const struct {
    const char* name;
    Extents extents;
    double room;
    bool pageEmpty;
    double cut;
  } cases[] = {
      {"after the last whole line", lines, 12, false, 10},
      {"on a line's edge", lines, 15, false, 15},
      {"nothing fits", lines, 4, false, 0},
      {"nothing fits on an empty page: cut at the room", lines, 4, true, 4},
      {"a wide item spans two lines", {{0, 5}, {0, 12}, {12, 20}}, 10, false, 0},
      {"beside a tall item", {{0, 5}, {0, 12}, {12, 20}}, 14, false, 12},
      {"no items", {}, 10, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(PageFlow::cut(c.extents, c.room, c.pageEmpty), c.cut);
  }
}

// newPage(30) leaves 120 − 30 = 90, so its argument takes the place of the 20 the flow began with.
TEST(PageFlowTest, ANewPageStartsBelowItsHeader) {
  PageFlow flow(20, 120);
  flow.advance(50);
  EXPECT_FALSE(flow.pageEmpty());
  flow.newPage(30);
  EXPECT_TRUE(flow.pageEmpty());
  EXPECT_DOUBLE_EQ(flow.room(), 90);
  EXPECT_DOUBLE_EQ(flow.pageRoom(), 90);
}

}  // namespace
}  // namespace reporting
