/*
 * Gives a process started without XDG_RUNTIME_DIR the folder Qt would otherwise take itself.
 * defaultPath() builds the name from the effective user, and prepare() makes or checks that folder
 * and puts it in the environment only once every check has passed.
 */
#include "platform/core/runtimefolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr const char* kVariable = "XDG_RUNTIME_DIR";
}

QString RuntimeFolder::defaultPath() {
  const passwd* user = ::getpwuid(::geteuid());
  const QString name = user && user->pw_name ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid());
  return QDir::tempPath() + QStringLiteral("/runtime-") + name;
}

QString RuntimeFolder::prepare() {
  if (!qEnvironmentVariableIsEmpty(kVariable)) return {};
  const QString path = defaultPath();
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // Not followed through a link: the folder must be this account's own.
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
  // A folder made under a umask, or found with other bits, is set to exactly 0700; a failed chmod
  // leaves the variable unset for Qt to report.
  if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) return {};
  qputenv(kVariable, native);
  return path;
}

}  // namespace platform
