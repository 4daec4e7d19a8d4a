#pragma once
// Which data folder is which, for what is kept of a folder elsewhere (its backup runs). A data folder is
// told by an id made once for it and kept in its file VARENLUX1000.folder, with the machine it is on (its
// machine id, /etc/machine-id), the folder's path and its file-system identity (device and inode) as they
// were when the id was made or last seen. A copy of the folder (cp -a, rsync, an archive unpacked
// elsewhere) carries that file along but can keep neither the path nor the inode: a file whose path and
// inode both differ from those of the folder it lies in is the earlier folder's, and the copy takes an id
// of its own. A folder renamed or moved on its file system keeps its inode and so its id (its new path is
// written in). A folder at the recorded path that is not the recorded folder (another device or inode)
// keeps the id only when the recorded folder is gone: when no folder beside that path (in the same parent
// folder) has the recorded device and inode and holds the same id. So one put back at its own path
// (unpacked from an archive) after the original was removed keeps its id, while a copy put at the old
// path of a folder renamed beside it takes an id of its own, whichever of the two is started first. A
// folder moved to another file system keeps neither, and counts as a copy. A folder on another machine
// than the one its file names is a copy too, wherever it lies (an archive unpacked at the same path on a
// second workstation): two machines never share an id. A file of an earlier build names no machine; it is
// taken as this machine's, which is written in at the folder's next claim.
//
// The file also lists the backup runs the folder made (run=<number> <moment> <id>, each added before the
// run writes its record, under the line runs=listed): the one thing that tells its runs from those of a
// folder made from it with everything else the same (a workstation set up from a disk image of this one:
// the same path, inode, host name and machine id, so the same id). A folder that finds a run under its id
// that it did not make takes an id of its own (the list kept). A file of an earlier build lists no runs.
//
// A file that is damaged (empty, or cut short: no path= or inode= line, a run= line that cannot be read,
// or a last line without its line break) is never replaced: which folder it was made for cannot be told, and a new id would make the
// folder's own backup runs another folder's. It is said, with what to do.
#include <QList>
#include <QString>

#include <optional>

namespace platform {

class DataFolderIdentity {
 public:
  static constexpr const char* kFileName = "VARENLUX1000.folder";
  // The environment setting naming the file that holds this machine's id in place of /etc/machine-id (a
  // test plays another machine with it).
  static constexpr const char* kMachineIdFileVariable = "VL_MACHINE_ID_FILE";
  // The environment settings naming this machine's host name, and the file that holds its boot id in
  // place of /proc/sys/kernel/random/boot_id (a test plays another machine with them).
  static constexpr const char* kHostNameVariable = "VL_HOST_NAME";
  static constexpr const char* kBootIdFileVariable = "VL_BOOT_ID_FILE";

  // The folder's id when the file in it is its own (made there, or the folder moved or put back); empty
  // when it has none yet, when the file came from the folder it was copied from, or cannot be used.
  static QString of(const QString& folder);

  // Why the folder's file cannot be used (it cannot be read, is damaged or is not this system's), as
  // claim() would raise it; empty when it can (or is not there).
  static QString problemOf(const QString& folder);

  // The folder's id, made first (and written whole into its file) when it has none of its own yet, and
  // with a moved folder's new path or inode written in. Raises platform::Error (Path/File access error)
  // naming the file and the reason when the file cannot be read, is damaged, holds no id, or cannot be
  // written.
  static QString claim(const QString& folder);

  // A backup run the folder made: the id it was made under, its run number and its moment.
  struct MadeRun {
    QString id;
    qint64 number = 0;
    QString moment;
    bool operator==(const MadeRun&) const = default;
  };
  // The runs the folder's own file lists as made by it; nothing when the file lists none (it is of an
  // earlier build, or not this folder's own: of() is empty).
  static std::optional<QList<MadeRun>> runsMade(const QString& folder);
  // Adds a run to the folder's list, after `earlier` when the file lists no runs yet (the runs an earlier
  // build took as the folder's), and answers the id it is made under: the folder's, or, with `newId`, a
  // new one that the folder takes from now on. The file is written whole. Raises as claim(); the folder
  // must have been claimed.
  static QString recordRun(const QString& folder, qint64 number, const QString& moment, const QList<MadeRun>& earlier,
                           bool newId);

  // The folder as the file records it: clean, absolute, links followed.
  static QString pathOf(const QString& folder);

  // This machine's id (the first line of /etc/machine-id, else of /var/lib/dbus/machine-id, or of the
  // file kMachineIdFileVariable names); empty when none can be read.
  static QString machineId();
  // This machine's host name (or what kHostNameVariable names).
  static QString hostName();
  // The id of this machine's boot (/proc/sys/kernel/random/boot_id, or the file kBootIdFileVariable
  // names): two folders at one path written under one boot are on one machine. Empty when unknown.
  static QString bootId();
  // The folder's file-system identity, "device:inode"; empty when it cannot be read.
  static QString inodeOf(const QString& folder);

 private:
  struct Record {
    QString id;
    QString machine;
    QString path;
    QString inode;  // device:inode
    bool listed = false;  // the file lists the runs the folder made (runs=listed)
    QList<MadeRun> runs;
  };
  static QByteArray contentOf(const Record& record);
  enum class Kinship { None, Same, Moved };
  static Kinship kinship(const Record& record, const QString& path, const QString& inode);
  // Whether the folder the record was made of (its device and inode) is still there, holding the same
  // id, beside the recorded path (in the same parent folder): renamed there, with a copy at its old path.
  static bool originalBeside(const Record& record);
  // The record the file holds; nothing when it is not there, or (with `failure` set) cannot be read or
  // is damaged.
  static std::optional<Record> recordIn(const QString& file, QString& failure);
};

}  // namespace platform
