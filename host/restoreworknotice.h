#pragma once
// The note a restore of the backup copies leaves in the data folder for the next start (the file
// restore-work-list, written by scripts/restore-backup.sh): a line for each restore since the last start,
// the path of the list of the samples begun or run on after the backup it put back, which the restore
// took away. A list a later restore took back (platform::RestoreWorkLists) is covered by that restore's
// and not named. The start says where the lists are
// in the event log and among its lines, and removes the note once the event log holds it; a note the
// event log cannot take stays for the next start.
#include "platform/core/restoreworklists.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace host {

class RestoreWorkNotice {
 public:
  static constexpr const char* kFileName = platform::RestoreWorkLists::kNoteName;
  // The event log's number and source of the entry.
  static constexpr int32_t kNumber = 0;
  static constexpr const char* kSource = "Restore";

  // Says the note of the data folder `folder` into the event log `eventLog`; answers the start's lines
  // (none when there is no note).
  static QStringList announce(const QString& folder, const QString& eventLog);
};

}  // namespace host
