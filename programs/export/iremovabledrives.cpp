/*
 * Answers whether a removable drive is present and which drive holds a path.
 */
#include "programs/export/iremovabledrives.h"

#include <QDir>

namespace outfeed {

bool RemovableDrivePresent(const IRemovableDrives* drives) {
  // A null drive source, or a listing that throws, counts as a drive present.
  if (!drives) return true;
  try {
    return !drives->Drives().isEmpty();
  } catch (...) {
    return true;
  }
}

std::optional<RemovableDrive> DriveFor(const IRemovableDrives& drives, const QString& path) {
  const QList<RemovableDrive> list = drives.Drives();
  if (list.isEmpty()) return std::nullopt;
  const QString clean = QDir::cleanPath(path);
  for (const RemovableDrive& drive : list) {
    const QString root = QDir::cleanPath(drive.mountPoint);
    // The added '/' keeps /media/usb1 from matching /media/usb10; a path under no mount point
    // falls back to the first drive.
    if (clean == root || clean.startsWith(root + QLatin1Char('/'))) return drive;
  }
  return list.front();
}

}  // namespace outfeed
