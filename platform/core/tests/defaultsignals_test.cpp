#include <gtest/gtest.h>

#include "platform/core/testing/defaultsignals.h"

#include <QProcess>

#include <csignal>

namespace platform::testing {
namespace {

// This test program as a background job of a script (SIGINT ignored) or under nohup (SIGHUP ignored), the
// signal blocked too: a child it starts with default signals is ended by the signal it sends itself; one
// started as it stands (the control) lives on and says so.
TEST(DefaultSignalsTest, AChildEndsByTheSignalItsParentIgnoredAndBlocked) {
  for (const int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    struct sigaction before {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(signal, &ignore, &before), 0);
    sigset_t blocked;
    sigset_t maskBefore;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore), 0);
    for (const bool defaults : {true, false}) {
      SCOPED_TRACE(defaults ? "default signals" : "as the parent stands");
      QProcess child;
      if (defaults) startsWithDefaultSignals(child);
      child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -%1 $$; echo lived on").arg(signal)});
      ASSERT_TRUE(child.waitForFinished(60000));
      if (defaults) {
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(child.readAllStandardOutput().contains("lived on"));
      } else {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(child.readAllStandardOutput().contains("lived on"));
      }
    }
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr), 0);
    ASSERT_EQ(::sigaction(signal, &before, nullptr), 0);
  }
}

}  // namespace
}  // namespace platform::testing
