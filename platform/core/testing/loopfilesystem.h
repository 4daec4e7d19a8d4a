#pragma once
// A small ext4 file system of its own for tests of a full disk, with blocks smaller than a memory page
// (1 KiB by default): an image file in a temporary folder, made by mkfs.ext4 and mounted through a loop
// device on a folder of its own. At the end, whatever the test's outcome, it is unmounted, its loop
// device is given back and the image removed. Making and mounting need root, mkfs.ext4 and a free loop
// device; without them `mounted()` is false and `reason()` says why.
//
// leaveRoom(bytes) fills the file system with a filler file that leaves that many bytes free (the
// filler's blocks are allocated, not written, so a fill is quick); free() removes it. setReadOnly(true)
// mounts it again read-only, and setReadOnly(false) writable.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::testing {

class LoopFileSystem {
 public:
  explicit LoopFileSystem(qint64 bytes, int blockSize = 1024) {
    if (!m_dir.isValid()) {
      m_reason = QStringLiteral("no temporary folder: ") + m_dir.errorString();
      return;
    }
    if (::geteuid() != 0) {
      m_reason = QStringLiteral("mounting a loop device needs root");
      return;
    }
    if (!QDir(m_dir.path()).mkdir(QStringLiteral("mount"))) {
      m_reason = QStringLiteral("cannot make the mount folder");
      return;
    }
    QFile image(imagePath());
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes)) {
      m_reason = QStringLiteral("cannot make the image: ") + image.errorString();
      return;
    }
    image.close();
    // No blocks reserved for root: the tests run as root and fill the file system to its last block.
    if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0"),
                                           QStringLiteral("-b"), QString::number(blockSize), imagePath()}))
      return;
    if (!run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop,nosuid,nodev"), imagePath(), path()})) return;
    m_mounted = true;
  }
  ~LoopFileSystem() {
    if (m_mounted) {
      // A process of the test that has not ended keeps it busy: then it is detached lazily.
      if (!run(QStringLiteral("umount"), {path()})) run(QStringLiteral("umount"), {QStringLiteral("-l"), path()});
    }
    // A loop device still on the image (a lazy unmount, a mount cut short) is given back.
    QProcess attached;
    attached.start(QStringLiteral("losetup"), {QStringLiteral("-j"), imagePath()});
    if (attached.waitForFinished(60000)) {
      for (const QString& line : QString::fromLocal8Bit(attached.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        run(QStringLiteral("losetup"), {QStringLiteral("-d"), line.section(QLatin1Char(':'), 0, 0)});
    }
  }
  LoopFileSystem(const LoopFileSystem&) = delete;
  LoopFileSystem& operator=(const LoopFileSystem&) = delete;

  bool mounted() const { return m_mounted; }
  const QString& reason() const { return m_reason; }
  QString path() const { return m_dir.filePath(QStringLiteral("mount")); }
  QString filePath(const QString& name) const { return QDir(path()).filePath(name); }

  // The bytes free for anyone now.
  qint64 freeBytes() const {
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(path()).constData(), &status) != 0) return -1;
    return qint64(status.f_bfree) * qint64(status.f_frsize);
  }

  // Fills the file system to its last block, then gives `bytes` back (rounded up to whole blocks).
  // The file system keeps a reserve of its own that no file gets, so what is free is measured by
  // filling, not by the free count.
  void leaveRoom(qint64 bytes) {
    free();
    const int fd = ::open(QFile::encodeName(filePath(kFiller)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    off_t size = 0;
    for (off_t step = std::max<qint64>(freeBytes(), 1024); step >= 512;) {
      if (::fallocate(fd, 0, size, step) == 0)
        size += step;
      else if (errno == ENOSPC)
        step /= 2;
      else
        break;
    }
    if (::ftruncate(fd, std::max<off_t>(0, size - off_t(bytes))) != 0) size = 0;
    ::fsync(fd);
    ::close(fd);
  }
  void free() { QFile::remove(filePath(kFiller)); }

  // Mounts it again read-only (as a file system with errors is), or writable again; answers whether the
  // mount did so.
  bool setReadOnly(bool readOnly) {
    return run(QStringLiteral("mount"), {QStringLiteral("-o"), readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"), path()});
  }

 private:
  QString imagePath() const { return m_dir.filePath(QStringLiteral("image")); }
  bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      m_reason = QStringLiteral("%1 %2 failed: %3 %4")
                     .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(),
                          QString::fromLocal8Bit(process.readAll()).trimmed());
      return false;
    }
    return true;
  }

  static inline const QString kFiller = QStringLiteral("filler");
  QTemporaryDir m_dir;
  bool m_mounted = false;
  QString m_reason;
};

}  // namespace platform::testing
