#include "host/datafolder.h"
#include "host/restoreworknotice.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/oledate.h"
#include "platform/core/restoremarker.h"
#include "platform/core/settingsstore.h"
#include "platform/core/storefolder.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/printservicecut.h"
#include "schema/databasecreator.h"
#include "schema/schemaupgrade.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace host {

using platform::SettingsStore;

namespace {
// Each write of the store replaces its file safely, with its syncs: a value it holds already is not
// written again at every start.
void pointAt(const char* section, const char* key, const QString& value) {
  if (SettingsStore::value(QString::fromLatin1(section), QString::fromLatin1(key)) != value)
    SettingsStore::setValue(QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// How long a start waits in all for the printer service to name its default queue and say its state.
constexpr std::chrono::milliseconds kPrinterQuestion{1000};
}  // namespace

DataFolder::DataFolder(QString folder) : m_folder(QDir(folder).absolutePath()), m_lock(m_folder) {}

bool DataFolder::claim() { return m_lock.tryLock(); }

void DataFolder::takeStore() {
  if (qEnvironmentVariableIsEmpty(SettingsStore::kLocationVariable))
    qputenv(SettingsStore::kLocationVariable, settingsPath().toUtf8());
  // A store named for this start must be there, unless it is the folder's own (made with the folder).
  platform::StoreFolder::requireNamedStore(settingsPath());
  // Read here, so that a store that cannot be read is said with its name before anything is made.
  SettingsStore::value("PATHS", "PATH_TO_MAINDB", QString());
  // A folder whose restore was cut short is neither made, written nor opened: the refusal says how to
  // finish or undo that restore.
  platform::RestoreMarker::refuseForStore(m_folder);
  // The store may name the group that reads the lab's data: what is made from here (the folder, its lock
  // file) follows that rule, and a folder that was there is brought to it.
  platform::FileAccess::useSettings();
  platform::StoreFolder::refuseOtherFolder(m_folder, settingsPath());
}

QString DataFolder::mainDatabasePath() const { return QDir(m_folder).filePath(platform::StoreFolder::kMainDatabaseName); }
QString DataFolder::errorsDatabasePath() const { return QDir(m_folder).filePath(platform::StoreFolder::kErrorsDatabaseName); }
QString DataFolder::languagesDatabasePath() const {
  return QDir(m_folder).filePath(platform::StoreFolder::kLanguagesDatabaseName);
}
QString DataFolder::settingsPath() const { return QDir(m_folder).filePath(platform::StoreFolder::kStoreName); }
QString DataFolder::reportsPath() const { return QDir(m_folder).filePath("reports"); }
QString DataFolder::backupsPath() const { return QDir(m_folder).filePath("backups"); }
QString DataFolder::layoutsPath() const { return QDir(m_folder).filePath("layouts"); }
QString DataFolder::runsPath() const { return QDir(m_folder).filePath("runs"); }

QString DataFolder::buildLayoutsPath() { return QStringLiteral(VL_REPORT_LAYOUTS_DIR); }

QStringList DataFolder::prepareLayouts() {
  QStringList done;
  // Earlier builds pointed the store at the layouts of the build's source tree: a layout saved by the
  // lab changed the checkout, and every data folder shared one layout.
  const QString named = SettingsStore::value("PATHS", "PATH_TO_REPORTS", QString());
  const bool buildsOwn = !named.isEmpty() && QFileInfo(named).canonicalFilePath() ==
                                                 QFileInfo(buildLayoutsPath()).canonicalFilePath();
  const bool foldersOwn = !named.isEmpty() && QDir::cleanPath(QDir(named).absolutePath()) == QDir::cleanPath(layoutsPath());
  if (!named.isEmpty() && !buildsOwn && !foldersOwn) return {QStringLiteral("report layouts: %1 (the lab's)").arg(named)};
  if (!platform::FileAccess::makeFolder(layoutsPath()))
    throw platform::Error(platform::RuntimeError::InvalidProcedureCall, "DataFolder::prepareLayouts",
                          QStringLiteral("cannot create the layouts folder %1").arg(layoutsPath()));
  // A layout already in the folder is the lab's and stays as it is.
  int copied = 0;
  const QDir from(buildLayoutsPath());
  for (const QString& name : from.entryList({QStringLiteral("*.rpx")}, QDir::Files, QDir::Name)) {
    const QString target = QDir(layoutsPath()).filePath(name);
    if (QFileInfo::exists(target)) continue;
    if (!QFile::copy(from.filePath(name), target))
      throw platform::Error(platform::RuntimeError::InvalidProcedureCall, "DataFolder::prepareLayouts",
                            QStringLiteral("cannot copy the report layout %1 to %2").arg(from.filePath(name), target));
    platform::FileAccess::narrow(target, platform::FileAccess::Found::JustMade);
    ++copied;
  }
  pointAt("PATHS", "PATH_TO_REPORTS", layoutsPath() + QLatin1Char('/'));
  if (buildsOwn) done << QStringLiteral("report layouts: PATH_TO_REPORTS named the build's own %1; it names the folder's "
                                        "copies now").arg(named);
  done << QStringLiteral("report layouts: %1 (%2 copied from %3, those already there kept)")
              .arg(layoutsPath())
              .arg(copied)
              .arg(buildLayoutsPath());
  return done;
}

QStringList DataFolder::narrowSettings() {
  const QString path = SettingsStore::filePath();
  struct stat before {};
  if (::stat(QFile::encodeName(path).constData(), &before) != 0 || (before.st_mode & 0022) == 0) return {};
  platform::FileAccess::narrow(path);
  struct stat after {};
  const bool narrowed = ::stat(QFile::encodeName(path).constData(), &after) == 0 && (after.st_mode & 0022) == 0;
  const QString from = platform::FileAccess::modeText(before.st_mode);
  return {narrowed ? QStringLiteral("settings store %1: others could write it (%2); it names the databases, so it is "
                                    "narrowed as they are (%3)")
                         .arg(path, from, platform::FileAccess::modeText(after.st_mode))
                   : QStringLiteral("settings store %1: others may write it (%2), and it names the databases: it could "
                                    "not be narrowed; give it to this account alone (chmod go-w)")
                         .arg(path, from)};
}

QStringList DataFolder::forgetTemporaryLisLine() {
  // A pseudo-terminal gets its number when it opens, and the number goes to the next terminal once it
  // closes: a line earlier demonstrations wrote here names whatever terminal holds that number now.
  const QString named = SettingsStore::value("Paths", "LIS_SERIAL_DEVICE", QString()).trimmed();
  if (!named.startsWith(QLatin1String("/dev/pts/"))) return {};
  SettingsStore::remove("Paths", "LIS_SERIAL_DEVICE");
  return {QStringLiteral("LIS line: Paths/LIS_SERIAL_DEVICE named the pseudo-terminal %1, a line of an earlier "
                         "demonstration that may now be another program's terminal: removed from %2 (a lab names "
                         "its LIS line there by a lasting name, such as /dev/ttyUSB0 or /dev/serial/by-id/...)")
              .arg(named, SettingsStore::filePath())};
}

QString DataFolder::printPlace() {
  // Where they go as the printer choice sees it: that folder, else the default CUPS queue, else the
  // folder "printouts" with the reason why no queue takes them. The printer service gets one short
  // wait in all for it: a start does not wait on a service that does not answer (each print asks again).
  const auto question = std::make_shared<reporting::PrintServiceCut>();
  question->cutAt(std::chrono::steady_clock::now() + kPrinterQuestion,
                  QStringLiteral("the printer service did not answer within %1 ms").arg(kPrinterQuestion.count()));
  const reporting::PrintServiceCut::Heeded heeded(question);
  QString whyNoPrinter;
  const std::optional<reporting::PrintDestination> printer = reporting::PrinterChoice::current(whyNoPrinter);
  // A queue is named with its state: one that refuses jobs now leaves every report owed; no printer at
  // all is said with the folder and the reason.
  QString where = printer ? reporting::PrinterChoice::describe(*printer) : QStringLiteral("no printer: %1").arg(whyNoPrinter);
  if (printer && printer->kind == reporting::PrintDestination::Kind::Queue) {
    const std::optional<QString> refusal = reporting::PrintQueue::refusal(printer->name);
    where += refusal ? QStringLiteral(", which cannot take a report now (%1): every report stays owed until it can").arg(*refusal)
                     : QStringLiteral(", which accepts jobs");
  } else if (printer && printer->why.isEmpty()) {
    where += QStringLiteral(" (PATHS/PRINT_TO_FOLDER; set it empty, the key kept, for the default printer queue)");
  }
  const bool folderChosen = printer && printer->kind == reporting::PrintDestination::Kind::Folder && printer->why.isEmpty();
  if (const std::optional<QString> silent = question->why(); silent && question->heeded() && !folderChosen)
    where = QStringLiteral("the default printer queue as each print finds it (at start %1)").arg(*silent);
  return where;
}

QStringList DataFolder::prepare() {
  QStringList done;
  takeStore();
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
  // What an earlier start killed part way through a change of the store left beside it.
  SettingsStore::removeLeftovers();
  done << QStringLiteral("settings store: %1").arg(SettingsStore::filePath());
  done << narrowSettings();
  done << platform::StoreFolder::followMovedFolder(m_folder);
  pointAt("PATHS", "PATH_TO_MAINDB", mainDatabasePath());
  pointAt("PATHS", "PATH_TO_ERRORSDB", errorsDatabasePath());
  pointAt("PATHS", "PATH_TO_LANGDB", languagesDatabasePath());
  done << QStringLiteral("PATHS pointed at %1").arg(m_folder);
  done << prepareLayouts();
  done << forgetTemporaryLisLine();
  // Printed reports as PDF files in the folder's reports folder, unless the lab has set its own.
  if (!SettingsStore::value("PATHS", "PRINT_TO_FOLDER"))
    SettingsStore::setValue("PATHS", "PRINT_TO_FOLDER", reportsPath());
  // A print folder the lab named keeps its access (one shared with others stays shared); the data
  // folder's own reports folder is brought to the rule like the rest of the folder. An empty setting
  // names no folder: the reports go to the default queue.
  const QString printFolder = SettingsStore::value("PATHS", "PRINT_TO_FOLDER").value_or(QString());
  if (!printFolder.isEmpty()) {
    const bool foldersOwnReports = QDir::cleanPath(QDir(printFolder).absolutePath()) == QDir::cleanPath(reportsPath());
    platform::FileAccess::makeFolder(printFolder, foldersOwnReports ? platform::FileAccess::WhenThere::Narrow
                                                                    : platform::FileAccess::WhenThere::Keep);
  }
  done << QStringLiteral("printed reports go to %1").arg(printPlace());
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
  // A restore since the last start took the work done after its backup away: where its list is.
  done << RestoreWorkNotice::announce(m_folder, errorsDatabasePath());
  return done;
}

}  // namespace host
