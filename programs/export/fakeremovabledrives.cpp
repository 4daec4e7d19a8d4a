/*
 * Keeps its drives in a list and answers every call at once by signal; Eject reports a pending
 * failure once, or records the id, reports success and removes the drive.
 */
#include "programs/export/fakeremovabledrives.h"

namespace outfeed {

void FakeRemovableDrives::Arrive(const RemovableDrive& drive) {
  m_drives.append(drive);
  emit DriveArrived(drive);
}

void FakeRemovableDrives::Remove(const QString& id) {
  const auto removed = m_drives.removeIf([&](const RemovableDrive& d) { return d.id == id; });
  // DriveRemoved is sent only when a drive with that id was listed.
  if (removed > 0) emit DriveRemoved(id);
}

void FakeRemovableDrives::Eject(const QString& id) {
  if (m_failures.contains(id)) {
    emit EjectFinished(id, false, m_failures.take(id));
    return;
  }
  m_ejected << id;
  emit EjectFinished(id, true, QString());
  Remove(id);
}

}  // namespace outfeed
