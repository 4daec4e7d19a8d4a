#pragma once
// One copy of a program per user at a time: a lock file named after the program and the user, in the
// folder for temporary files (TMPDIR) unless another is given. The lock is held while the object
// lives; a lock left by a copy that died is taken over.
#include <QLockFile>
#include <QString>
#include <memory>

namespace common {

class SingleInstance {
 public:
  explicit SingleInstance(const QString& programName, const QString& folder = {});
  // One holder of a thing other than a program (a file that one editor at a time may have open),
  // whoever starts it: the lock file is `lockPath` itself.
  static std::unique_ptr<SingleInstance> atPath(const QString& lockPath);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this is the one copy running (also when it already held the lock).
  bool acquire();
  bool held() const { return m_held; }
  // Why acquire() failed: another holder (LockFailedError), or a lock file that cannot be made.
  QLockFile::LockError error() const { return m_lock->error(); }
  // Why a lock file cannot be made where path() lies, found by making and writing a file of its size
  // beside it (and removing it): "the disk is full" when the file system has no room, else the system's
  // reason in words; empty when that file could be made after all.
  QString whyNoLockFile() const;
  const QString& path() const { return m_path; }

 private:
  struct AtPath {};
  SingleInstance(AtPath, const QString& lockPath);
  QString m_path;
  std::unique_ptr<QLockFile> m_lock;
  bool m_held = false;
};

}  // namespace common
