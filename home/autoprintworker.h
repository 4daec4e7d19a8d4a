#pragma once
// Where HomeMain's automatic prints run. Inline (the default) a print runs at once on the caller's
// thread. On a thread of its own, a print is handed to the worker and the caller goes on, so that the
// analyser's messages are answered while a printer service that does not answer holds the worker (for
// up to its wait limit per print). What a print's outcome asks of the caller's thread (noting a report
// printed, or why it is still owed) is handed back and runs there, in order, at deliver() or finish().
// The caller's thread is the one that makes the worker; deliver() and finish() run on it alone.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace frontdesk {

class AutoPrintWorker {
 public:
  enum class Mode { Inline, OwnThread };
  // `escaped` hears, on the caller's thread, of a task that raised all the same (inline, it raises on).
  explicit AutoPrintWorker(Mode mode = Mode::Inline, std::function<void(std::exception_ptr)> escaped = {});
  // Runs what is still handed over, then ends the worker thread.
  ~AutoPrintWorker();
  AutoPrintWorker(const AutoPrintWorker&) = delete;
  AutoPrintWorker& operator=(const AutoPrintWorker&) = delete;

  Mode mode() const { return m_mode; }
  // Runs `task` after the tasks handed over before it (inline: now). A task must not raise.
  void post(std::function<void()> task);
  // From a task: `step` runs on the caller's thread (inline: now), after the steps handed back before it.
  void toOwner(std::function<void()> step);
  // On the caller's thread: runs the steps handed back so far.
  void deliver();
  // On the caller's thread: waits until every task handed over has run, and runs their steps.
  void finish();
  // The same for `within` at most in all: answers whether every task ran (their steps too). Those
  // still to run, and a task inside, are left as they are.
  bool finish(std::chrono::milliseconds within);
  // On the caller's thread: the tasks handed over that have not begun are dropped (the one inside, if
  // any, runs on). Answers how many.
  size_t dropWaiting();

 private:
  void work();
  // finish(), until `deadline` when there is one.
  bool finishBy(std::optional<std::chrono::steady_clock::time_point> deadline);
  // Whether the calling thread is the caller's (the one that made the worker).
  bool onOwnersThread() const { return std::this_thread::get_id() == m_owner; }

  const Mode m_mode;
  const std::function<void(std::exception_ptr)> m_escaped;
  std::mutex m_mutex;
  std::condition_variable m_wake;  // a task handed over, or the end
  std::condition_variable m_idle;  // the worker ran out of tasks
  std::deque<std::function<void()>> m_tasks;
  std::deque<std::function<void()>> m_steps;
  bool m_busy = false;
  bool m_ending = false;
  const std::thread::id m_owner = std::this_thread::get_id();
  std::thread m_thread;
};

}  // namespace frontdesk
