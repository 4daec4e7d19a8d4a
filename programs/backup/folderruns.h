#pragma once
// Which backup runs of a backup folder are a data folder's, and in what order: the one rule of the backup
// run's rotation and of the restore (vl-backupruns answers the restore script from here), whichever door
// started the run (the command line, the window, D-Bus).
//
// A run whose record names the folder's id is its own. A run of an earlier build (no record) is the
// folder's in a backup folder inside it (links followed: BackupFolderPlace); elsewhere every folder
// sharing the backup folder may restore it, and no rotation removes it. A run whose record names another
// folder is that folder's, except in a backup folder inside this one when the run came with this folder:
// made into the recorded folder's own backup folder (inside it, as the record says), which this folder
// was copied from (cp -a, an archive unpacked elsewhere or on another machine) and whose runs it carries
// as its own earlier data. A run another folder made into this folder's backup folder from outside (a
// training copy whose backups go there) stays that folder's. Records of earlier builds name no backup
// folder: such a run of another folder in a backup folder inside this one is that folder's while the
// folder lives (its path holds it, with its id, or an id file that cannot be read), and carried once it
// is gone.
//
// A folder that lists the runs it made (platform::DataFolderIdentity::runsMade) is told its runs by that
// list alone: a run in it is its own (made under an id it held before, one it took on finding another
// folder of its id: restored as its own, never let go by its rotation, since the folder that shares that
// id may count it as its own too). A run whose record says its folder listed it (listed=yes) was listed
// by the folder that made it: one under this folder's id, or an id it held before, that this folder does
// not list (or a folder that lists no runs at all) is another folder's that carries the same id (a
// workstation set up from a disk image of this one: the same path, inode, host name and machine id; or
// this folder as it was before it was put back from an older archive of it), never rotated, listed or
// restored as its own here (a restore takes one only when a person names it and says so), and the
// folder's next backup run takes an id of its own when one is under the id it has. A run of a build that
// listed no runs (no listed=yes: the previous release, or one run again after a downgrade) is told by its
// place, below. A folder whose file lists no runs (written by the previous release, or put back without
// it) is told those runs as that release did, from the records' places, below; its next backup run lists
// them (own and elsewhere) as the ones it made.
//
// A run whose record names this folder's id is told by the place it was made at (the record's device
// and inode of the folder, host name and machine id: BackupRunRecords::Place) and by when. Made here, it
// is this folder's own. Made elsewhere after this folder's first run here, it is the run of another
// folder that carries this one's id and is still being written (a workstation cloned from this one, its
// folder unpacked at the same path, with the same machine id): that folder's. Made elsewhere before, it
// is this folder's earlier history (the folder moved, put back, or the one a clone was made from): its
// own when it was made on this machine since its last boot (two folders of one id never live on one
// machine at once), else restored as its own but never let go by its rotation, since the folder that
// made it may still be live.
//
// The order is BackupRunRecords': where a run without a number may have been made after a numbered one,
// the rotation lets none of the folder's runs go and the restore takes none without a moment named.
#include "programs/backup/backuprunrecords.h"

#include "platform/core/datafolderidentity.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace safekeep {

class FolderRuns {
 public:
  enum class Owner {
    Own,      // its record names this folder's id
    Earlier,  // no record: an earlier build's
    Carried,  // another folder's record, come with this folder from the folder it was copied from
    Elsewhere,  // this folder's id, made elsewhere (maybe another machine) before this folder's first run here
    Former,   // in the folder's list of the runs it made, under an id it held before
    Namesake,  // this folder's id, not in the list of the runs it made: another folder's of the same id
    Other,    // another data folder's
  };

  // `folderId` is the data folder's own id (empty when it has none yet).
  // `place` is where the folder is now (BackupRunRecords::Place::of(dataFolder) unless given).
  FolderRuns(const BackupRunRecords& records, const QString& backupFolder, const QString& dataFolder, QString folderId);
  FolderRuns(const BackupRunRecords& records, const QString& backupFolder, const QString& dataFolder, QString folderId,
             BackupRunRecords::Place place);

  // Whether the backup folder lies inside the data folder.
  bool inside() const { return m_inside; }
  // Whose the run of that moment is. Raises as BackupRunRecords::recordOf() when its record cannot be read.
  Owner ownerOf(const QString& moment) const;
  // Whether a restore takes such a run as this folder's.
  static bool restoredAsOwn(Owner owner) { return owner != Owner::Other && owner != Owner::Namesake; }
  // Whether this folder's rotation may let such a run go.
  bool rotatedAsOwn(Owner owner) const;
  // Those of the moments whose runs are this folder's to restore (`forRotation`: to let go).
  QStringList ownOf(const QStringList& moments, bool forRotation) const;
  // The number of this folder's first run where it is now, as its runs here recorded it (the highest
  // number when it made none yet). Raises as ownerOf().
  qint64 firstRunHere() const;
  // Whether the folder lists the runs it made (else they are told from the records' places).
  bool listed() const { return m_made.has_value(); }
  // The runs under this folder's id (the one it has now) that it did not make (Namesake), of the moments given.
  QStringList namesakesOf(const QStringList& moments) const;
  // For a folder that lists no runs yet: the runs of the moments given that are its own or its earlier
  // history as the records' places tell them, to be listed as the runs it made. Raises as ownerOf().
  QList<platform::DataFolderIdentity::MadeRun> madeAsPlacesTell(const QStringList& moments) const;
  // The word vl-backupruns gives an owner by.
  static const char* word(Owner owner);

 private:
  // Whether the folder a record of an earlier build names is there with that id (or an id file that
  // cannot be read, so that it cannot be told it is not).
  static bool lives(const BackupRunRecords::Record& record);
  // Whether the run was made where the folder is now (a record of an earlier build names no place: taken so).
  bool madeHere(const BackupRunRecords::Record& record) const;
  // Whether the folder's list holds runs made under that id, one it held before the one it has now.
  bool heldBefore(const QString& id) const;
  // Whether the run of that moment, listed by the folder that made it (listed=yes) under this folder's id
  // or one it held before, is not in this folder's list (or the folder lists none): another folder's of
  // that id made it (a workstation set up from a disk image of this one, or this folder as it was before
  // it was put back from an older archive of it).
  bool madeByANamesake(const BackupRunRecords::Record& record, const QString& moment) const;
  // Whether the run was made on this machine since its last boot.
  bool madeUnderThisBoot(const BackupRunRecords::Record& record) const;

  const BackupRunRecords& m_records;
  QString m_dataPath;
  QString m_folderId;
  BackupRunRecords::Place m_place;
  bool m_inside = false;
  mutable std::optional<qint64> m_firstRunHere;
  std::optional<QList<platform::DataFolderIdentity::MadeRun>> m_made;
};

}  // namespace safekeep
