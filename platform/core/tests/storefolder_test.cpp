// The rule every program keeps before it touches anything: a data folder's own store that names the
// databases of the folder it was moved or copied from is pointed at its own folder (the earlier folder's
// store untouched); a store elsewhere is left as it is; a store that cannot be pointed at its folder is
// refused naming both folders; a store VARENLUX1000_SETTINGS names that is not there is refused, never made.
#include "platform/core/storefolder.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using platform::testing::EnvironmentVariable;

namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)");
}

// A data folder as the host leaves it: its store naming its files (the lab's backups elsewhere), its lock
// file; the databases' content does not matter here.
void makeDataFolder(const QString& folder, const QString& labsBackups) {
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* name : {StoreFolder::kLockName, StoreFolder::kMainDatabaseName}) {
    QFile file(QDir(folder).filePath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const EnvironmentVariable store(SettingsStore::kLocationVariable, QDir(folder).filePath(StoreFolder::kStoreName).toUtf8());
  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", QDir(folder).filePath(StoreFolder::kMainDatabaseName));
  SettingsStore::setValue("PATHS", "PATH_TO_ERRORSDB", QDir(folder).filePath(StoreFolder::kErrorsDatabaseName));
  SettingsStore::setValue("PATHS", "PATH_TO_LANGDB", QDir(folder).filePath(StoreFolder::kLanguagesDatabaseName));
  SettingsStore::setValue("PATHS", "PATH_TO_REPORTS", folder + "/layouts/");
  SettingsStore::setValue("PATHS", "PRINT_TO_FOLDER", folder + "/reports");
  SettingsStore::setValue("PATHS", "PATH_TO_LISLOG", folder + "/LIS.log");
  SettingsStore::setValue("PATHS", "PATH_TO_BACKUPS", labsBackups);
}

bool copyFolder(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
    if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) return false;
  return true;
}

class StoreFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    makeDataFolder(original, labs);
    ASSERT_TRUE(copyFolder(original, copy));
    originalStore = bytesOf(original + "/VARENLUX1000.ini");
  }
  QTemporaryDir dir;
  const QString original = dir.filePath("data");
  const QString copy = dir.filePath("copy of data");
  const QString labs = dir.filePath("lab's backups");
  QByteArray originalStore;
};

}  // namespace

TEST_F(StoreFolderTest, ACopiedFoldersStoreNamesTheCopyAndTheOriginalIsLeftAsItWas) {
  const EnvironmentVariable store(SettingsStore::kLocationVariable, (copy + "/VARENLUX1000.ini").toUtf8());
  ASSERT_EQ(StoreFolder::folderOfStore(), copy);
  const QStringList said = StoreFolder::check();
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  EXPECT_TRUE(said.front().startsWith(QStringLiteral("the data folder was moved or copied: the store named the databases of %1; "
                                                     "the places it named inside that folder now name the same places in %2: ")
                                          .arg(original, copy)))
      << said.front().toStdString();
  const struct {
    const char* key;
    QString value;
  } cases[] = {{"PATH_TO_MAINDB", copy + "/VARENLUX1000.db"},
               {"PATH_TO_ERRORSDB", copy + "/VARENLUX1000Errors.db"},
               {"PATH_TO_LANGDB", copy + "/VARENLUX1000Languages.db"},
               {"PATH_TO_REPORTS", copy + "/layouts/"},
               {"PRINT_TO_FOLDER", copy + "/reports"},
               {"PATH_TO_LISLOG", copy + "/LIS.log"},
               {"PATH_TO_BACKUPS", labs}};
  for (const auto& c : cases) EXPECT_EQ(SettingsStore::value("PATHS", c.key).value_or(""), c.value) << c.key;
  EXPECT_EQ(bytesOf(original + "/VARENLUX1000.ini"), originalStore);
  // Checked again, it names its own folder: nothing more is said or written.
  const QByteArray pointed = bytesOf(copy + "/VARENLUX1000.ini");
  EXPECT_TRUE(StoreFolder::check().isEmpty());
  EXPECT_EQ(bytesOf(copy + "/VARENLUX1000.ini"), pointed);
}

TEST_F(StoreFolderTest, AStoreOutsideADataFolderOrTheOriginalsOwnIsLeftAlone) {
  // A store kept apart (no lock file of a data folder beside it) names whatever folder the lab chose.
  const QString apart = dir.filePath("settings/VARENLUX1000.ini");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(apart).path()));
  ASSERT_TRUE(QFile::copy(original + "/VARENLUX1000.ini", apart));
  for (const QString& path : {apart, original + "/VARENLUX1000.ini"}) {
    SCOPED_TRACE(path.toStdString());
    const EnvironmentVariable store(SettingsStore::kLocationVariable, path.toUtf8());
    const QByteArray before = bytesOf(path);
    EXPECT_TRUE(StoreFolder::check().isEmpty());
    EXPECT_EQ(bytesOf(path), before);
  }
}

TEST_F(StoreFolderTest, AStoreThatCannotBePointedAtItsFolderIsRefusedNamingBothFolders) {
  const QString path = copy + "/VARENLUX1000.ini";
  const EnvironmentVariable store(SettingsStore::kLocationVariable, path.toUtf8());
  const EnvironmentVariable noWait("VL_SETTINGS_LOCK_WAIT_MS", "0");
  // Another program is changing the copy's store.
  QLockFile busy(path + ".lock");
  ASSERT_TRUE(busy.tryLock(0));
  const QByteArray before = bytesOf(path);
  const Error refused = platform::testing::caughtError([] { StoreFolder::check(); });
  EXPECT_EQ(refused.number(), SettingsStore::FileAccessError);
  EXPECT_TRUE(refused.description().startsWith(
      QStringLiteral("the settings store %1 lies in the data folder %2 and names the databases of the data folder %3 (the "
                     "folder was moved or copied): it could not be pointed at %2")
          .arg(path, copy, original)))
      << refused.description().toStdString();
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_EQ(bytesOf(original + "/VARENLUX1000.ini"), originalStore);
}

TEST_F(StoreFolderTest, ANamedStoreThatIsNotThereIsRefusedAndNotMadeUnlessItIsTheFoldersOwn) {
  const QString typo = dir.filePath("data/VARENLUX100.ini");
  const EnvironmentVariable store(SettingsStore::kLocationVariable, typo.toUtf8());
  const Error refused = platform::testing::caughtError([] { StoreFolder::check(); });
  EXPECT_EQ(refused.number(), SettingsStore::FileAccessError);
  EXPECT_TRUE(refused.description().startsWith(
      QStringLiteral("the settings file %1 cannot be read: it is not there (VARENLUX1000_SETTINGS names it").arg(typo)))
      << refused.description().toStdString();
  EXPECT_FALSE(QFileInfo::exists(typo));
  // The host's own store of a new data folder is made with the folder.
  StoreFolder::requireNamedStore(typo);
  // Nothing named: the personal store, which may be missing (every value its default).
  {
    const EnvironmentVariable unset(SettingsStore::kLocationVariable, QByteArray());
    StoreFolder::requireNamedStore();
  }
}
