#pragma once
// `vl-backup --run`: one backup run for a person at a terminal or a timer unit. It prints what it does,
// one time-stamped line each (stages, files with their progress in tenths, deleted copies, skipped
// compactions, the purge's progress), and ends with the outcome: exit code 0 after "Backup complete.", 1
// with the error's number, description and source when the run failed. Made by the program (run()), its
// purge is stopped by SIGTERM, SIGINT or SIGHUP before its next batch (PurgeEndSignals): the run says how
// far the purge went and ends with 0, the rest purged at the next run.
#include "programs/backup/ibackupevents.h"

#include <QTextStream>

namespace platform {
class Error;
}

namespace safekeep {

class Backup;

class BackupCommandLine : public IBackupEvents {
 public:
  explicit BackupCommandLine(QTextStream& out) : m_out(out) {}

  // Makes the Backup (reading the language first) and runs it; `letHeldPurgeGo`: Backup::setLetHeldPurgeGo().
  int run(bool letHeldPurgeGo = false);
  // Runs an existing Backup.
  int run(Backup& backup);

  void BackupStarted() override;
  void BackupFilesCompleted() override;
  void DatabaseCleanupCompleted() override;
  void DatabaseCompactingCompleted() override;
  void BackupCompleted() override;
  void Progress(const QString& sStep, int64_t bytesDone, int64_t bytesTotal) override;

 private:
  void line(const QString& text);
  void stage(int32_t textNumber);
  void failed(const platform::Error& error);

  QTextStream& m_out;
  const Backup* m_backup = nullptr;
  bool m_stopOnSignals = false;
  QString m_lastStep;
  int m_lastTenth = -1;
};

}  // namespace safekeep
