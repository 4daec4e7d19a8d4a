#include "platform/db/writelockwait.h"

#include "platform/db/wallockobserver.h"
#include "platform/db/walsidefiles.h"

#include "platform/core/lockholder.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <unistd.h>

namespace platform::db {

namespace {

// The pauses between two tries, as the engine's own busy timeout makes them (ms), then the last one again.
constexpr std::array<int, 12> kPausesMs = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

// Where the engine takes the log's write lock: the first of its lock bytes in the log's index file (a
// write lock of the system on that byte, held by the process whose connection holds the log's).
constexpr qint64 kIndexWriteLockByte = 120;

std::atomic<uint64_t> g_waitsPastTheirLength{0};

struct GivenUp {
  sqlite3* db = nullptr;
  QString why;
  bool ownHolder = false;
  qint64 holder = 0;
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
    t_givenUp.holder = 0;
    if (work.writeLockHolders > 0) {
      t_givenUp.why = QStringLiteral("a connection of this program held its write lock for %1 s without writing to the disk")
                          .arg(seconds);
      return false;
    }
    t_givenUp.why =
        QStringLiteral("another program held its write lock for more than the %1 s this program waits for it").arg(seconds);
    // Which one, as the system tells it now (a holder that has just let go, or one in another mount
    // namespace, is not named).
    const qint64 holder = LockHolder::writerOfByte(
        WalSideFiles::indexPath(QString::fromUtf8(sqlite3_db_filename(m_db, "main"))), kIndexWriteLockByte);
    if (holder != 0 && holder != qint64(::getpid())) {
      t_givenUp.holder = holder;
      t_givenUp.why += QStringLiteral(": ") + LockHolder::process(holder);
    }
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

qint64 WriteLockWait::holderGivenUpOn(sqlite3* db) { return t_givenUp.db == db ? t_givenUp.holder : 0; }

uint64_t WriteLockWait::waitsPastTheirLength() { return g_waitsPastTheirLength.load(); }

}  // namespace platform::db
