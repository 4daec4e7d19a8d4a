// A data folder whose restore was cut short (the restore script's marker still in it) is refused by every
// start, naming the folder, the databases set aside and the commands that finish or undo the restore; a
// marker that cannot be read is refused too, naming the file and the reason.
#include "platform/core/restoremarker.h"

#include "platform/core/settingsstore.h"
#include "platform/core/storefolder.h"
#include "platform/core/testing/cutrestore.h"
#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform;
using platform::testing::caughtError;
using platform::testing::EnvironmentVariable;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

TEST(RestoreMarker, ACutRestoreIsRefusedNamingTheFolderWhatWasSetAsideAndBothCommands) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("lab's data"));
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(caughtError([&] { RestoreMarker::refuseIn(folder); }).number(), 0);
  const QString settings = folder + QStringLiteral("/VARENLUX1000.ini");
  const platform::testing::CutRestore cut = platform::testing::cutRestoreIn(folder, settings, dir.filePath(QStringLiteral("backups")));
  ASSERT_FALSE(cut.marker.isEmpty());
  const Error refused = caughtError([&] { RestoreMarker::refuseIn(folder + QStringLiteral("/")); });
  EXPECT_EQ(refused.number(), RestoreMarker::kCutShort);
  // The store's name quoted as a shell takes it back (it holds a space and a quote).
  const QString command = QStringLiteral("VARENLUX1000_SETTINGS='%1' scripts/restore-backup.sh")
                              .arg(QString(settings).replace(QStringLiteral("'"), QStringLiteral("'\\''")));
  EXPECT_EQ(refused.description(),
            QStringLiteral("a restore of the databases in %1 was cut short (its marker %2 is still there); the databases it "
                           "set aside are in %3. Finish it with: %4 --finish   or undo it with: %4 --undo (nothing was "
                           "opened or made there)")
                .arg(folder, cut.marker, cut.aside, command));
}

TEST(RestoreMarker, AMarkerThatCannotBeReadIsRefusedNamingTheFileAndTheReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString store = dir.filePath(QStringLiteral("store.ini"));
  const EnvironmentVariable named(SettingsStore::kLocationVariable, store.toUtf8());
  const struct {
    const char* name;
    QByteArray text;  // the marker's bytes; empty: made by `make`
    const char* reason;
  } cases[] = {
      {"no aside folder named", "run=20261214120000\nsettings=/lab/VARENLUX1000.ini\n", "it names no aside"},
      {"an aside that is no absolute path", "aside=before-restore-1\nsettings=/lab/VARENLUX1000.ini\n",
       "its aside before-restore-1 is no absolute path"},
      {"no settings named", "aside=/lab/before-restore-1\n", "it names no settings"},
      {"a folder", {}, "it is a folder"},
      {"a link to nothing", {}, "No such file or directory"},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = dir.filePath(QString::number(++made));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = folder + QStringLiteral("/restore-under-way");
    if (!c.text.isEmpty())
      ASSERT_TRUE(writeFile(marker, c.text));
    else if (QLatin1String(c.reason) == QLatin1String("it is a folder"))
      ASSERT_TRUE(QDir().mkpath(marker));
    else
      ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone"), marker));
    const Error refused = caughtError([&] { RestoreMarker::refuseIn(folder); });
    EXPECT_EQ(refused.number(), RestoreMarker::kCutShort);
    EXPECT_TRUE(refused.description().startsWith(
        QStringLiteral("a restore of the databases in %1 was cut short, and its marker %2 cannot be read (").arg(folder, marker)))
        << refused.description().toStdString();
    EXPECT_TRUE(refused.description().contains(QLatin1String(c.reason))) << refused.description().toStdString();
    // The commands name the store in use, the one the restore most likely used.
    EXPECT_TRUE(refused.description().contains(
        QStringLiteral("Finish it with: VARENLUX1000_SETTINGS=%1 scripts/restore-backup.sh --finish").arg(store)))
        << refused.description().toStdString();
  }
}

// Every data folder a start on a store would use: the folder the store lies in, the folder of the
// databases it names, and the host's own folder.
TEST(RestoreMarker, AStartRefusesTheStoresFolderTheFolderItNamesAndTheHostsFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString storesFolder = dir.filePath(QStringLiteral("store"));
  const QString namedFolder = dir.filePath(QStringLiteral("named"));
  const QString hostsFolder = dir.filePath(QStringLiteral("host"));
  for (const QString& folder : {storesFolder, namedFolder, hostsFolder}) ASSERT_TRUE(QDir().mkpath(folder));
  const QString store = storesFolder + QStringLiteral("/VARENLUX1000.ini");
  const EnvironmentVariable named(SettingsStore::kLocationVariable, store.toUtf8());
  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", namedFolder + QStringLiteral("/VARENLUX1000.db"));
  EXPECT_EQ(caughtError([&] { RestoreMarker::refuseForStore(hostsFolder); }).number(), 0);
  for (const QString& folder : {storesFolder, namedFolder, hostsFolder}) {
    SCOPED_TRACE(folder.toStdString());
    const platform::testing::CutRestore cut = platform::testing::cutRestoreIn(folder, store, dir.filePath(QStringLiteral("backups")));
    ASSERT_FALSE(cut.marker.isEmpty());
    const Error refused = caughtError([&] { RestoreMarker::refuseForStore(hostsFolder); });
    EXPECT_EQ(refused.number(), RestoreMarker::kCutShort);
    EXPECT_TRUE(refused.description().contains(QStringLiteral("a restore of the databases in %1 was cut short").arg(folder)))
        << refused.description().toStdString();
    ASSERT_TRUE(QFile::remove(cut.marker));
  }
  EXPECT_EQ(caughtError([&] { RestoreMarker::refuseForStore(); }).number(), 0);
}

}  // namespace
