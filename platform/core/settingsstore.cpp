#include "platform/core/settingsstore.h"

#include "platform/core/error.h"
#include "platform/core/fileaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace platform {

namespace {

Error storeError(const QString& path, const char* what, const QString& reason) {
  return Error(SettingsStore::FileAccessError, QStringLiteral("SettingsStore"),
               QStringLiteral("the settings file %1 cannot be %2: %3").arg(path, QString::fromLatin1(what), reason));
}

// Why a file that is there (or a name that cannot even be looked at) cannot be read; empty when it can,
// or when there is no file yet.
QString readProblem(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return QStringLiteral("it is a folder");
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

// Why the store could not save the file.
QString writeProblem(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return QStringLiteral("its folder %1 cannot be made").arg(folder);
  const bool existed = QFileInfo::exists(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return file.errorString();
  file.close();
  if (!existed) file.remove();
  QTemporaryFile beside(QDir(folder).filePath(QStringLiteral("XXXXXX.probe")));
  if (!beside.open()) return QStringLiteral("no file can be made in its folder %1: %2").arg(folder, beside.errorString());
  return QStringLiteral("the file system refused the write (full or read-only)");
}

std::unique_ptr<QSettings> openStore() {
  const QString path = SettingsStore::filePath();
  const QString problem = readProblem(path);
  if (!problem.isEmpty()) throw storeError(path, "read", problem);
  auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
  if (store->status() == QSettings::FormatError) throw storeError(path, "read", QStringLiteral("it is no settings file"));
  if (store->status() != QSettings::NoError) throw storeError(path, "read", QStringLiteral("access denied"));
  return store;
}

void save(QSettings& store) {
  store.sync();
  if (store.status() != QSettings::NoError) throw storeError(store.fileName(), "written", writeProblem(store.fileName()));
}

// The stored spelling of a name that matches without regard to case, or the name itself.
QString storedName(const QStringList& names, const QString& wanted) {
  for (const QString& name : names)
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  return wanted;
}

QString storedKeyPath(QSettings& store, const QString& section, const QString& key) {
  const QString group = storedName(store.childGroups(), section);
  store.beginGroup(group);
  const QString storedKey = storedName(store.childKeys(), key);
  store.endGroup();
  return group + QLatin1Char('/') + storedKey;
}

}  // namespace

QString SettingsStore::filePath() {
  const QString redirected = qEnvironmentVariable(kLocationVariable);
  if (!redirected.isEmpty()) return redirected;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(folder).filePath(QStringLiteral("VARENLUX1000/VARENLUX1000.ini"));
}

std::optional<QString> SettingsStore::value(const QString& section, const QString& key) {
  auto store = openStore();
  const QString path = storedKeyPath(*store, section, key);
  if (!store->contains(path)) return std::nullopt;
  return store->value(path).toString();
}

QString SettingsStore::value(const QString& section, const QString& key, const QString& defaultValue) {
  return value(section, key).value_or(defaultValue);
}

void SettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
  const QString path = filePath();
  const bool existed = QFileInfo::exists(path);
  auto store = openStore();
  store->setValue(storedKeyPath(*store, section, key), value);
  save(*store);
  // The store keeps the paths of the lab's data: it follows the same access rule.
  FileAccess::narrow(path, existed ? FileAccess::Found::ThereBefore : FileAccess::Found::JustMade);
}

void SettingsStore::remove(const QString& section, const QString& key) {
  auto store = openStore();
  store->remove(storedKeyPath(*store, section, key));
  save(*store);
}

}  // namespace platform
