#pragma once
// The data folder a settings store belongs to, and the one rule every program and the host keep before
// they touch anything: a store lies in a data folder (the folder the host prepared: the store, the three
// databases, the lock file VARENLUX1000.lock) and names that folder's files, or it is a store elsewhere
// that names them. A folder moved or copied elsewhere (mv, cp -a) finds its own store still naming the
// databases of its earlier place: every place the store names inside that earlier folder is pointed at
// the same place in this one. A store outside the folder is never rewritten to point there. A store
// named by VARENLUX1000_SETTINGS must be there: a mistyped name is refused, never made.
#include <QString>
#include <QStringList>

namespace platform {

class StoreFolder {
 public:
  // The file names of a data folder.
  static constexpr const char* kStoreName = "VARENLUX1000.ini";
  static constexpr const char* kMainDatabaseName = "VARENLUX1000.db";
  static constexpr const char* kErrorsDatabaseName = "VARENLUX1000Errors.db";
  static constexpr const char* kLanguagesDatabaseName = "VARENLUX1000Languages.db";
  static constexpr const char* kLockName = "VARENLUX1000.lock";
  // The keys of [PATHS] that name places, the databases last (PATH_TO_MAINDB says where the folder was).
  static const QStringList& placeKeys();

  // Raises SettingsStore::FileAccessError with the file and the reason when VARENLUX1000_SETTINGS names
  // a store that is not there, unless it is `mayMake` (the host's own store of a new data folder).
  static void requireNamedStore(const QString& mayMake = QString());

  // The data folder the store in use lies in: its own folder when that holds a data folder's lock file;
  // empty for a store elsewhere (the personal store, or one a lab keeps apart).
  static QString folderOfStore();

  // The folder whose databases the store in use names (the folder of PATHS/PATH_TO_MAINDB), clean and
  // absolute; empty when it names none.
  static QString namedFolder();

  // Raises SettingsStore::FileAccessError naming both folders when the store in use lies outside
  // `folder` and names the databases of another folder: nothing is written.
  static void refuseOtherFolder(const QString& folder, const QString& foldersOwnStore);

  // For a store that lies in `folder` and names the databases of another folder: points every place of
  // placeKeys() inside that other folder at the same place in `folder` (a place the lab named elsewhere
  // is kept) and answers the line that says so; nothing for a store elsewhere or one that names
  // `folder` already. Raises SettingsStore::FileAccessError naming both folders when the store cannot
  // be written.
  static QStringList followMovedFolder(const QString& folder);

  // What every program does first: requireNamedStore(), then followMovedFolder() for the data folder the
  // store lies in, if any. Answers the lines that say what was changed.
  static QStringList check();

  // Whether `path` lies in `folder` or in a folder below it (both by name or, where they are there,
  // through links).
  static bool liesIn(const QString& path, const QString& folder);
  static bool sameFolder(const QString& a, const QString& b);
};

}  // namespace platform
