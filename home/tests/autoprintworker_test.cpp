// Where automatic prints run on a thread of their own: the caller's wait for them, bounded or not,
// counts a print still inside its task; a task that raises all the same is told on the caller's
// thread; and the caller's calls are made on the caller's thread alone.
#include "home/autoprintworker.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace frontdesk::testing {
namespace {

// A print held inside its task (a printer service that does not answer) until let go.
class HeldPrint {
 public:
  std::function<void()> task(AutoPrintWorker& worker, QStringList& steps) {
    return [this, &worker, &steps] {
      std::unique_lock lock(m_mutex);
      m_inside = true;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_letGo; });
      worker.toOwner([&steps] { steps << QStringLiteral("printed"); });
    };
  }
  void waitUntilInside() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_inside; });
  }
  void letGo() {
    const std::lock_guard lock(m_mutex);
    m_letGo = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_inside = false;
  bool m_letGo = false;
};

TEST(AutoPrintWorker, AWaitForThePrintsCountsThePrintInsideItsTaskAndABoundedOneLeavesItAsItIs) {
  AutoPrintWorker worker(AutoPrintWorker::Mode::OwnThread);
  QStringList steps;
  HeldPrint held;
  worker.post(held.task(worker, steps));
  held.waitUntilInside();
  // Nothing waits in line, but a print is inside its task: the bounded wait runs out and says so.
  EXPECT_FALSE(worker.finish(std::chrono::milliseconds(50)));
  EXPECT_TRUE(steps.isEmpty());
  held.letGo();
  worker.finish();
  EXPECT_EQ(steps, QStringList{QStringLiteral("printed")});
  // With nothing in hand, a bounded wait answers at once that everything ran.
  EXPECT_TRUE(worker.finish(std::chrono::milliseconds(0)));
}

TEST(AutoPrintWorker, ATaskThatRaisesAllTheSameIsToldOnTheCallersThreadAndTheNextOnesRun) {
  QStringList told;
  const std::thread::id caller = std::this_thread::get_id();
  AutoPrintWorker worker(AutoPrintWorker::Mode::OwnThread, [&](std::exception_ptr escaped) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
      told << QString::fromLatin1(e.what());
    } catch (int number) {
      told << QStringLiteral("int %1").arg(number);
    }
  });
  worker.post([] { throw 42; });
  worker.post([] { throw std::runtime_error("out of range"); });
  worker.post([&] { worker.toOwner([&] { told << QStringLiteral("the next print"); }); });
  worker.finish();
  EXPECT_EQ(told, (QStringList{QStringLiteral("int 42"), QStringLiteral("out of range"), QStringLiteral("the next print")}));
}

#ifdef VL_CHECK_INVARIANTS
TEST(AutoPrintWorkerDeathTest, TheCallersCallsFromAnotherThreadAreAFaultOfTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AutoPrintWorker worker(AutoPrintWorker::Mode::OwnThread);
  const auto fromAnotherThread = [&](void (AutoPrintWorker::*call)()) {
    std::thread other([&] { (worker.*call)(); });
    other.join();
  };
  EXPECT_DEATH(fromAnotherThread(&AutoPrintWorker::deliver), "invariant broken: onOwnersThread");
  EXPECT_DEATH(fromAnotherThread(static_cast<void (AutoPrintWorker::*)()>(&AutoPrintWorker::finish)),
               "invariant broken: onOwnersThread");
}
#endif

}  // namespace
}  // namespace frontdesk::testing
