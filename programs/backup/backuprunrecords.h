#pragma once
// Which data folder each backup run in a backup folder is of. Before its first copy a run writes its
// record beside its copies, named by the main database's base name, the run's moment and ".run"
// (VARENLUX100020261214153000.run): the line folder-id=<the folder's id> (platform::DataFolderIdentity),
// the line folder=<the folder's path>, the line backups=<the backup folder, links followed>, the line
// run-number=<the run's number>, and the place the run was made at: inode=<the folder's device:inode>,
// host=<the host name>, machine=<the machine id> and boot=<the boot id>, with first-here=<the number of
// the folder's first run at that place>, and listed=yes (the folder listed the run among the runs it made,
// before the record was written: platform::DataFolderIdentity::runsMade), which tell a folder from one at the same path on another
// machine that carries the same id (a workstation cloned from another), however many runs were let go. A backup folder shared by a folder and its copy (one outside both, on
// another drive) so holds the runs of each apart: a run removes only its own folder's oldest runs, and a
// restore takes only its own folder's (FolderRuns tells whose each run is). Runs of earlier builds have
// no record.
//
// The runs are ordered by when they were made, never by the moment in their names, which follows the
// wall clock (summer time ending, a time-zone change or a clock set wrong make a later run's name sort
// first): each run takes the number after the highest one recorded in the backup folder, under the
// folder's lock. Runs whose record holds no number (earlier builds) come first, in the order of their
// names, when every one of them is named before every numbered run; one named after a numbered run may
// have been made after it (an earlier build run again after an upgrade) or before it (a clock set
// ahead): its place cannot be told, and the rotation and the restore do not guess it. A record with two
// run numbers, or with one that no run can follow, is refused, naming it. The restore script asks this
// order of vl-backupruns.
#include <QString>
#include <QStringList>

#include <optional>

namespace safekeep {

class BackupRunRecords {
 public:
  BackupRunRecords(QString backupFolder, QString mainBaseName)
      : m_folder(std::move(backupFolder)), m_mainBaseName(std::move(mainBaseName)) {}

  // The record's file of the run of a moment (14 digits).
  QString recordPath(const QString& moment) const;
  // The data folder id the record of that moment names; empty when there is none. Raises a path/file
  // access error naming the record when it cannot be read or names no folder.
  QString folderIdOf(const QString& moment) const;
  // Writes the record of the run of that moment, whole, with the backup folder as the run found it (links
  // followed); answers whether there was none before. Raises a path/file access error naming the record
  // when it cannot be written, or when a run of another data folder was made at that same moment (its
  // copies have the names this run's would take).
  struct Place {
    QString inode;    // the data folder's device:inode
    QString host;     // the host name
    QString machine;  // the machine id
    QString boot;     // the boot id
    qint64 firstHere = 0;  // the number of the folder's first run at this place (0: not recorded)
    // The place of the data folder now, on this machine.
    static Place of(const QString& dataFolder);
  };
  // `listed`: the run is in its folder's list of the runs it made (listed=yes), as every run of this build is.
  bool write(const QString& moment, const QString& folderId, const QString& folderPath, const QString& backupFolder,
             qint64 runNumber, const Place& place, bool listed = false) const;
  // The same without a place and not listed (as an earlier build wrote it).
  bool write(const QString& moment, const QString& folderId, const QString& folderPath, const QString& backupFolder,
             qint64 runNumber) const;
  // The number of the run of that moment; 0 when its record holds none or there is no record. Raises as
  // folderIdOf() when the record cannot be read or its number is not one.
  qint64 runNumberOf(const QString& moment) const;
  // The number the next run takes: one above the highest recorded in the backup folder (1 for none).
  // Raises naming the record when the highest is one no number follows.
  qint64 nextRunNumber() const;
  // The order of some runs: oldest first, moments without a run number by their text, then the
  // numbered ones by their numbers; `unplaced` those without a number named after a numbered one,
  // whose place among the numbered runs cannot be told.
  struct Order {
    QStringList oldestFirst;
    QStringList unplaced;
  };
  Order inRunOrder(const QStringList& moments) const;
  // The moments of the runs recorded, oldest first.
  QStringList runs() const;
  // The moments of the runs recorded for that folder id, oldest first.
  QStringList runsOf(const QString& folderId) const;
  // Removes the record of the run of that moment; raises a path/file access error when it cannot.
  void remove(const QString& moment) const;

  struct Record {
    QString folderId;
    QString folderPath;
    QString backupFolder;  // empty in the records of earlier builds
    qint64 runNumber = 0;  // 0: none recorded
    Place place;           // empty in the records of earlier builds
    bool listed = false;   // listed=yes: its folder listed it among the runs it made (none before this build)
  };
  // The record of the run of that moment; nothing when there is none. Raises as folderIdOf().
  std::optional<Record> recordOf(const QString& moment) const;

 private:
  QString m_folder;
  QString m_mainBaseName;
};

}  // namespace safekeep
