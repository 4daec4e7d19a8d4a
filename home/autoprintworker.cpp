/*
 * Runs automatic-print tasks either at once on the caller's thread or in order on one worker
 * thread, and carries the steps those tasks hand back to the caller's thread. One mutex guards
 * both queues and the busy and ending flags. m_wake rouses the worker for a new task or for the
 * end, and m_idle tells finish that the task queue emptied. Steps pile up in m_steps until deliver
 * or finish runs them on the owner's thread.
 */
#include "home/autoprintworker.h"

#include "platform/core/invariant.h"

namespace frontdesk {

AutoPrintWorker::AutoPrintWorker(Mode mode, std::function<void(std::exception_ptr)> escaped)
    : m_mode(mode), m_escaped(std::move(escaped)) {
  // The thread starts in the body, after every member is initialised, because work touches them at
  // once.
  if (m_mode == Mode::OwnThread) m_thread = std::thread([this] { work(); });
}

AutoPrintWorker::~AutoPrintWorker() {
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard lock(m_mutex);
    // Ending is set under the lock so that work's wait predicate sees it. Tasks still queued run
    // before the thread returns.
    m_ending = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void AutoPrintWorker::post(std::function<void()> task) {
  if (m_mode == Mode::Inline) {
    task();
    return;
  }
  {
    const std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
}

size_t AutoPrintWorker::dropWaiting() {
  VL_INVARIANT(onOwnersThread());
  const std::lock_guard lock(m_mutex);
  const size_t dropped = m_tasks.size();
  m_tasks.clear();
  return dropped;
}

void AutoPrintWorker::toOwner(std::function<void()> step) {
  if (m_mode == Mode::Inline) {
    step();
    return;
  }
  // No notify is needed here, because steps wait until the owner calls deliver.
  const std::lock_guard lock(m_mutex);
  m_steps.push_back(std::move(step));
}

void AutoPrintWorker::deliver() {
  VL_INVARIANT(onOwnersThread());
  for (;;) {
    std::function<void()> step;
    {
      const std::lock_guard lock(m_mutex);
      if (m_steps.empty()) return;
      // Each step runs outside the lock, so it may post new tasks or the worker may hand back more
      // steps meanwhile. The loop runs until the queue is empty.
      step = std::move(m_steps.front());
      m_steps.pop_front();
    }
    step();
  }
}

void AutoPrintWorker::finish() { finishBy(std::nullopt); }

bool AutoPrintWorker::finish(std::chrono::milliseconds within) { return finishBy(std::chrono::steady_clock::now() + within); }

bool AutoPrintWorker::finishBy(std::optional<std::chrono::steady_clock::time_point> deadline) {
  VL_INVARIANT(onOwnersThread());
  if (m_mode == Mode::Inline) return true;
  for (;;) {
    bool idle = true;
    {
      std::unique_lock lock(m_mutex);
      const auto nothingInHand = [this] { return m_tasks.empty() && !m_busy; };
      if (deadline)
        idle = m_idle.wait_until(lock, *deadline, nothingInHand);
      else
        m_idle.wait(lock, nothingInHand);
    }
    // Steps are delivered even on timeout, so finish(within) runs whatever is ready before
    // answering false.
    deliver();
    if (!idle) return false;
    // A step may have handed over another task.
    const std::lock_guard lock(m_mutex);
    if (m_tasks.empty() && m_steps.empty()) return true;
  }
}

void AutoPrintWorker::work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
    // This returns only once the queue is empty, so ending never drops a queued task.
    if (m_tasks.empty()) return;
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_busy = true;
    // The lock is released while the task runs, so post and toOwner are not blocked behind a slow
    // printer.
    lock.unlock();
    std::exception_ptr escaped;
    try {
      task();
    } catch (...) {
      // Tasks catch their own failures; one that escapes all the same is told on the caller's thread,
      // and the worker goes on with the prints behind it.
      escaped = std::current_exception();
    }
    lock.lock();
    if (escaped && m_escaped) m_steps.push_back([tell = m_escaped, escaped] { tell(escaped); });
    m_busy = false;
    // Busy is cleared before the notify, so finishBy's predicate holds when it wakes.
    if (m_tasks.empty()) m_idle.notify_all();
  }
}

}  // namespace frontdesk
