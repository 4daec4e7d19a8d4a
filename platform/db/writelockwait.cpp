#include "platform/db/writelockwait.h"

#include "platform/db/wallockobserver.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::db {

namespace {

// The pauses between two tries, as the engine's own busy timeout makes them (ms), then the last one again.
constexpr std::array<int, 12> kPausesMs = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

std::atomic<uint64_t> g_waitsPastTheirLength{0};

struct GivenUp {
  sqlite3* db = nullptr;
  QString why;
  bool ownHolder = false;
};
thread_local GivenUp t_givenUp;

}  // namespace

// The wait of each connection, by its handle.
std::mutex g_waitsMutex;
std::unordered_map<sqlite3*, std::unique_ptr<WriteLockWait>> g_waits;

void WriteLockWait::install(sqlite3* db, int waitMs) {
  auto wait = std::make_unique<WriteLockWait>(db, waitMs);
  sqlite3_busy_handler(db, &WriteLockWait::onBusy, wait.get());
  const std::lock_guard lock(g_waitsMutex);
  g_waits[db] = std::move(wait);
}

void WriteLockWait::remove(sqlite3* db) {
  sqlite3_busy_handler(db, nullptr, nullptr);
  const std::lock_guard lock(g_waitsMutex);
  g_waits.erase(db);
}

int WriteLockWait::onBusy(void* self, int tries) { return static_cast<WriteLockWait*>(self)->waitOn(tries) ? 1 : 0; }

bool WriteLockWait::waitOn(int tries) {
  const auto now = std::chrono::steady_clock::now();
  const WalLockObserver::OwnWork work = WalLockObserver::ownWork(m_db);
  const bool moved = work.writeLockTakings != m_takingsSeen || work.diskCallsDone != m_diskCallsSeen;
  m_takingsSeen = work.writeLockTakings;
  m_diskCallsSeen = work.diskCallsDone;
  if (tries == 0) {
    m_began = now;
    m_lastProgress = now;
    m_pastLength = false;
    if (t_givenUp.db == m_db) t_givenUp = {};
  } else if (moved || (work.writeLockHolders > 0 && work.diskCallsUnderWay > 0)) {
    // The lock went from one of this process's connections to another, or its holder writes or waits
    // on the disk.
    m_lastProgress = now;
  }
  if (now - m_lastProgress >= m_wait) {
    const QString seconds = QString::number(m_wait.count() / 1000.0, 'g', 3);
    t_givenUp.db = m_db;
    t_givenUp.ownHolder = work.writeLockHolders > 0;
    t_givenUp.why = work.writeLockHolders > 0
                        ? QStringLiteral("a connection of this program held its write lock for %1 s without writing to "
                                         "the disk")
                              .arg(seconds)
                        : QStringLiteral("another program held its write lock for more than the %1 s this program "
                                         "waits for it")
                              .arg(seconds);
    return false;
  }
  if (!m_pastLength && now - m_began >= m_wait) {
    m_pastLength = true;
    g_waitsPastTheirLength.fetch_add(1);
  }
  sqlite3_sleep(kPausesMs[static_cast<size_t>(std::min<int>(tries, kPausesMs.size() - 1))]);
  return true;
}

QString WriteLockWait::whyGivenUp(sqlite3* db) { return t_givenUp.db == db ? t_givenUp.why : QString(); }

bool WriteLockWait::givenUpOnOwnHolder(sqlite3* db) { return t_givenUp.db == db && t_givenUp.ownHolder; }

uint64_t WriteLockWait::waitsPastTheirLength() { return g_waitsPastTheirLength.load(); }

}  // namespace platform::db
