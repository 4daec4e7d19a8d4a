#include "platform/core/settingsstore.h"

#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
  struct statvfs room {};
  if (::statvfs(QFile::encodeName(folder).constData(), &room) == 0 && room.f_bavail == 0) return WholeFile::reason(ENOSPC);
  return QStringLiteral("the file system refused the write (full or read-only)");
}

// QSettings reads its file at the first question asked of it, and only then knows whether the file is a
// settings file at all: asked here, so that a file that is none is said as such, never later as a write the
// file system refused.
void requireReadable(QSettings& store, const QString& path) {
  (void)store.childGroups();
  if (store.status() == QSettings::FormatError) throw storeError(path, "read", QStringLiteral("it is no settings file"));
  if (store.status() != QSettings::NoError) throw storeError(path, "read", QStringLiteral("access denied"));
}

std::unique_ptr<QSettings> openStore() {
  const QString path = SettingsStore::filePath();
  const QString problem = readProblem(path);
  if (!problem.isEmpty()) throw storeError(path, "read", problem);
  auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
  requireReadable(*store, path);
  return store;
}

// Everything a store holds, key by key.
QVariantMap contentOf(QSettings& store) {
  QVariantMap content;
  for (const QString& key : store.allKeys()) content.insert(key, store.value(key));
  return content;
}

// How long a change waits for another writer of the store to finish: a minute, or what
// VL_SETTINGS_LOCK_WAIT_MS says (milliseconds, for tests).
int lockWaitMs() {
  bool ok = false;
  const int wait = qEnvironmentVariableIntValue("VL_SETTINGS_LOCK_WAIT_MS", &ok);
  return ok && wait >= 0 ? wait : 60000;
}

// Makes a change to the store whole or not at all. QSettings writes through QSaveFile, whose commit()
// can answer true after the disk filled and put an empty or cut file in place of every setting. So
// the change is made on a copy beside the file (itself written whole), the copy is read back under a
// name of its own (QSettings would answer from its cache for the same name) and must hold what the
// change meant, and only then do its bytes replace the file, through WholeFile. The file's own lock
// keeps other writers of the store out meanwhile.
void change(const std::function<void(QSettings&)>& edit) {
  const QString path = SettingsStore::filePath();
  const QString problem = readProblem(path);
  if (!problem.isEmpty()) throw storeError(path, "read", problem);
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) throw storeError(path, "written", QStringLiteral("its folder %1 cannot be made").arg(folder));
  // One lock for the file whatever name reaches it: two links to one file are one store.
  int linkError = 0;
  const QString lockPath = WholeFile::endOfLinks(path, linkError) + QStringLiteral(".lock");
  if (linkError != 0) throw storeError(path, "written", WholeFile::reason(linkError));
  QLockFile lock(lockPath);
  const int waitMs = lockWaitMs();
  if (!lock.tryLock(waitMs)) {
    if (lock.error() != QLockFile::LockFailedError) throw storeError(path, "written", writeProblem(path));
    throw storeError(path, "written",
                     QStringLiteral("another program is changing it (its lock %1 was held for over %2 s)")
                         .arg(lockPath)
                         .arg(waitMs / 1000.0));
  }

  QByteArray before;
  if (QFileInfo::exists(path)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw storeError(path, "read", file.errorString());
    before = file.readAll();
  }
  // New names each time: QSettings keeps what it read of a name, and might answer from that.
  static std::atomic<quint64> changes{0};
  const quint64 number = ++changes;
  const auto sideName = [&](const char* what) {
    return QDir(folder).filePath(
        QStringLiteral(".%1.%2-%3-%4").arg(QFileInfo(path).fileName(), QLatin1String(what)).arg(::getpid()).arg(number));
  };
  const QString copy = sideName("editing");
  const QString check = sideName("checking");
  const auto cleanUp = qScopeGuard([&] {
    for (const QString& side : {copy, check, copy + QStringLiteral(".lock")}) QFile::remove(side);
  });
  if (const auto failure = WholeFile::write(copy, before)) throw storeError(path, "written", failure->reason);
  QVariantMap meant;
  {
    QSettings store(copy, QSettings::IniFormat);
    requireReadable(store, path);
    edit(store);
    store.sync();
    if (store.status() != QSettings::NoError) throw storeError(path, "written", writeProblem(path));
    meant = contentOf(store);
  }
  QFile::remove(check);
  if (!QFile::link(copy, check) && !QFile::copy(copy, check)) throw storeError(path, "written", writeProblem(path));
  QSettings written(check, QSettings::IniFormat);
  if (written.status() != QSettings::NoError || contentOf(written) != meant)
    throw storeError(path, "written", QStringLiteral("the disk is full (the change did not read back whole)"));
  QFile file(copy);
  if (!file.open(QIODevice::ReadOnly)) throw storeError(path, "written", file.errorString());
  if (const auto failure = WholeFile::write(path, file.readAll())) throw storeError(path, "written", failure->reason);
}

// The names change() gives its files beside the store `fileName`: ".NAME.editing-PID-N" and
// ".NAME.checking-PID-N" with what QSettings and WholeFile make beside those (".lock", ".XXXXXX"), and
// WholeFile's side of the store itself (".NAME.XXXXXX").
bool isChangeSide(const QString& name, const QString& fileName) {
  static const QString pattern = QStringLiteral("^\\.%1\\.(?:(?:editing|checking)-\\d+-\\d+(?:\\.lock|\\.[A-Za-z0-9]{6})?|[A-Za-z0-9]{6})$");
  return QRegularExpression(pattern.arg(QRegularExpression::escape(fileName))).match(name).hasMatch();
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
  return defaultFilePath();
}

QString SettingsStore::defaultFilePath() {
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

// The store keeps the paths of the lab's data: WholeFile gives it the same access rule.
void SettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
  change([&](QSettings& store) { store.setValue(storedKeyPath(store, section, key), value); });
}

void SettingsStore::remove(const QString& section, const QString& key) {
  change([&](QSettings& store) { store.remove(storedKeyPath(store, section, key)); });
}

void SettingsStore::removeLeftovers() {
  const QString path = filePath();
  int linkError = 0;
  const QString lockPath = WholeFile::endOfLinks(path, linkError) + QStringLiteral(".lock");
  if (linkError != 0) return;
  QLockFile lock(lockPath);
  if (!lock.tryLock(0)) return;
  const QFileInfo store(path);
  QDir folder = store.absoluteDir();
  for (const QString& name : folder.entryList({QStringLiteral(".") + store.fileName() + QStringLiteral(".*")},
                                              QDir::Files | QDir::Hidden | QDir::System))
    if (isChangeSide(name, store.fileName())) folder.remove(name);
}

}  // namespace platform
