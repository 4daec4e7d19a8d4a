#include "host/datafolderlock.h"

#include "platform/core/error.h"

#include <QDir>
#include <utility>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

platform::Error lockError(const QString& what, const QString& path, int error) {
  return platform::Error(platform::RuntimeError::InvalidProcedureCall, QStringLiteral("DataFolderLock"),
                         QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

DataFolderLock::DataFolderLock(const QString& folder)
    : m_folder(QDir(folder).absolutePath()), m_path(QDir(m_folder).filePath(QString::fromLatin1(kFileName))) {}

DataFolderLock::~DataFolderLock() {
  // A handed-down descriptor shares its lock with the script that holds it still: closing our copy
  // leaves the lock with the script; an own descriptor closed lets the lock go.
  if (m_fd >= 0) ::close(m_fd);
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_folder = std::move(other.m_folder);
    m_path = std::move(other.m_path);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

int DataFolderLock::handedDown() const {
  bool ok = false;
  const int fd = qEnvironmentVariable(kHandedDownVariable).toInt(&ok);
  if (!ok || fd < 0) return -1;
  struct stat given {};
  struct stat file {};
  if (::fstat(fd, &given) != 0 || ::stat(QFile::encodeName(m_path).constData(), &file) != 0) return -1;
  if (given.st_dev != file.st_dev || given.st_ino != file.st_ino) return -1;
  // A copy shares the lock of the original; the programs we start do not get it.
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

bool DataFolderLock::tryLock() {
  if (m_fd >= 0) return true;
  if (!QDir().mkpath(m_folder))
    throw lockError(QStringLiteral("cannot make the data folder"), m_folder, errno != 0 ? errno : EACCES);
  int fd = handedDown();
  if (fd < 0) fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw lockError(QStringLiteral("cannot open the lock file"), m_path, errno);
  // A descriptor handed down from a holder of the lock shares that hold: taking it again succeeds.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw lockError(QStringLiteral("cannot lock"), m_path, error);
  }
  m_fd = fd;
  return true;
}

}  // namespace host
