#include "platform/core/utilitytimer.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

using namespace platform;
using platform::testing::expectedError;

namespace {

// Waits are generous and only bound the test; no assertion depends on how long anything took.
constexpr int kGenerousWaitMs = 30000;

struct Handler : IUtilityTimerEvents {
  int calls = 0;
  QVariant lastData;
  std::function<void(QVariant&)> onExpired;
  void TimerExpired(QVariant& vUserData) override {
    ++calls;
    lastData = vUserData;
    if (onExpired) onExpired(vUserData);
  }
};

void runEventsUntil(const std::function<bool()>& done, int limitMs = kGenerousWaitMs) {
  QDeadlineTimer deadline(limitMs);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs events until a reference timer of ten intervals has fired. Timers fall due in order however
// late the machine runs, so a timer still armed with `intervalMs` would have fired before it.
void runEventsForTenIntervals(int intervalMs) {
  bool referenceFired = false;
  QTimer::singleShot(10 * intervalMs, Qt::PreciseTimer, [&] { referenceFired = true; });
  runEventsUntil([&] { return referenceFired; });
  ASSERT_TRUE(referenceFired);
}

class UtilityTimerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) s_app = new QCoreApplication(s_argc, s_argv);
  }
  static inline int s_argc = 1;
  static inline char s_name[] = "utilitytimer_test";
  static inline char* s_argv[] = {s_name, nullptr};
  static inline QCoreApplication* s_app = nullptr;
};

}  // namespace

TEST_F(UtilityTimerTest, FiresOncePerArmingWhenTheHandlerDisablesIt) {
  Handler handler;
  UtilityTimer timer(&handler);
  handler.onExpired = [&](QVariant&) { timer.setEnabled(false); };
  timer.setUserData(QStringLiteral("ACC-1"));
  timer.setInterval(20);
  timer.setEnabled(true);
  runEventsUntil([&] { return handler.calls > 0; });
  ASSERT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.lastData.toString(), "ACC-1");
  EXPECT_FALSE(timer.Enabled());
  runEventsForTenIntervals(20);
  EXPECT_EQ(handler.calls, 1);

  timer.setUserData(QStringLiteral("ACC-2"));  // armed again
  timer.setEnabled(true);
  runEventsUntil([&] { return handler.calls > 1; });
  EXPECT_EQ(handler.calls, 2);
  EXPECT_EQ(handler.lastData.toString(), "ACC-2");
}

TEST_F(UtilityTimerTest, KeepsFiringWhileEnabled) {
  Handler handler;
  UtilityTimer timer(&handler);
  timer.setInterval(10);
  timer.setEnabled(true);
  runEventsUntil([&] { return handler.calls >= 3; });
  EXPECT_GE(handler.calls, 3);
}

TEST_F(UtilityTimerTest, StaysSilentWhenStoppedOrWithoutInterval) {
  Handler handler;
  UtilityTimer stopped(&handler);
  stopped.setInterval(20);
  stopped.setEnabled(true);
  stopped.setEnabled(false);
  UtilityTimer noInterval(&handler);
  noInterval.setEnabled(true);
  runEventsForTenIntervals(20);
  EXPECT_EQ(handler.calls, 0);
  EXPECT_EQ(expectedError([&] { noInterval.setInterval(-1); }, "a negative interval was taken").number(),
            RuntimeError::InvalidProcedureCall);
  EXPECT_EQ(noInterval.Interval(), 0);
}

// The handler sees the stored object itself: what it changes is what the next event carries.
TEST_F(UtilityTimerTest, HandlerWorksOnTheStoredUserData) {
  Handler handler;
  UtilityTimer timer(&handler);
  handler.onExpired = [&](QVariant& data) {
    data = data.toInt() + 1;
    if (data.toInt() == 3) timer.setEnabled(false);
  };
  timer.setUserData(1);
  timer.setInterval(10);
  timer.setEnabled(true);
  runEventsUntil([&] { return !timer.Enabled(); });
  EXPECT_EQ(handler.calls, 2);
  EXPECT_EQ(timer.UserData().toInt(), 3);
}

// A handler that waits in a nested event loop (as the analyser dialogue does) is not entered again by
// the ticks that fall due meanwhile; a failing handler does not stop the timer.
TEST_F(UtilityTimerTest, HandlerIsNotReenteredAndItsFailureDoesNotStopTheTimer) {
  Handler handler;
  UtilityTimer timer(&handler);
  int depth = 0, deepest = 0;
  handler.onExpired = [&](QVariant&) {
    ++depth;
    deepest = std::max(deepest, depth);
    if (handler.calls == 1) runEventsForTenIntervals(10);  // several intervals pass inside the handler
    --depth;
    if (handler.calls == 2) throw Error::runtime(RuntimeError::DivisionByZero, QStringLiteral("Test"));
  };
  timer.setInterval(10);
  timer.setEnabled(true);
  runEventsUntil([&] { return handler.calls >= 3; });
  EXPECT_GE(handler.calls, 3);
  EXPECT_EQ(deepest, 1);
}
