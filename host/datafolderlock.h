#pragma once
// One host at a time per data folder: an exclusive lock (flock) on the file VARENLUX1000.lock in the
// folder, held from before the folder is prepared until the host ends, however it ends (the system
// lets go of it with the process). A second host finds it taken and leaves the folder alone.
//
// A script that runs the host may take the same lock first, so that what it does around the host
// (numbering its runs, reading the results afterwards) is covered too, and hand its descriptor down:
// the environment variable VL_DATA_LOCK_FD names it. The host then holds the lock through that
// descriptor when it is open on this folder's lock file; any other descriptor is ignored.
#include "platform/core/storefolder.h"

#include <QString>

namespace host {

class DataFolderLock {
 public:
  static constexpr const char* kFileName = platform::StoreFolder::kLockName;
  static constexpr const char* kHandedDownVariable = "VL_DATA_LOCK_FD";

  explicit DataFolderLock(const QString& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  // A moved lock goes with its descriptor; the one it replaces lets its own go.
  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;

  // Takes the lock without waiting (making the folder and the lock file when they are missing): true
  // when this object holds it now, false when another process (or another lock object) holds it.
  // Raises InvalidProcedureCall naming the file when the folder or the lock file cannot be made.
  bool tryLock();
  bool isLocked() const { return m_fd >= 0; }
  const QString& path() const { return m_path; }

 private:
  // A copy of the handed-down descriptor when that is open on the lock file; -1 otherwise.
  int handedDown() const;

  QString m_folder;
  QString m_path;
  int m_fd = -1;
};

}  // namespace host
