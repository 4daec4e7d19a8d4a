/*
 * Mounts a tmpfs of a given size on a fresh temporary folder, keeping a reason whenever that
 * fails. It unmounts in detached mode at destruction. fill appends 4096-byte blocks to a file
 * until a write is refused.
 */
#include "platform/db/tests/smalltmpfs.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace platform::db::testing {

SmallTmpfs::SmallTmpfs(qint64 bytes) {
  // Without a temporary folder there is nothing to mount on, so mounted() stays false.
  if (!m_dir.isValid()) {
    m_reason = QStringLiteral("no temporary folder: ") + m_dir.errorString();
    return;
  }
  // The tmpfs size option is given in bytes.
  const QByteArray options = "size=" + QByteArray::number(bytes);
  if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.constData()) != 0) {
    // errno is read at once, before any other call can change it.
    m_reason = QStringLiteral("mounting a tmpfs is not permitted here: ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  m_mounted = true;
}

SmallTmpfs::~SmallTmpfs() {
  // Detached: a file still open (a process of the test that has not ended) does not keep it mounted.
  if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 SmallTmpfs::fill(const QString& name) {
  // O_APPEND means a second fill of the same name adds to the file rather than rewriting it.
  const int fd = ::open(QFile::encodeName(filePath(name)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // A file that cannot be opened answers 0, just as a file system already full would.
  if (fd < 0) return 0;
  const QByteArray block(4096, 'f');
  qint64 written = 0;
  for (;;) {
    const ssize_t n = ::write(fd, block.constData(), block.size());
    // Any write that fails or writes nothing ends the loop; a short last write is still counted.
    if (n <= 0) break;
    written += n;
  }
  ::close(fd);
  return written;
}

}  // namespace platform::db::testing
