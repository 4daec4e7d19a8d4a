#pragma once
// Who held the data folder's database when the host could not have its write lock: a backup run of the
// folder, when the process that held the lock also holds the lock of the backup folder the settings
// name (a backup run holds it from its copies to the end of its compaction). Asked of the system's
// locks as they stand when the wait was given up, never guessed from a program's name.
#include <QString>

namespace platform::db {
class EngineFailure;
}

namespace host {

class BackupRunHolder {
 public:
  // What a line that says the database's write lock was not had adds for `failure` (the engine's last
  // failure): the backup run that held it, where it works and what to do; empty when the failure was
  // no lock held by another program, or its holder is no backup run in `backupFolder`.
  static QString note(const platform::db::EngineFailure& failure, const QString& backupFolder);
};

}  // namespace host
