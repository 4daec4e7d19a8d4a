/*
 * Keeps a settings store and the data folder it belongs to in step before any program touches the
 * data. check() first refuses a named store that is not there. When the store lies in a folder
 * holding the lock file, check() then compares that folder with the folder of PATH_TO_MAINDB and
 * rewrites the [PATHS] places inside the earlier folder to the same places in this one. Folders
 * match by clean absolute name first, then by resolved links, so a folder reached through a link
 * counts as the same one.
 */
#include "platform/core/storefolder.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace platform {

namespace {

// `path` inside `folder` (both absolute and clean), as the part below it ("" for the folder itself);
// nothing when it lies elsewhere.
std::optional<QString> below(const QString& path, const QString& folder) {
  if (path == folder) return QString();
  // The root is refused, and the prefix must end at a slash, so /data/lab2 is not below /data/lab;
  // /data/lab/db/x.db below /data/lab gives "db/x.db".
  if (folder == QLatin1String("/") || !path.startsWith(folder + QLatin1Char('/'))) return std::nullopt;
  return path.mid(folder.size() + 1);
}

QString clean(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

QString variable() { return QString::fromLatin1(SettingsStore::kLocationVariable); }

}  // namespace

const QStringList& StoreFolder::placeKeys() {
  static const QStringList keys{QStringLiteral("PATH_TO_REPORTS"), QStringLiteral("PRINT_TO_FOLDER"),
                                QStringLiteral("PATH_TO_BACKUPS"), QStringLiteral("PATH_TO_LISLOG"),
                                QStringLiteral("PATH_TO_ERRORSDB"), QStringLiteral("PATH_TO_LANGDB"),
                                QStringLiteral("PATH_TO_MAINDB")};
  return keys;
}

bool StoreFolder::sameFolder(const QString& a, const QString& b) {
  // canonicalFilePath() is empty for a path that is not there, so a missing folder can match only
  // by its clean name.
  if (clean(a) == clean(b)) return true;
  const QString realA = QFileInfo(a).canonicalFilePath();
  return !realA.isEmpty() && realA == QFileInfo(b).canonicalFilePath();
}

bool StoreFolder::liesIn(const QString& path, const QString& folder) {
  // Starts at the folder holding `path`, not at `path` itself, and climbs one parent at a time:
  // for /a/b/s.ini it tries /a/b, /a and / before answering false.
  for (QString parent = QDir::cleanPath(QFileInfo(path).absolutePath());; parent = QFileInfo(parent).path()) {
    if (sameFolder(parent, folder)) return true;
    if (QFileInfo(parent).isRoot()) return false;
  }
}

void StoreFolder::requireNamedStore(const QString& mayMake) {
  const QString named = qEnvironmentVariable(SettingsStore::kLocationVariable);
  if (named.isEmpty() || QFileInfo::exists(named)) return;
  // The host's store for a new data folder may be missing because it is about to be made; any
  // other missing name is refused.
  if (!mayMake.isEmpty() && clean(named) == clean(mayMake)) return;
  throw Error(SettingsStore::FileAccessError, QStringLiteral("StoreFolder"),
              QStringLiteral("the settings file %1 cannot be read: it is not there (%2 names it; a store it names is never "
                             "made, so that a mistyped name cannot start a store of its own; after scripts/run-main.sh "
                             "the data folder's store is data/%3)")
                  .arg(named, variable(), QString::fromLatin1(kStoreName)));
}

QString StoreFolder::folderOfStore() {
  const QFileInfo store(SettingsStore::filePath());
  const QString folder = store.absolutePath();
  return QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(kLockName))) ? QDir::cleanPath(folder) : QString();
}

QString StoreFolder::namedFolder() {
  const QString named = SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB"), QString()).trimmed();
  return named.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(named).absolutePath());
}

void StoreFolder::refuseOtherFolder(const QString& folder, const QString& foldersOwnStore) {
  const QString store = SettingsStore::filePath();
  const QString theirs = namedFolder();
  // Returns quietly for a store that names no databases, for one lying inside `folder`
  // (followMovedFolder() deals with those), and for one that already names `folder`.
  if (theirs.isEmpty() || liesIn(store, folder) || sameFolder(theirs, folder)) return;
  const QString named = SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB"), QString()).trimmed();
  throw Error(SettingsStore::FileAccessError, QStringLiteral("StoreFolder"),
              QStringLiteral("the settings store %1, named by %2, is the store of the data folder %3 (its PATHS/PATH_TO_MAINDB "
                             "names %4): it is not pointed at the data folder %5, and nothing was made. Unset %2 to use the "
                             "folder's own store (%6), or set %2 to that store")
                  .arg(store, variable(), theirs, named, clean(folder), foldersOwnStore));
}

QStringList StoreFolder::followMovedFolder(const QString& folder) {
  const QString store = SettingsStore::filePath();
  const QString earlier = namedFolder();
  // Only the folder's own store moved with it; the same folder reached by another name (a link) has not moved.
  if (earlier.isEmpty() || !liesIn(store, folder)) return {};
  const QString here = clean(folder);
  if (sameFolder(earlier, here)) return {};
  QStringList moved;
  try {
    // PATH_TO_MAINDB comes last, so when a write fails part way the store still names the earlier
    // folder, and the next check() moves the rest.
    for (const QString& key : placeKeys()) {
      const QString value = SettingsStore::value(QStringLiteral("PATHS"), key, QString()).trimmed();
      if (value.isEmpty()) continue;
      // Values outside the earlier folder are skipped, so places the lab put elsewhere keep their
      // names.
      const std::optional<QString> part = below(clean(value), earlier);
      if (!part) continue;
      // A folder named with its closing slash (the layouts) keeps it.
      QString now = part->isEmpty() ? here : QDir(here).filePath(*part);
      if (value.endsWith(QLatin1Char('/'))) now += QLatin1Char('/');
      SettingsStore::setValue(QStringLiteral("PATHS"), key, now);
      moved << QStringLiteral("%1 %2 -> %3").arg(key, value, now);
    }
  } catch (const Error& e) {
    // Keys written before the failure stay written; the error is raised again so that it names
    // both folders.
    throw Error(SettingsStore::FileAccessError, QStringLiteral("StoreFolder"),
                QStringLiteral("the settings store %1 lies in the data folder %2 and names the databases of the data folder "
                               "%3 (the folder was moved or copied): it could not be pointed at %2, and nothing of either "
                               "folder was used (%4)")
                    .arg(store, here, earlier, e.description()));
  }
  return {QStringLiteral("the data folder was moved or copied: the store named the databases of %1; the places it named "
                         "inside that folder now name the same places in %2: %3")
              .arg(earlier, here, moved.join(QStringLiteral(", ")))};
}

QStringList StoreFolder::check() {
  requireNamedStore();
  // No lock file beside the store means a store kept apart, which is never rewritten.
  const QString folder = folderOfStore();
  return folder.isEmpty() ? QStringList() : followMovedFolder(folder);
}

}  // namespace platform
