#pragma once
// One backup run at a time per backup folder, whoever starts it: an exclusive lock (flock) on the
// folder itself, held while a run works in it. The program's one-copy lock lives in the account's
// temporary folder, so two accounts, or a timed job with a temporary folder of its own, would otherwise
// run side by side in one backup folder and take each other's partial copies for leftovers. The lock
// leaves nothing in the folder, needs no more than the right to read it, and the system lets go of it
// with the process, however it ends.
#include <QString>

namespace safekeep {

class BackupFolderLock {
 public:
  explicit BackupFolderLock(QString folder) : m_folder(std::move(folder)) {}
  ~BackupFolderLock();
  BackupFolderLock(const BackupFolderLock&) = delete;
  BackupFolderLock& operator=(const BackupFolderLock&) = delete;

  // Takes the lock without waiting: true when this object holds it now, false when another run holds
  // it. Raises a path/file access error naming the folder and the reason when it cannot be opened or
  // locked.
  bool tryLock();

 private:
  QString m_folder;
  int m_fd = -1;
};

}  // namespace safekeep
