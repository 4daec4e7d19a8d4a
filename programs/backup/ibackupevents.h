#pragma once
// The events of a backup run, delivered synchronously to the one listener of a Backup (the host, the
// window or the command line) before the run goes on, on the thread that runs the backup (the window
// runs it on a worker thread and hands each event on to its own). A run raises BackupStarted,
// BackupFilesCompleted, DatabaseCleanupCompleted, DatabaseCompactingCompleted and BackupCompleted
// in this order (in test mode only the first, the fourth and the last); a failure stops it at once.
#include <QString>
#include <cstdint>

namespace safekeep {

class IBackupEvents {
 public:
  virtual ~IBackupEvents() = default;
  virtual void BackupStarted() = 0;
  virtual void BackupFilesCompleted() = 0;
  virtual void DatabaseCleanupCompleted() = 0;
  virtual void DatabaseCompactingCompleted() = 0;
  virtual void BackupCompleted() = 0;
  // What the run is doing within a stage, for people following it (the command line prints it):
  // a file being copied with the bytes done so far of its size, or a step in words (bytes 0 of 0).
  virtual void Progress(const QString& sStep, int64_t bytesDone, int64_t bytesTotal) {
    (void)sStep;
    (void)bytesDone;
    (void)bytesTotal;
  }
  // A file was copied whole into the backup folder (raised after the copy is durable on disk).
  virtual void FileCopied(const QString& sSource, const QString& sCopy) {
    (void)sSource;
    (void)sCopy;
  }
};

}  // namespace safekeep
