// The reports whose automatic print failed during a run, printed again while the run goes on: each rule
// of the retry on its own, cycle by cycle, the place's answer given as the printer service would.
#include "home/owedprintretry.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace frontdesk::testing {
namespace {

using Key = OwedPrintRetry::Key;
using State = OwedPrintRetry::State;

const Key kControl{PrintNotes::Record::Sample, 7};
const Key kAdjustment{PrintNotes::Record::Adjustment, 3};

// One cycle's round of prints again with the place's answer `takesJobs`: the reports handed over, those
// of them in `failing` failing again, then the round done. Nothing when the place was not asked.
std::vector<Key> cycle(OwedPrintRetry& retry, bool takesJobs, const std::set<Key>& failing = {}) {
  if (!retry.askThePlace()) return {};
  const std::vector<Key> again = retry.placeAnswered(takesJobs);
  if (again.empty()) {
    EXPECT_FALSE(retry.roundUnderWay());
    return again;
  }
  EXPECT_TRUE(retry.roundUnderWay());
  for (const Key& key : again)
    if (failing.count(key)) retry.failed(key, false);
  retry.endRound();
  return again;
}

TEST(OwedPrintRetry, AFailedReportWaitsWhileThePlaceRefusesJobsAndIsPrintedAgainOnceWhenItTakesThem) {
  OwedPrintRetry retry;
  retry.failed(kControl, false);
  retry.failed(kAdjustment, false);
  EXPECT_EQ(retry.state(kControl), State::AwaitingPlace);
  // The queue stays stopped: the cycles try nothing.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(cycle(retry, false).empty()) << "cycle " << i;
  EXPECT_EQ(retry.state(kAdjustment), State::AwaitingPlace);
  EXPECT_EQ(cycle(retry, true), (std::vector<Key>{kControl, kAdjustment}));
  EXPECT_EQ(retry.state(kControl), std::nullopt);
  EXPECT_EQ(retry.state(kAdjustment), std::nullopt);
  // Printed: nothing left to ask about.
  EXPECT_FALSE(retry.askThePlace());
}

TEST(OwedPrintRetry, ASampleOnTheShortPatientPageIsLeftToItsPage) {
  OwedPrintRetry retry;
  retry.failed(kControl, true);
  EXPECT_EQ(retry.state(kControl), std::nullopt);
  EXPECT_FALSE(retry.askThePlace());
}

TEST(OwedPrintRetry, AReportThatFailsAgainWhileItsPlaceTakesJobsWaitsUntilThePlaceRefusedJobsAndTakesThemAgain) {
  OwedPrintRetry retry;
  retry.failed(kControl, false);
  EXPECT_EQ(cycle(retry, true, {kControl}), std::vector<Key>{kControl});
  EXPECT_EQ(retry.state(kControl), State::FailedAgain);
  // A fault of its own: not tried at every cycle while the place takes jobs.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(cycle(retry, true).empty()) << "cycle " << i;
  EXPECT_EQ(retry.state(kControl), State::FailedAgain);
  // The place refused jobs: taken back, and printed again once it takes them.
  EXPECT_TRUE(cycle(retry, false).empty());
  EXPECT_EQ(retry.state(kControl), State::AwaitingPlace);
  EXPECT_EQ(cycle(retry, true), std::vector<Key>{kControl});
  EXPECT_EQ(retry.state(kControl), std::nullopt);
}

TEST(OwedPrintRetry, NoRoundBeginsWhileAnotherIsUnderWay) {
  OwedPrintRetry retry;
  // The start's catch-up holds the reports owed: no round of prints again hands them over beside it.
  retry.beginRound();
  retry.failed(kControl, false);
  EXPECT_FALSE(retry.askThePlace());
  retry.endRound();
  // A round of prints again: none beside it while it asks, nor while its prints are handed over.
  ASSERT_TRUE(retry.askThePlace());
  EXPECT_FALSE(retry.askThePlace());
  EXPECT_EQ(retry.placeAnswered(true), std::vector<Key>{kControl});
  retry.failed(kAdjustment, false);
  EXPECT_FALSE(retry.askThePlace());
  EXPECT_EQ(retry.state(kControl), State::PrintingAgain);
  retry.endRound();
  EXPECT_EQ(retry.state(kControl), std::nullopt);
  // The report that failed meanwhile waits for the next round.
  EXPECT_EQ(cycle(retry, true), std::vector<Key>{kAdjustment});
}

}  // namespace
}  // namespace frontdesk::testing
