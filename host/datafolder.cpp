#include "host/datafolder.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "schema/databasecreator.h"
#include "schema/schemaupgrade.h"

#include <QDate>

#include <QDir>

namespace host {

using platform::SettingsStore;

DataFolder::DataFolder(QString folder) : m_folder(QDir(folder).absolutePath()), m_lock(m_folder) {}

bool DataFolder::claim() { return m_lock.tryLock(); }

QString DataFolder::mainDatabasePath() const { return QDir(m_folder).filePath("VARENLUX1000.db"); }
QString DataFolder::errorsDatabasePath() const { return QDir(m_folder).filePath("VARENLUX1000Errors.db"); }
QString DataFolder::languagesDatabasePath() const { return QDir(m_folder).filePath("VARENLUX1000Languages.db"); }
QString DataFolder::settingsPath() const { return QDir(m_folder).filePath("VARENLUX1000.ini"); }
QString DataFolder::reportsPath() const { return QDir(m_folder).filePath("reports"); }
QString DataFolder::backupsPath() const { return QDir(m_folder).filePath("backups"); }

QStringList DataFolder::prepare() {
  QStringList done;
  if (qEnvironmentVariableIsEmpty(SettingsStore::kLocationVariable))
    qputenv(SettingsStore::kLocationVariable, settingsPath().toUtf8());
  // The folder's own store may name the group that reads the lab's data; a folder that was there is
  // brought to that rule.
  platform::FileAccess::useSettings();
  if (!platform::FileAccess::makeFolder(m_folder))
    throw platform::Error(platform::RuntimeError::InvalidProcedureCall, "DataFolder::prepare",
                          QStringLiteral("cannot create the data folder %1").arg(m_folder));
  // Everything below happens under the lock: two hosts never make the same files side by side.
  if (!claim())
    throw platform::Error(FolderInUse, "DataFolder::prepare",
                          QStringLiteral("the data folder %1 is in use by another host (lock file %2)")
                              .arg(m_folder, lockPath()));
  // The lock file may be older than the folder's group setting (the host takes it first): it follows
  // the same rule as everything else in the folder.
  platform::FileAccess::narrow(lockPath(), platform::FileAccess::Found::JustMade);
  done << QStringLiteral("settings store: %1").arg(SettingsStore::filePath());
  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", mainDatabasePath());
  SettingsStore::setValue("PATHS", "PATH_TO_ERRORSDB", errorsDatabasePath());
  SettingsStore::setValue("PATHS", "PATH_TO_LANGDB", languagesDatabasePath());
  done << QStringLiteral("PATHS pointed at %1").arg(m_folder);
  // The report layouts of this build, and printed reports as PDF files in the folder's reports folder,
  // unless the lab has set its own.
  if (!SettingsStore::value("PATHS", "PATH_TO_REPORTS"))
    SettingsStore::setValue("PATHS", "PATH_TO_REPORTS", QStringLiteral(VL_REPORT_LAYOUTS_DIR "/"));
  if (!SettingsStore::value("PATHS", "PRINT_TO_FOLDER"))
    SettingsStore::setValue("PATHS", "PRINT_TO_FOLDER", reportsPath());
  platform::FileAccess::makeFolder(SettingsStore::value("PATHS", "PRINT_TO_FOLDER").value_or(reportsPath()));
  done << QStringLiteral("printed reports go to %1")
              .arg(SettingsStore::value("PATHS", "PRINT_TO_FOLDER").value_or(reportsPath()));
  // The backup program's copies go beside the databases unless the lab has named a folder (another
  // drive, as it should): the backup program makes the folder on its first run.
  if (!SettingsStore::value("PATHS", "PATH_TO_BACKUPS"))
    SettingsStore::setValue("PATHS", "PATH_TO_BACKUPS", backupsPath());
  done << QStringLiteral("backups go to %1").arg(SettingsStore::value("PATHS", "PATH_TO_BACKUPS").value_or(backupsPath()));
  // The home screen cannot start without the system temperature limit; a lab's own value stays.
  if (!SettingsStore::value("Temperatures", "AMBIENT_SYSTEM_HIGH"))
    SettingsStore::setValue("Temperatures", "AMBIENT_SYSTEM_HIGH", QStringLiteral("35"));
  // A database already in the folder is the lab's data and stays as it is.
  schema::DatabaseCreator creator(schema::DatabaseCreator::Catalogue::Demo);
  creator.setDemoDay(platform::OleDate::toDate(platform::Clock::today()));
  const schema::DatabasePaths paths{mainDatabasePath(), errorsDatabasePath(), languagesDatabasePath()};
  done << creator.createMissing(paths);
  // A database made by an earlier build gets this build's schema steps, and its indexes, so its
  // look-ups keep their speed.
  done << schema::SchemaUpgrade::run(paths);
  done << schema::DatabaseCreator::addMissingIndexes(paths);
  done << schema::DatabaseCreator::addMissingTexts(paths);
  return done;
}

}  // namespace host
