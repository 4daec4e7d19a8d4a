#pragma once
// Where a backup folder really lies: inside a data folder or elsewhere, told from the folders the paths
// lead to with every symbolic link followed, never from the paths as written. A data/backups that is a
// link to another drive lies outside the data folder (a copy of the folder made with cp -a brings the
// link, not the runs, and the two folders share the runs behind it); a backup folder named through a
// link to the data folder lies inside it. The backup run's rotation and the restore script (through
// vl-backupruns) both ask here.
#include <QString>

namespace safekeep {

class BackupFolderPlace {
 public:
  // Whether the backup folder is the data folder or lies below it, both resolved. A folder that is not
  // there (yet) is resolved as far as it is there.
  static bool liesInside(const QString& backupFolder, const QString& dataFolder);
  // The folder as it really is: absolute and clean, every link of the part that is there followed.
  static QString resolved(const QString& folder);
  // The same of two paths resolved already (as a run's record holds them), compared as text.
  static bool liesInsideResolved(const QString& backupFolder, const QString& dataFolder);
};

}  // namespace safekeep
