#include "programs/backup/purgeendsignals.h"

#include "platform/db/unfinishedfile.h"

#include <atomic>
#include <csignal>

namespace safekeep {

namespace {
std::atomic<int> g_caught{0};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal) {
  // A second signal, or one while the first is still being answered: the end it would have made.
  int none = 0;
  if (!g_caught.compare_exchange_strong(none, signal)) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}
}  // namespace

void PurgeEndSignals::catchDuringPurge() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

void PurgeEndSignals::endAtOnce() {
  // A signal caught meanwhile has already asked the run to stop.
  platform::db::UnfinishedFile::removeOnSignal();
}

int PurgeEndSignals::caught() { return g_caught.load(); }

QString PurgeEndSignals::name(int signal) {
  switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signal);
  }
}

}  // namespace safekeep
