#pragma once
// A restore of a data folder's databases that was cut short. The restore script
// (scripts/restore-backup.sh) marks the data folder (the folder of the main database) with the file
// restore-under-way while it replaces the databases: written whole once it holds the folder's lock and
// before it moves the first database aside, removed as its very last step (the restore done, or every
// database put back). A marker found by a start was left by a restore that was killed or lost its power
// on the way: databases may be missing or half copied, and the lab's own are in the folder it set them
// aside in. Every start that would use the folder's databases refuses it before it makes, writes or
// opens anything there, naming that folder and the commands that finish or undo the restore.
// The marker holds key=value lines (others are ignored): aside (the folder of the databases set aside),
// run (the backup run's moment), backups (the backup folder), settings (the store the restore used),
// absent (the keys of the databases that were not there before the restore).
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

class RestoreMarker {
 public:
  static constexpr const char* kFileName = "restore-under-way";
  // How the folder of the databases set aside is named, beside them: before-restore-<time>.
  static constexpr const char* kAsidePrefix = "before-restore-";
  // A data folder that cannot be used ("Path/File access error"), as a store that cannot be.
  static constexpr int32_t kCutShort = 75;

  // What a marker says, or why the restore's --finish and --undo cannot use it.
  struct Contents {
    QString aside;
    QString run;
    QString backups;
    QString settings;
    QStringList absent;  // PATH_TO_MAINDB, PATH_TO_ERRORSDB or PATH_TO_LANGDB
    QString problem;     // empty when the marker can be used
  };
  // Reads the marker in `folder` by the one rule every start and the restore script (through
  // vl-restoremarker) decide by: a marker can be used only when it names a backup run's moment (14
  // digits), an aside folder directly in `folder` named before-restore-<time> (compared as a path, never
  // a link to a folder elsewhere), and as absent only the keys of the three databases, each once.
  static Contents read(const QString& folder);

  // Raises platform::Error(kCutShort) when `folder` holds the marker: the description names the folder,
  // the folder of the databases set aside and the commands that finish and undo the restore. A marker
  // those commands refuse (one that cannot be read, is empty, names no backup run or no before-restore-
  // folder) is refused naming the file and the reason, and saying what the lab can check and do by hand.
  static void refuseIn(const QString& folder);
  // refuseIn() for every data folder a start on the settings store in use would use: the folder the
  // store lies in, the folder of the databases it names (PATHS/PATH_TO_MAINDB) and `folder` when given
  // (the host's data folder). Reads the store only.
  static void refuseForStore(const QString& folder = QString());
};

}  // namespace platform
