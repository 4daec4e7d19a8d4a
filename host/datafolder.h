#pragma once
// The embedded default installation: one local folder holding the three database files and the
// settings store, with the store's PATHS section pointed at the files. One host at a time uses a
// folder (DataFolderLock): the object that claimed it holds it until it goes.
#include "host/datafolderlock.h"

#include <QString>
#include <cstdint>

namespace host {

class DataFolder {
 public:
  // The runtime's "Permission denied", as for a file another program holds open.
  static constexpr int32_t FolderInUse = 70;

  explicit DataFolder(QString folder);

  // Takes the folder for this object, making the folder when it is missing: false when another host
  // has it. Raises when the folder or its lock file cannot be made.
  bool claim();

  // Names the settings store a start on this folder uses (the one VARENLUX1000_SETTINGS names, else
  // the folder's own, which it then names) and reads it, making nothing; the process's file access
  // follows its group setting (FileAccess::useSettings) from here. Raises
  // SettingsStore::FileAccessError with the file and the reason when it cannot be read, when the
  // variable names a store that is not there (other than the folder's own), and when it lies outside this folder and names the databases of another folder: a store elsewhere is never
  // rewritten to point here (every window and backup started on it would work on this folder's data
  // then); only a store inside the folder follows the folder when it was moved or copied. Raises
  // platform::RestoreMarker's refusal, before the file-access rule is read, when a restore of this
  // folder's databases (or of those the store names) was cut short.
  void takeStore();

  // Takes the settings store (takeStore: raising before anything is made when it cannot be used),
  // claims the folder (raising FolderInUse, with the folder's name, when another host has it), creates
  // the folder (a store that cannot be written is refused; one others may write is narrowed), follows
  // the folder when it was moved or copied (StoreFolder::followMovedFolder, for a store inside the folder), writes the PATHS entries (the PDF and backup
  // folders only when not set yet; the folder's own copies of the report layouts; a pseudo-terminal
  // left as the LIS line removed) and creates, with the demo catalogue, each of the
  // three databases that is not there yet; a new main database has its demo catalogue dated for today. A
  // database already there gets the upgrade steps and indexes of this build it lacks. Answers the lines
  // that say what was done.
  QStringList prepare();
  // Where printed reports go as the printer choice sees it now, with the queue's state or why no queue
  // takes them: said at the start and again at the run's end, where the summary takes it.
  static QString printPlace();

  QString mainDatabasePath() const;
  QString errorsDatabasePath() const;
  QString languagesDatabasePath() const;
  QString settingsPath() const;
  // Where printed reports go as PDF files when the lab has named no folder of its own.
  QString reportsPath() const;
  // Where the backup program puts its copies when the lab has named no folder of its own.
  QString backupsPath() const;
  // The folder's own report layouts (PATHS/PATH_TO_REPORTS unless the lab has named another folder):
  // copies of the build's, so that a layout saved by the lab changes this folder only.
  QString layoutsPath() const;
  // The logs of the main job's runs (run-N-host.log and the others of run N).
  QString runsPath() const;
  // The layouts this build comes with (its source tree's reports/layouts), never written.
  static QString buildLayoutsPath();
  QString lockPath() const { return m_lock.path(); }
  QString path() const { return m_folder; }

 private:
  // Copies the build's layouts that the folder lacks into layoutsPath() and points PATH_TO_REPORTS there,
  // unless the lab named a folder of its own (a store that names the build's folder, as earlier builds
  // wrote it, is pointed at the copies).
  QStringList prepareLayouts();
  // The store names the databases: one that others may write is narrowed as they are.
  QStringList narrowSettings();
  // Removes a pseudo-terminal named as the LIS line (Paths/LIS_SERIAL_DEVICE): earlier demonstrations
  // wrote their temporary line there.
  QStringList forgetTemporaryLisLine();

  QString m_folder;
  DataFolderLock m_lock;
};

}  // namespace host
