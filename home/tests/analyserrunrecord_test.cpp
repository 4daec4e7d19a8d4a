// The record of the analyser's runs and the cups each loaded: which run loads a cup, and which cup of a
// run that follows an interrupted one is that run's measured sample played again.
#include "home/analyserrunrecord.h"

#include "database/tests/strongboxtestdatabase.h"
#include "globals/varenluxglobals.h"

#include <gtest/gtest.h>

namespace frontdesk::testing {
namespace {

using strongbox::testsupport::StrongboxTestDatabase;

constexpr int64_t kNow = 1765900000;

class AnalyserRunRecordTest : public ::testing::Test {
 protected:
  int64_t loads(int sequence) { return AnalyserRunRecord::runLoading(db.main(), sequence, kNow); }
  void loaded(int64_t run, int32_t sample, int cup, int sequence, bool held = false) {
    AnalyserRunRecord::cupLoaded(db.main(), run, sample, cup, sequence, held);
  }
  int runs() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM AnalyserRuns")).toInt(); }
  StrongboxTestDatabase db;
};

// A run's samples are numbered upward from 1: a cup numbered 1 after later samples begins the next run,
// as the first cup of all does; any other number goes on with the run (sample 65 may come as 1).
TEST_F(AnalyserRunRecordTest, ACupNumberedOneAfterLaterSamplesBeginsTheNextRunAndNothingElseDoes) {
  const int64_t first = loads(1);
  EXPECT_EQ(runs(), 1);
  loaded(first, 101, 10, 1);
  EXPECT_EQ(loads(1), first);  // its own first sample again (the same message come again)
  loaded(first, 102, 11, 2);
  EXPECT_EQ(loads(3), first);
  const int64_t second = loads(1);
  EXPECT_NE(second, first);
  loaded(second, 103, 10, 1);
  for (int sequence = 2; sequence <= 64; ++sequence) loaded(second, 200 + sequence, 10 + sequence, sequence);
  EXPECT_EQ(loads(1), second);  // sample 65, its high part not raised yet
  EXPECT_EQ(runs(), 2);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT MAX(AR_InterruptedRunID) FROM AnalyserRuns")).toInt(), 0);
  // An ordinary run plays nothing again, whatever cups the run before it had.
  EXPECT_FALSE(AnalyserRunRecord::playedAgain(db.main(), second, 11).has_value());
}

// The run that follows an interrupted one: a cup of that run's sample measured before (finished, or
// closed with results never measured) is that sample played again, once; a sample waiting again for its
// cup, a cup the interrupted run never had, a cup loaded once already, and the next ordinary run's cups
// are not.
TEST_F(AnalyserRunRecordTest, OnlyTheRunAfterAnInterruptedOneFindsItsMeasuredSamplesInTheCupsItPlaysAgain) {
  // Nothing loaded yet: no run to follow.
  AnalyserRunRecord::beginAfterInterrupted(db.main(), kNow);
  EXPECT_EQ(runs(), 0);
  const int32_t finished = db.addSample(globals::SAMPLE_CONTROL, globals::STATUS_FINISHED, 10, QStringLiteral("QC-1"));
  db.addResult(finished, 1, globals::STATUS_FINISHED);
  const int32_t closed = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_FINISHED, 11, QStringLiteral("PAT-1"));
  db.addResult(closed, 1, globals::STATUS_FINISHED);
  db.addResult(closed, 3, globals::STATUS_INTERRUPTED);
  db.addResult(closed, 4, globals::STATUS_INTERRUPTED);
  const int32_t waiting = db.addSample(globals::SAMPLE_ADJUSTOR, globals::STATUS_PENDING, 12, QStringLiteral("ADJ-1"));
  const int64_t interrupted = loads(1);
  loaded(interrupted, finished, 10, 1);
  loaded(interrupted, closed, 11, 2);
  loaded(interrupted, waiting, 12, 3);
  AnalyserRunRecord::beginAfterInterrupted(db.main(), kNow);
  const int64_t again = loads(1);
  EXPECT_NE(again, interrupted);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT AR_InterruptedRunID FROM AnalyserRuns WHERE AR_ID = ?"), {static_cast<qint64>(again)})
                .toLongLong(),
            interrupted);

  const struct {
    int cup;
    int32_t sample;  // 0: none played again
    int measured, interruptedResults;
    const char* described;
  } cups[] = {
      {10, finished, 1, 0, "(QC-1, control)"},
      {11, closed, 1, 2, "(PAT-1, patient"},
      {12, 0, 0, 0, ""},  // waits again: found on the worklist
      {13, 0, 0, 0, ""},  // never a cup of the interrupted run
  };
  for (const auto& c : cups) {
    SCOPED_TRACE(c.cup);
    const auto found = AnalyserRunRecord::playedAgain(db.main(), again, c.cup);
    ASSERT_EQ(found.has_value(), c.sample != 0);
    if (!found) continue;
    EXPECT_EQ(found->sampleId, c.sample);
    EXPECT_EQ(found->measured, c.measured);
    EXPECT_EQ(found->interrupted, c.interruptedResults);
    EXPECT_TRUE(found->described().contains(QLatin1String(c.described))) << found->described().toStdString();
  }
  // Held as played again: its readings are known by cup and number in this run only.
  loaded(again, finished, 10, 1, true);
  loaded(again, waiting, 12, 3);
  EXPECT_EQ(AnalyserRunRecord::heldCup(db.main(), 10, 1).value_or(AnalyserRunRecord::PlayedAgain{}).sampleId, finished);
  EXPECT_FALSE(AnalyserRunRecord::heldCup(db.main(), 10, 2).has_value());
  EXPECT_FALSE(AnalyserRunRecord::heldCup(db.main(), 12, 3).has_value());
  // The same cup number once more in this run: the lab's next tray, a new sample.
  EXPECT_FALSE(AnalyserRunRecord::playedAgain(db.main(), again, 10).has_value());
  EXPECT_TRUE(AnalyserRunRecord::playedAgain(db.main(), again, 11).has_value());
  // The next run, numbered from 1 again, follows no interrupted run: its cups are new samples.
  const int64_t next = loads(1);
  EXPECT_NE(next, again);
  EXPECT_FALSE(AnalyserRunRecord::playedAgain(db.main(), next, 11).has_value());
  EXPECT_FALSE(AnalyserRunRecord::heldCup(db.main(), 10, 1).has_value());
}

}  // namespace
}  // namespace frontdesk::testing
