#pragma once
// A small file system of its own for tests of a full disk: a tmpfs of the given size (and, when given,
// of that many inodes: files and folders, its root included) mounted on a new
// temporary folder, unmounted and removed again at the end. Mounting needs the right to mount (root
// in most containers); without it `mounted()` is false and `reason()` says why.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace platform::testing {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(qint64 bytes, qint64 inodes = 0) {
    if (!m_dir.isValid()) {
      m_reason = QStringLiteral("no temporary folder: ") + m_dir.errorString();
      return;
    }
    // Closed to others, as a folder of the test's own would be (a tmpfs is open to all by default).
    QByteArray options = "mode=0700,size=" + QByteArray::number(bytes);
    if (inodes > 0) options += ",nr_inodes=" + QByteArray::number(inodes);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
      m_reason = QStringLiteral("mounting a tmpfs is not permitted here: ") + QString::fromLocal8Bit(std::strerror(errno));
      return;
    }
    m_mounted = true;
  }
  ~SmallTmpfs() {
    // Detached: a file still open (a process of the test that has not ended) does not keep it mounted.
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return m_mounted; }
  const QString& reason() const { return m_reason; }
  QString path() const { return m_dir.path(); }
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

  // Writes a filler file until the file system refuses (ENOSPC); answers the bytes written.
  qint64 fill(const QString& name = QStringLiteral("filler")) {
    const int fd = ::open(QFile::encodeName(filePath(name)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const QByteArray block(4096, 'f');
    qint64 written = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block.constData(), block.size());
      if (n <= 0) break;
      written += n;
    }
    ::close(fd);
    return written;
  }

 private:
  QTemporaryDir m_dir;
  bool m_mounted = false;
  QString m_reason;
};

}  // namespace platform::testing
