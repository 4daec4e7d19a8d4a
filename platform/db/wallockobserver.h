#pragma once
// Which of the write-ahead log's read locks a connection holds. A connection opened through the file
// system named by vfsName() works as usual; its main database file notes each lock the engine takes
// and releases on the log's index (xShmLock), so that a caller can ask the engine's own state instead
// of guessing from file sizes.
//
// It also notes, file by file, which of this process's connections hold the log's write lock and
// what they write and flush meanwhile (the database file and its log alike), so that a connection
// that meets the write lock taken can tell this process's own holder, which it may wait for as long
// as that holder works, from another program.
//
// The read lock numbered 0 is the one that matters: a connection holding it shared has promised to
// read every page from the database file and nothing from the log, and no checkpoint moves a page of
// the log into the database file while anyone holds it. So while a read transaction holds lock 0,
// the database file is exactly that transaction's snapshot and does not change.
#include <cstdint>

struct sqlite3;

namespace platform::db {

class WalLockObserver {
 public:
  // What this process does with one database file: connections of it that hold the log's write lock
  // now, how often one took it, and the writes, flushes and truncations of the file and its log that
  // are under way or done.
  struct OwnWork {
    int writeLockHolders = 0;
    uint64_t writeLockTakings = 0;
    int diskCallsUnderWay = 0;
    uint64_t diskCallsDone = 0;
  };

  // The name of an observing file system over the engine's current default one (registered on first
  // use, one per default), for sqlite3_open_v2.
  static const char* vfsName();
  // The read lock (0 to 4) that the connection's main database holds shared, or -1: none held, or the
  // connection was not opened through vfsName().
  static int sharedReadLock(sqlite3* db);
  // What this process does with the connection's main database file; all naught when the connection was
  // not opened through vfsName().
  static OwnWork ownWork(sqlite3* db);
};

}  // namespace platform::db
