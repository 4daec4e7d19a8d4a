// What is left of a stop's budget for the LIS to take what the stop handed on: what the budget has not
// spent, nothing once it is spent (the message in hand is then left to the next start), and never more
// than the whole budget.
#include "host/instrumentsession.h"

#include <gtest/gtest.h>

namespace {

using host::InstrumentSession;
using std::chrono::milliseconds;

TEST(StopBudget, TheLisGetsWhatIsLeftOfTheBudgetAndNothingOnceItIsSpent) {
  const std::chrono::steady_clock::time_point end{std::chrono::seconds(1000)};
  const struct {
    const char* name;
    milliseconds beforeTheEnd;  // how long before the budget's end it is asked
    milliseconds left;
  } cases[] = {
      {"the whole budget left", milliseconds(5000), milliseconds(5000)},
      {"part of it spent", milliseconds(1200), milliseconds(1200)},
      {"spent just now", milliseconds(0), milliseconds(0)},
      {"spent long before", milliseconds(-3000), milliseconds(0)},
      {"a budget's end farther than the budget", milliseconds(9000), milliseconds(5000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InstrumentSession::stopBudgetLeft(end, end - c.beforeTheEnd), c.left);
  }
}

}  // namespace
