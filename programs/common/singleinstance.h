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
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this is the one copy running (also when it already held the lock).
  bool acquire();
  bool held() const { return m_held; }
  const QString& path() const { return m_path; }

 private:
  QString m_path;
  std::unique_ptr<QLockFile> m_lock;
  bool m_held = false;
};

}  // namespace common
