#pragma once
// How a connection waits for the database's write lock that another connection holds (the engine's
// busy handler). Held by another program, the lock is waited for as long as the connection's wait
// (Connection::kDefaultBusyTimeoutMs); held by a connection of this process (another thread's), it is
// waited for as long as that holder works: while the lock passes from one of this process's
// connections to the next, or one of them writes or flushes the file or its log (a slow disk makes a
// commit take seconds). Only a holder of this process that did nothing of that for the whole wait is
// given up on, as is another program. Why the wait was given up is told with the engine's "database is
// locked" (whyGivenUp), with the process of another program that held it where the system names it.
#include <QString>

#include <chrono>
#include <cstdint>

struct sqlite3;

namespace platform::db {

class WriteLockWait {
 public:
  WriteLockWait(sqlite3* db, int waitMs) : m_db(db), m_wait(waitMs) {}
  // Makes a wait of `waitMs` the connection's busy handler, kept until remove().
  static void install(sqlite3* db, int waitMs);
  // Before the connection closes: its busy handler is taken off and its wait let go.
  static void remove(sqlite3* db);
  // Why the last wait on this thread for `db`'s lock was given up, in words; empty when it was not.
  static QString whyGivenUp(sqlite3* db);
  // That wait was given up on a connection of this program (not another program).
  static bool givenUpOnOwnHolder(sqlite3* db);
  // The process of the other program that held the lock when that wait was given up; 0 when the system
  // did not name one.
  static qint64 holderGivenUpOn(sqlite3* db);
  // How often, in this process, a wait went on past its length because this process's own holder of
  // the lock was working.
  static uint64_t waitsPastTheirLength();

 private:
  static int onBusy(void* self, int tries);
  bool waitOn(int tries);

  sqlite3* const m_db;
  const std::chrono::milliseconds m_wait;
  std::chrono::steady_clock::time_point m_began;
  std::chrono::steady_clock::time_point m_lastProgress;
  uint64_t m_takingsSeen = 0;
  uint64_t m_diskCallsSeen = 0;
  bool m_pastLength = false;
};

}  // namespace platform::db
