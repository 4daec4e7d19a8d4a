// The road tests' wait on counts: it goes on for as long as they move, past any fixed total, and fails
// once they stood still for the time it allows.
#include "tests/roadwait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <vector>

namespace {
constexpr int kStallMs = 20;
}  // namespace

TEST(RoadWait, AWaitOnCountsGoesOnWhileTheyMoveAndFailsOnceTheyStandStill) {
  struct Case {
    const char* name;
    int movesFor;  // looks during which a count moves; then it stands still
    bool reached;
  };
  // The wait's condition comes only after many times the stall limit has passed.
  const int wantedMs = 150 * kStallMs;
  for (const Case& c : {Case{"moving all along", 1 << 30, true}, Case{"standing still from the start", 0, false},
                        Case{"standing still after a while", 3, false}}) {
    SCOPED_TRACE(c.name);
    QElapsedTimer running;
    running.start();
    int looks = 0;
    qint64 moved = 0;
    const bool reached = roadtest::waitWhileMoving(
        [&] { return running.hasExpired(wantedMs); },
        [&] {
          if (looks < c.movesFor) ++moved;
          return std::vector<qint64>{0, moved};
        },
        [&] {
          ++looks;
          QThread::msleep(2);
        },
        kStallMs);
    EXPECT_EQ(reached, c.reached);
  }
}

// A wait that looks at the counts itself: any of them moving starts the time again.
TEST(RoadWait, AStallWatchCountsTheTimeFromTheLastMoveOfAnyCount) {
  roadtest::StallWatch watch({1, 1}, kStallMs);
  QElapsedTimer running;
  running.start();
  qint64 second = 1;
  while (!running.hasExpired(4 * kStallMs)) {
    ASSERT_FALSE(watch.stalled({1, ++second}));
    QThread::msleep(2);
  }
  // The last move, then the counts stand still.
  QElapsedTimer still;
  still.start();
  ASSERT_FALSE(watch.stalled({2, second}));
  while (!watch.stalled({2, second})) QThread::msleep(2);
  EXPECT_GE(still.nsecsElapsed(), qint64(kStallMs) * 1000000);
}

// A wait for a host's end: it goes on for as long as the counts move, and fails once they stood still
// with the host still running.
TEST(RoadWait, AWaitForTheEndGoesOnWhileTheCountsMoveAndFailsOnceTheyStandStillWithTheHostRunning) {
  struct Case {
    const char* name;
    const char* script;  // the host
    bool moving;
    int stallMs;
    bool ended;
  };
  for (const Case& c : {Case{"running longer than the stall time while the counts move", "echo said; sleep 1", true, kStallMs, true},
                        Case{"ending at once with the counts still", "echo said", false, roadtest::kStallMs, true},
                        Case{"running on with the counts still", "exec sleep 600", false, kStallMs, false}}) {
    SCOPED_TRACE(c.name);
    QProcess host;
    host.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
    ASSERT_TRUE(host.waitForStarted(roadtest::kCeilingMs));
    qint64 moved = 0;
    QString log;
    const bool ended = roadtest::waitForEnd(&host, log, [&] { return std::vector<qint64>{c.moving ? ++moved : 0}; }, c.stallMs);
    EXPECT_EQ(ended, c.ended);
    if (c.ended) {
      EXPECT_EQ(log, QStringLiteral("said\n"));
    }
    if (host.state() != QProcess::NotRunning) {
      host.kill();
      host.waitForFinished(roadtest::kCeilingMs);
    }
  }
}
