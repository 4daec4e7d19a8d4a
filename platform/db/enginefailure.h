#pragma once
// The last failure of the database engine that DbError::fromEngine made into an error on this thread:
// its result code (extended), the system's error number behind it (0: none), the file, and, for a lock
// waited for in vain, why the wait was given up, whether a connection of this program held it, and which
// process of another program held it. Read
// by a caller that tells a person why a piece of work it runs failed, and what to look at.
#include <QString>

#include <optional>

namespace platform::db {

class EngineFailure {
 public:
  int resultCode = 0;
  int systemError = 0;
  QString file;
  QString lockWait;
  bool heldByThisProgram = false;
  qint64 lockHolder = 0;  // the process of another program that held the lock, where the system named it

  // Noted by DbError::fromEngine for this thread.
  static void note(EngineFailure failure);
  // The failure noted last on this thread, forgotten as it is taken.
  static std::optional<EngineFailure> takeLast();
  // In words a person acts on: what went wrong and the setting, limit or thing to look at ("the disk is
  // full: free room on ...", "too many open files: ... ulimit -n ...").
  QString whatToLookAt() const;
};

}  // namespace platform::db
