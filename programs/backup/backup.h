#pragma once
// The backup program's class. One BackupAndArchive copies the main, errors and languages databases
// (and the LIS log when it exists) into the backup folder under time-stamped names, keeps the newest
// MaxBackups copies of each, purges old rows by the retention settings and compacts the databases,
// raising an event at each stage. The host creates it in its own process; the window and the
// command line of the program create one each.
//
// The five retention settings live in the settings store (section Safekeep) and are read when the
// object is made (reading writes nothing); each assignment writes its key, and nothing else writes
// them. Days go from 1 to 999 and copies from 1 to 10: an assignment outside refuses with a clear
// error and changes nothing, and a run refuses before it copies or deletes anything while a stored
// value is outside (edited in the store by hand), so no setting can move a cut-off to today or beyond
// and purge everything, and no run deletes the copy it has just made.
//
// A run is its data folder's (platform::DataFolderIdentity): it records so beside its copies
// (BackupRunRecords), and its rotation removes only the oldest runs of its own folder (FolderRuns), never
// those of another folder sharing the backup folder (a copy of this one, or one whose backups go into
// this folder's) nor those of earlier builds outside the data folder. Runs are ordered by the number
// each takes when it begins (BackupRunRecords), never by the wall clock's text in their names; where
// that order cannot be told the rotation removes none and says so. A run never writes over a name the
// backup folder holds nor removes its own copies.
//
// A run holds the backup folder's lock from its copies to the end of its compaction (a second run on the
// folder, whoever starts it, is refused with FolderInUse; a program that finds the main database's write
// lock held asks that lock whether the holder is a backup run), and first removes the partial copies (".bak.part") that a run ended
// mid-copy left: with the lock held, no other run can be writing them. It copies every
// file before any old copy is deleted: a copy that fails (a full disk, no inodes left) removes the
// copies the run made before it, so the folder never holds fewer whole sets than before the run, and
// raises CopyFailed naming the file, the copy and the reason.
//
// Errors are raised with the number and description unchanged and "|Backup::<step>" appended to the
// source; a failure stops the run at once and BackupCompleted is not raised.
#include "programs/backup/ibackupevents.h"

#include "platform/core/textserver.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Error;
}

namespace platform::db {
class Connection;
}

namespace safekeep {

class BackupCopies;
class BackupFolderLock;
class BackupRunRecords;

class Backup {
 public:
  static constexpr int16_t kMinDays = 1;
  static constexpr int16_t kMaxDays = 999;
  static constexpr int16_t kMinBackups = 1;
  static constexpr int16_t kMaxBackups = 10;

  // Reads the paths and retention settings (writing nothing: a key that is not there reads as its
  // default) and opens the main database. Fails on a stored value that is no number or
  // outside 16 bits, on MAX_BACKUPS above 10, and when the main database does not open.
  Backup();
  ~Backup();
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  // The five retention settings, for callers that keep no Backup between their calls (the bus server
  // reads and writes the store on every call, so that each reads what is stored now).
  enum class Retention { PatientResults, NotPatientResults, RawData, Errors, Backups };
  // The value stored now (its default when the key is absent), as it stands: a value out of range is
  // refused by a run, not here. A text that is no number or outside 16 bits raises.
  static int16_t storedRetention(Retention setting);
  // Checks a value as the property's assignment does and writes it; a refused value raises with the
  // property's error and writes nothing.
  static void storeRetention(Retention setting, int16_t value, const platform::TextServer& texts);

  int16_t MaxPatientResults() const { return m_maxPatientResults; }
  void setMaxPatientResults(int16_t nNewValue);
  int16_t MaxNotPatientResults() const { return m_maxNotPatientResults; }
  void setMaxNotPatientResults(int16_t nNewValue);
  int16_t MaxRawData() const { return m_maxRawData; }
  void setMaxRawData(int16_t nNewValue);
  int16_t MaxErrors() const { return m_maxErrors; }
  void setMaxErrors(int16_t nNewValue);
  int16_t MaxBackups() const { return m_maxBackups; }
  void setMaxBackups(int16_t nNewValue);

  // The folder the copies go to (PATHS/PATH_TO_BACKUPS as read when the object was made; empty when unset).
  const QString& BackupFolder() const { return m_backupFolder; }

  void BackupAndArchive();
  // Compacts each database that no other connection holds open (waiting LDB_EXISTS_PAUSE seconds for
  // them to close); one that stays open is skipped with a warning in the application event log. One
  // with fewer than one free page in 20 is left as it is, and the progress lines say so.
  // DatabaseCompactingCompleted follows once the object's own main-database connection is open again.
  void CompactDB(QStringList& sPathToDB);

  void setEventListener(IBackupEvents* listener) { m_listener = listener; }
  // A person who checked the clock lets the next run's purge take what the clock's story would hold back
  // (DatabaseCleanup::letHeldGo()); the run says so in its lines and the event log.
  void setLetHeldPurgeGo(bool letGo) { m_letHeldPurgeGo = letGo; }
  bool letHeldPurgeGo() const { return m_letHeldPurgeGo; }
  // The rows the last run's purge held back (0 before a run).
  int purgeHeld() const { return m_purgeHeld; }
  // The rows the run's purge deleted so far (of the tables kept by the retention), also when it stopped.
  int64_t rowsPurged() const { return m_rowsPurged; }
  // Asked before each copy, before each deletion of the clean-up and before each database's compaction,
  // on the thread of the run: when it answers true the run stops there with RunStopped, removing the
  // copies it made while its set is not whole, as a failed copy does (a whole set is kept); a clean-up
  // stopped part-way keeps the batches it finished (the next run goes on from there).
  using StopAsked = std::function<bool()>;
  void setStopAsked(StopAsked asked) { m_stopAsked = std::move(asked); }
  // The texts of the program's windows, in the configured language.
  const platform::TextServer& TextServer() const { return *m_textServer; }

  // The space available to the user on the file system of a folder; a test replaces it.
  using FreeSpaceProbe = std::function<int64_t(const QString& folder)>;
  void setFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
  // The bytes a copy of these files takes: each file's size, and for a database the committed pages
  // still in its write-ahead log. A missing file raises "File not found".
  static int64_t totalSize(const QStringList& files);

 private:
  struct Source {
    QString path;
    bool database = true;
  };

  bool IsTestMode();
  // Copies each file and then, the set being whole, lets the oldest copies of each go. A copy that fails
  // removes the copies this run made before it and raises CopyFailed naming the file and the reason.
  void BackupFiles(const QList<Source>& files);
  void copyFile(const Source& file, const QString& destination);
  // Removes the copies; answers those that could not be removed.
  QStringList removeCopies(const QStringList& copies);
  // What became of the copies a run made before it stopped (`notRemoved`: those it could not remove).
  QString runCopiesText(int madeNow, const QStringList& notRemoved) const;
  platform::Error copyFailed(const QString& source, const QString& destination, const platform::Error& cause, int madeNow,
                             const QStringList& notRemoved) const;
  // Lets the oldest backup runs of this data folder (FolderRuns) go until MaxBackups remain, each with all
  // its copies and its record, oldest in the order the runs were made (BackupRunRecords), never the run
  // `ownRun` that made the call; runs of other folders are left. In a backup folder inside the data
  // folder the oldest copies of each file go (an earlier build's carry each its own moment). Where the
  // order cannot be told, none goes, and it is said.
  void DeleteOldestRuns(const BackupRunRecords& records, const QString& folderId, const QStringList& baseNames,
                        const QString& ownRun);
  // The moment that names this run's copies and record: the clock's second, or the first after it that
  // no copy of these base names (whole or partial) and no record in the backup folder bears.
  static QString freeMoment(const BackupCopies& copies, const BackupRunRecords& records, const QStringList& baseNames);
  void DBCleanup();
  void OpenConnection();
  // Refuses a run while a stored retention value is outside its range.
  void checkRetention() const;
  void assign(int16_t& field, Retention setting, int16_t value);
  bool stopAsked() const;
  // The error of a run that stopped when asked; `copies` says what became of the run's copies.
  platform::Error runStopped(const QString& copies) const;
  // Removes the partial copies that an earlier run, ended mid-copy, left of the file.
  void removeLeftovers(const QString& baseName);
  void progress(const QString& step, int64_t done = 0, int64_t total = 0);
  // A warning of the run (text `number` of the catalogue, as `text`): a line of the run, a row of the
  // event log (PATHS/PATH_TO_ERRORSDB) and a line of the system log.
  void warn(int32_t number, const QString& text);

  std::unique_ptr<platform::TextServer> m_textServer;
  std::shared_ptr<platform::db::Connection> m_connection;
  // Held from the copies to the end of the run.
  std::unique_ptr<BackupFolderLock> m_folderLock;
  QString m_backupFolder;
  QString m_mainDatabase;
  QString m_errorsDatabase;
  QString m_languagesDatabase;
  QString m_lisLog;
  int16_t m_maxPatientResults = 0;
  int16_t m_maxNotPatientResults = 0;
  int16_t m_maxRawData = 0;
  int16_t m_maxErrors = 0;
  int16_t m_maxBackups = 0;
  IBackupEvents* m_listener = nullptr;
  FreeSpaceProbe m_freeSpace;
  StopAsked m_stopAsked;
  bool m_letHeldPurgeGo = false;
  int m_purgeHeld = 0;
  int64_t m_rowsPurged = 0;
};

}  // namespace safekeep
