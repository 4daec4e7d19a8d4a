#include "programs/common/singleinstance.h"

#include <QDir>

#include <unistd.h>

namespace common {

SingleInstance::SingleInstance(const QString& programName, const QString& folder)
    : m_path(QDir(folder.isEmpty() ? QDir::tempPath() : folder)
                 .filePath(QStringLiteral("%1-%2.lock").arg(programName).arg(::getuid()))),
      m_lock(std::make_unique<QLockFile>(m_path)) {
  // A copy that is running never holds its lock long enough to count as stale.
  m_lock->setStaleLockTime(0);
}

SingleInstance::SingleInstance(AtPath, const QString& lockPath)
    : m_path(lockPath), m_lock(std::make_unique<QLockFile>(m_path)) {
  m_lock->setStaleLockTime(0);
}

std::unique_ptr<SingleInstance> SingleInstance::atPath(const QString& lockPath) {
  return std::unique_ptr<SingleInstance>(new SingleInstance(AtPath{}, lockPath));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
  if (!m_held) m_held = m_lock->tryLock(0);
  return m_held;
}

}  // namespace common
