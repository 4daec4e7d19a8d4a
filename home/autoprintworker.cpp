#include "home/autoprintworker.h"

namespace frontdesk {

AutoPrintWorker::AutoPrintWorker(Mode mode) : m_mode(mode) {
  if (m_mode == Mode::OwnThread) m_thread = std::thread([this] { work(); });
}

AutoPrintWorker::~AutoPrintWorker() {
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard lock(m_mutex);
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

void AutoPrintWorker::toOwner(std::function<void()> step) {
  if (m_mode == Mode::Inline) {
    step();
    return;
  }
  const std::lock_guard lock(m_mutex);
  m_steps.push_back(std::move(step));
}

void AutoPrintWorker::deliver() {
  for (;;) {
    std::function<void()> step;
    {
      const std::lock_guard lock(m_mutex);
      if (m_steps.empty()) return;
      step = std::move(m_steps.front());
      m_steps.pop_front();
    }
    step();
  }
}

void AutoPrintWorker::finish() {
  if (m_mode == Mode::Inline) return;
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      m_idle.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
    }
    deliver();
    // A step may have handed over another task.
    const std::lock_guard lock(m_mutex);
    if (m_tasks.empty() && m_steps.empty()) return;
  }
}

void AutoPrintWorker::work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
    if (m_tasks.empty()) return;
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_busy = true;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // Tasks catch their own failures; nothing else may end the worker with the prints behind it.
    }
    lock.lock();
    m_busy = false;
    if (m_tasks.empty()) m_idle.notify_all();
  }
}

}  // namespace frontdesk
