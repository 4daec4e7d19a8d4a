#include "programs/common/quitonterminate.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <unistd.h>

namespace common {

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
volatile std::sig_atomic_t g_signal = 0;
// Nanoseconds of the monotonic clock (the steady clock's) at the first signal; 0 before it.
std::atomic<int64_t> g_signalAt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read and written in a signal handler");

void onSignal(int signal) {
  // After a hang-up the terminal or session that read the program's words may be gone: a write to it must
  // not end the program (SIGPIPE) before its end is recorded.
  if (signal == SIGHUP) ::signal(SIGPIPE, SIG_IGN);
  if (g_signal == 0) {
    g_signal = signal;
    struct timespec now {};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) == 0) g_signalAt = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  }
  g_requested = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}
}  // namespace

bool terminationRequested() { return g_requested; }

int terminationSignal() { return g_signal; }

std::optional<std::chrono::steady_clock::time_point> terminationRequestedAt() {
  const int64_t at = g_signalAt;
  if (at == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(at)));
}

void endAllEventLoops() {
  g_requested = true;
  // exit(), not quit(): quit() asks the windows first and a modal box may refuse; exit() ends the main
  // loop and every nested one, and a loop started afterwards returns at once.
  QCoreApplication::exit(0);
}

void quitOnTerminate(KeptIgnored kept) {
  if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(g_pipe[0], &byte, 1);
    endAllEventLoops();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  // A hang-up (the terminal or SSH session closed) is one more way to be asked to end; one ignored when
  // the program started (nohup) stays ignored, and so may a Ctrl-C.
  const auto unlessIgnored = [&action](int signal) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  };
  if (kept == KeptIgnored::HangUpAndInterrupt)
    unlessIgnored(SIGINT);
  else
    sigaction(SIGINT, &action, nullptr);
  unlessIgnored(SIGHUP);
}

}  // namespace common
