/*
 * Sets up the backup tests' environment. The constructor copies the demo errors database beside
 * the main one and points the settings store's paths at the fixture's files and temporary folder.
 * It sets the compaction pause to 0 and sends application event log entries into eventLog until
 * the destructor clears the sink. The path helpers derive each file from db or folder, and
 * previousCleanUp leaves a clean-up record as though a run came before.
 */
#include "programs/backup/tests/backupfixture.h"

#include "programs/backup/databasecleanup.h"

#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

namespace safekeep::testing {

using platform::SettingsStore;

BackupFixture::BackupFixture() {
  // The copy at errorsPath, beside the main database, is what the settings store names below; db's
  // own errors file is left as it is.
  QFile::copy(db.errorsPath(), errorsPath());
  SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), errorsPath());
  SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_LANGDB"), languagesPath());
  SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_LISLOG"), lisLogPath());
  SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"), backupFolder());
  setSetting("LDB_EXISTS_PAUSE", QStringLiteral("0"));
  // The sink captures this, so the destructor resets it to empty before the fixture goes.
  platform::ApplicationEventLog::setSink(
      [this](platform::ApplicationEventLog::Type type, const QString& text) { eventLog.emplace_back(type, text); });
}

BackupFixture::~BackupFixture() { platform::ApplicationEventLog::setSink({}); }

QString BackupFixture::errorsPath() const { return QDir(QFileInfo(db.mainPath()).absolutePath()).filePath("mainErrors.db"); }
QString BackupFixture::lisLogPath() const { return folder.filePath(QStringLiteral("lis.log")); }
QString BackupFixture::backupFolder() const { return folder.filePath(QStringLiteral("backups")); }

QStringList BackupFixture::backupFiles() const {
  // Hidden is included so dot-named files are listed too; sorting makes comparisons by name order.
  QStringList files = QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden);
  files.sort();
  return files;
}

QStringList BackupFixture::backupCopies() const {
  QStringList copies;
  for (const QString& file : backupFiles())
    if (file.endsWith(QStringLiteral(".bak"))) copies << file;
  return copies;
}

void BackupFixture::setSetting(const char* key, const QString& value) {
  SettingsStore::setValue(QStringLiteral("Safekeep"), QString::fromLatin1(key), value);
}

void BackupFixture::previousCleanUp() const {
  const auto main = platform::db::Connection::open(mainPath());
  // The folder's first run: the record of any run before it goes.
  QFile::remove(DatabaseCleanup(*main, errorsPath(), {}).recordPath());
  // Kept longer than anything stored is old; the main database's rows are left as they are.
  constexpr int16_t kForEver = 32767;
  DatabaseCleanup cleanup(*main, errorsPath(), {kForEver, kForEver, kForEver, kForEver});
  cleanup.CleanUpErrorLogDB();
  // The run is recorded after the clean-up, in place of the record removed above.
  cleanup.recordRun();
}

QString BackupFixture::setting(const char* key) {
  // An unset key answers "<absent>", which tells it apart from a key set to an empty value.
  return SettingsStore::value(QStringLiteral("Safekeep"), QString::fromLatin1(key), QStringLiteral("<absent>"));
}

}  // namespace safekeep::testing
