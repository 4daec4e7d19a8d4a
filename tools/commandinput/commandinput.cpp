#include "tools/commandinput/commandinput.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace toolinput {

namespace {
constexpr int kSliceMs = 200;
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

void CommandInput::stopOnSignals() {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
}

bool CommandInput::stopped() { return g_stop != 0; }

bool CommandInput::nextLine(std::string& line) {
  for (;;) {
    const auto newline = m_pending.find('\n');
    if (newline != std::string::npos) {
      line = m_pending.substr(0, newline);
      m_pending.erase(0, newline + 1);
      return true;
    }
    if (g_stop || m_ended) return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, kSliceMs) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_ended = true;
      line.swap(m_pending);
      m_pending.clear();
      return !line.empty();
    }
    m_pending.append(buffer, static_cast<size_t>(n));
  }
}

void CommandInput::waitForStop() {
  while (!g_stop) ::poll(nullptr, 0, kSliceMs);
}

}  // namespace toolinput
