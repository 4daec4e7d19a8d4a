// The pages of the paged view: counts and rows shown, from a table of row counts and moves.
#include "programs/export/exportpages.h"

#include "platform/core/error.h"

#include <gtest/gtest.h>

namespace outfeed {
namespace {

// Each case activates a fresh pager with a row count, applies its moves in order, then checks the
// page count, the current page and the first and last rows shown. The cases fit nineteen rows to a
// page: 20 rows give two pages, page 1 showing rows 1 to 19 and page 2 row 20 alone, while 58 rows
// give four pages. A move never leaves the range, so N on the last page and P on the first change
// nothing.
TEST(ExportPages, PageCountsAndTheRowsOfEachMove) {
  const struct {
    int rows;
    // Any other letter is passed over by the loop below; an empty string checks the state straight
    // after Activate, which is page 1.
    const char* moves;  // F first, P previous, N next, L last
    int pages;
    int page;
    int firstRow;
    int lastRow;
  } cases[] = {
      {1, "", 1, 1, 1, 1},        {1, "N", 1, 1, 1, 1},         {1, "P", 1, 1, 1, 1},     {1, "L", 1, 1, 1, 1},
      {19, "L", 1, 1, 1, 19},     {20, "", 2, 1, 1, 19},        {20, "N", 2, 2, 20, 20},  {20, "L", 2, 2, 20, 20},
      {38, "L", 2, 2, 20, 38},    {57, "N", 3, 2, 20, 38},      {57, "NN", 3, 3, 39, 57}, {57, "NNN", 3, 3, 39, 57},
      {57, "LP", 3, 2, 20, 38},   {57, "LPP", 3, 1, 1, 19},     {57, "LF", 3, 1, 1, 19},  {58, "L", 4, 4, 58, 58},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, moves " + c.moves);
    ExportPages pages;
    pages.Activate(c.rows);
    for (const char* m = c.moves; *m; ++m) {
      if (*m == 'F') pages.First();
      if (*m == 'P') pages.Previous();
      if (*m == 'N') pages.Next();
      if (*m == 'L') pages.Last();
    }
    EXPECT_EQ(pages.PageCount(), c.pages);
    EXPECT_EQ(pages.CurrentPage(), c.page);
    EXPECT_EQ(pages.FirstRowShown(), c.firstRow);
    EXPECT_EQ(pages.LastRowShown(), c.lastRow);
  }
}

// Activating again with the same count keeps page 2 rather than going back to page 1. The expected
// limit is 32767 pages of 19 rows: that many rows activate without error, and one row more must
// throw platform::Error numbered RuntimeError::Overflow.
TEST(ExportPages, TheCurrentPageSurvivesAnActivationAndTooManyPagesOverflow) {
  ExportPages pages;
  pages.Activate(57);
  pages.Next();
  pages.Activate(57);
  EXPECT_EQ(pages.CurrentPage(), 2);
  EXPECT_NO_THROW(pages.Activate(32767 * 19));
  try {
    pages.Activate(32767 * 19 + 1);
    // Reached only if Activate returned normally, which marks the test failed.
    FAIL() << "no overflow";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), platform::RuntimeError::Overflow);
  }
}

}  // namespace
}  // namespace outfeed
