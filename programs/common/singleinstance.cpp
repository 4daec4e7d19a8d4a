/*
 * Keeps one holder per lock file through QLockFile, taken without waiting. The program constructor
 * derives the file from program name and user id; atPath() uses a given path. When acquire()
 * fails, error() and whyNoLockFile() tell a lock held elsewhere from a folder where no file can be
 * written.
 */
#include "programs/common/singleinstance.h"

#include "platform/core/wholefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace common {

// The file is "<programName>-<uid>.lock", e.g. "setup-1000.lock" in the temporary folder, so each
// user has a separate lock.
SingleInstance::SingleInstance(const QString& programName, const QString& folder)
    : m_path(QDir(folder.isEmpty() ? QDir::tempPath() : folder)
                 .filePath(QStringLiteral("%1-%2.lock").arg(programName).arg(::getuid()))),
      m_lock(std::make_unique<QLockFile>(m_path)) {
  // A copy that is running never holds its lock long enough to count as stale.
  m_lock->setStaleLockTime(0);
}

// The AtPath tag is private, so only atPath() can call this constructor; that is why atPath() uses
// new rather than make_unique.
SingleInstance::SingleInstance(AtPath, const QString& lockPath)
    : m_path(lockPath), m_lock(std::make_unique<QLockFile>(m_path)) {
  m_lock->setStaleLockTime(0);
}

std::unique_ptr<SingleInstance> SingleInstance::atPath(const QString& lockPath) {
  return std::unique_ptr<SingleInstance>(new SingleInstance(AtPath{}, lockPath));
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::whyNoLockFile() const {
  // The process id in the name keeps two processes probing at once apart, and O_EXCL never reuses
  // an existing file.
  const QByteArray probe = QFile::encodeName(m_path + QStringLiteral(".%1.probe").arg(::getpid()));
  const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int failure = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // What a lock file holds: the process number, the program's name and the host's.
    const QByteArray content(256, 'x');
    const ssize_t written = ::write(fd, content.constData(), static_cast<size_t>(content.size()));
    // A short write without an error is reported as a full disk.
    if (written != content.size()) failure = written < 0 ? errno : ENOSPC;
    // An error reported only by close also counts, unless an earlier failure is already recorded.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    ::unlink(probe.constData());
  }
  return failure == 0 ? QString() : platform::WholeFile::reason(failure);
}

bool SingleInstance::acquire() {
  // Once held, the lock is not tried again; tryLock(0) returns at once instead of waiting for
  // another holder.
  if (!m_held) m_held = m_lock->tryLock(0);
  return m_held;
}

}  // namespace common
