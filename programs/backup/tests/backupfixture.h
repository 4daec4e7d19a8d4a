#pragma once
// The demo databases with the settings store pointed at them and at a backup folder, the compaction
// pause at 0 seconds, the application event log caught, and a listener that records a run's events.
// The errors database is named so that its base name contains the main database's ("main" and
// "mainErrors"), as the lab's own files do.
#include "programs/backup/backup.h"
#include "programs/backup/ibackupevents.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/applicationeventlog.h"

#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace safekeep::testing {

class RecordedEvents : public IBackupEvents {
 public:
  void BackupStarted() override { events << QStringLiteral("BackupStarted"); }
  void BackupFilesCompleted() override { events << QStringLiteral("BackupFilesCompleted"); }
  void DatabaseCleanupCompleted() override { events << QStringLiteral("DatabaseCleanupCompleted"); }
  void DatabaseCompactingCompleted() override { events << QStringLiteral("DatabaseCompactingCompleted"); }
  void BackupCompleted() override { events << QStringLiteral("BackupCompleted"); }
  void Progress(const QString& sStep, int64_t, int64_t) override { steps << sStep; }

  QStringList events;
  QStringList steps;
};

class BackupFixture {
 public:
  BackupFixture();
  ~BackupFixture();

  QString mainPath() const { return db.mainPath(); }
  QString errorsPath() const;
  QString languagesPath() const { return db.languagesPath(); }
  QString lisLogPath() const;
  QString backupFolder() const;
  // The files of the backup folder, sorted.
  QStringList backupFiles() const;
  // The copies among them (a run's record left out).
  QStringList backupCopies() const;
  // Sets a key of the backup program's section of the settings store.
  static void setSetting(const char* key, const QString& value);
  static QString setting(const char* key);
  // The record of a backup run's clean-up that purged nothing, the first of the folder: every row there
  // now was made before the previous backup run.
  void previousCleanUp() const;

  strongbox::testsupport::StrongboxTestDatabase db;
  QTemporaryDir folder;
  std::vector<std::pair<platform::ApplicationEventLog::Type, QString>> eventLog;
};

}  // namespace safekeep::testing
