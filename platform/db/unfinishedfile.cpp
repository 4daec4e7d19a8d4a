#include "platform/db/unfinishedfile.h"

#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <unistd.h>

namespace platform::db {

namespace {

constexpr const char* kJournal = "-journal";

// One watched file, written before it is marked used and read by the signal handler only when used:
// the handler touches nothing but these bytes and unlink().
struct Slot {
  std::atomic<bool> used{false};
  std::array<char, PATH_MAX> path{};
  std::array<char, PATH_MAX> journal{};
};

std::array<Slot, UnfinishedFile::kWatched> g_slots;
std::mutex g_slotsMutex;  // choosing and freeing a slot (never taken by the handler)

void onSignal(int signal) {
  for (Slot& slot : g_slots) {
    if (!slot.used.load()) continue;
    ::unlink(slot.path.data());
    ::unlink(slot.journal.data());
  }
  // The end the signal would have made.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool copyInto(std::array<char, PATH_MAX>& into, const QByteArray& bytes) {
  if (bytes.size() + 1 > static_cast<qsizetype>(into.size())) return false;
  std::memcpy(into.data(), bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
  return true;
}

}  // namespace

UnfinishedFile::UnfinishedFile(const QString& path) : m_path(path) {
  const QByteArray file = QFile::encodeName(path);
  const QByteArray journal = file + kJournal;
  const std::lock_guard lock(g_slotsMutex);
  for (int i = 0; i < kWatched; ++i) {
    Slot& slot = g_slots[static_cast<size_t>(i)];
    if (slot.used.load()) continue;
    if (!copyInto(slot.path, file) || !copyInto(slot.journal, journal)) break;
    // Used only once its bytes are in: the handler never reads a path half written.
    slot.used.store(true);
    m_slot = i;
    break;
  }
}

UnfinishedFile::~UnfinishedFile() {
  remove();
  if (m_slot < 0) return;
  const std::lock_guard lock(g_slotsMutex);
  g_slots[static_cast<size_t>(m_slot)].used.store(false);
}

bool UnfinishedFile::remove() const {
  bool removed = true;
  for (const QString& file : {m_path, m_path + QLatin1String(kJournal)})
    if (QFile::exists(file) && !QFile::remove(file)) removed = false;
  return removed;
}

void UnfinishedFile::removeOnSignal() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // A signal ignored when the program started (nohup, a background job) stays ignored.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

}  // namespace platform::db
