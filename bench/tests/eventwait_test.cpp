// The benchmarks' wait on a worker's end: the waiting thread sleeps between events (its event dispatcher
// is about to block) instead of spinning, and it ends once the worker's event has come.
#include "bench/eventwait.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(EventWait, SleepsUntilTheWorkersEventInsteadOfSpinning) {
  int argc = 1;
  char name[] = "benchsupport_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  std::atomic<int> blocks{0};
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &application,
                   [&] { ++blocks; }, Qt::DirectConnection);
  std::atomic<bool> done{false};
  std::atomic<bool> sawTheWaitAsleep{false};
  // The worker ends once the waiting thread has gone to sleep (or, when it never does, after a minute,
  // so that a wait that spins fails instead of hanging), and tells its end by an event, as a future
  // watcher does.
  std::thread worker([&] {
    const QDeadlineTimer ceiling(60000);
    while (blocks.load() == 0 && !ceiling.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawTheWaitAsleep = blocks.load() > 0;
    done = true;
    QMetaObject::invokeMethod(&application, [] {}, Qt::QueuedConnection);
  });
  vlbench::waitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(sawTheWaitAsleep.load()) << "the waiting thread never slept: it spun until the worker ended";
}

}  // namespace
