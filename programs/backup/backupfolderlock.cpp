/*
 * Holds an exclusive, non-blocking flock on the backup folder's own directory descriptor. The
 * descriptor is kept in m_fd from a successful tryLock until the destructor closes it, which lets
 * the lock go.
 */
#include "programs/backup/backupfolderlock.h"

#include "programs/backup/backuperrors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace safekeep {

BackupFolderLock::~BackupFolderLock() {
  if (m_fd >= 0) ::close(m_fd);
}

bool BackupFolderLock::tryLock() {
  // A repeated call on an object that already holds the lock answers true without opening the
  // folder again.
  if (m_fd >= 0) return true;
  const auto failed = [this](const char* what, int error) {
    return platform::Error(FileError::PathFileAccess, QString(),
                           QStringLiteral("Path/File access error: cannot %1 the backup folder %2: %3")
                               .arg(QString::fromLatin1(what), m_folder, QString::fromLocal8Bit(std::strerror(error))));
  };
  const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw failed("open", errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close, because close may overwrite it.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw failed("lock", error);
  }
  m_fd = fd;
  return true;
}

}  // namespace safekeep
