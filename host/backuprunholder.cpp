#include "host/backuprunholder.h"

#include "platform/core/lockholder.h"
#include "platform/db/enginefailure.h"

namespace host {

QString BackupRunHolder::note(const platform::db::EngineFailure& failure, const QString& backupFolder) {
  // Named only where a wait for the lock was given up on another program's process.
  if (failure.lockHolder == 0 || backupFolder.isEmpty()) return QString();
  if (platform::LockHolder::processOf(backupFolder) != failure.lockHolder) return QString();
  return QStringLiteral("a backup run of this data folder held it (%1, working in %2): it takes the write lock for "
                        "short moments while it purges old rows, and for the whole of its compaction at its end; start "
                        "the host again once the backup run has ended")
      .arg(platform::LockHolder::process(failure.lockHolder), backupFolder);
}

}  // namespace host
