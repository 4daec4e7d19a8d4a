/*
 * Finds a descriptor this process already holds on a file by listing /proc/self/fd and comparing
 * each descriptor's device and inode with the path's, so another name of the same file also
 * matches.
 */
#include "platform/db/processdescriptors.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform::db {

int ProcessDescriptors::readableOn(const QString& path) { return heldOn(path, false); }

int ProcessDescriptors::writableOn(const QString& path) { return heldOn(path, true); }

int ProcessDescriptors::heldOn(const QString& path, bool forWriting) {
  struct stat wanted {};
  if (::stat(QFile::encodeName(path).constData(), &wanted) != 0) return -1;
  DIR* listing = ::opendir("/proc/self/fd");
  if (!listing) return -1;
  const int own = ::dirfd(listing);
  int found = -1;
  while (const dirent* entry = ::readdir(listing)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", any other non-numeric entry, and the listing's own descriptor.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat held {};
    if (::fstat(static_cast<int>(fd), &held) != 0 || held.st_dev != wanted.st_dev || held.st_ino != wanted.st_ino)
      continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFL);
    // An O_PATH descriptor neither reads nor writes. A write-only descriptor is refused for
    // reading and a read-only one for writing, so O_RDWR serves both.
    if (flags < 0 || (flags & O_PATH) == O_PATH || (flags & O_ACCMODE) == (forWriting ? O_RDONLY : O_WRONLY)) continue;
    found = static_cast<int>(fd);
    break;
  }
  ::closedir(listing);
  return found;
}

}  // namespace platform::db
