// A data folder whose restore was cut short (the restore script's marker still in it) is refused by every
// start, naming the folder, the databases set aside and the commands that finish or undo the restore; a
// marker that cannot be used is refused too, naming the file, the reason and what the lab can do by hand.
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

// A marker --finish and --undo refuse (one that cannot be read, is empty, cut or edited by hand) is
// refused naming the file and the reason, and says what the lab can check and do by hand instead of
// naming those commands.
TEST(RestoreMarker, AMarkerThatCannotBeUsedIsRefusedNamingTheFileTheReasonAndWhatToDo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString store = dir.filePath(QStringLiteral("store.ini"));
  const EnvironmentVariable named(SettingsStore::kLocationVariable, store.toUtf8());
  enum class Make { Text, Folder, LinkToNothing, AsideLink };
  const struct {
    const char* name;
    Make make;
    QByteArray text;
    const char* reason;
  } cases[] = {
      {"no aside folder named", Make::Text, "run=20261214120000\nsettings=/lab/VARENLUX1000.ini\n", "it names no aside"},
      {"an aside that is no absolute path", Make::Text, "aside=before-restore-1\nsettings=/lab/VARENLUX1000.ini\n",
       "its aside before-restore-1 is no absolute path"},
      {"no settings named", Make::Text, "aside=/lab/before-restore-1\n", "it names no settings"},
      {"empty", Make::Text, "", "it names no aside"},
      {"no backup run named", Make::Text, "aside=/lab/before-restore-1\nsettings=/lab/VARENLUX1000.ini\n",
       "it names no backup run (run=)"},
      {"a backup run cut", Make::Text, "aside=/lab/before-restore-1\nrun=2026121412\nsettings=/lab/VARENLUX1000.ini\n",
       "it names no backup run (run=2026121412)"},
      {"an aside edited to another folder", Make::Text,
       "aside=/lab/before-restore-1/../../V\nrun=20261214120000\nsettings=/lab/VARENLUX1000.ini\n",
       "its aside /lab/before-restore-1/../../V is no before-restore-<time> folder beside the databases"},
      {"an aside in the folder that is a link to another folder", Make::AsideLink,
       "aside=%1/before-restore-1\nrun=20261214120000\nsettings=/lab/VARENLUX1000.ini\n", "/before-restore-1 is a link (to "},
      {"an aside that is no folder beside the databases", Make::Text,
       "aside=%1/before-restore-1/x\nrun=20261214120000\nsettings=/lab/VARENLUX1000.ini\n",
       "/before-restore-1/x is no before-restore-<time> folder beside the databases"},
      {"a database of no data folder called absent", Make::Text,
       "aside=%1/before-restore-1\nrun=20261214120000\nsettings=/lab/VARENLUX1000.ini\nabsent=PATH_TO_MAINDB /etc/passwd\n",
       "it names no database of this data folder as absent (absent=PATH_TO_MAINDB /etc/passwd)"},
      {"a database called absent twice", Make::Text,
       "aside=%1/before-restore-1\nrun=20261214120000\nsettings=/lab/VARENLUX1000.ini\nabsent=PATH_TO_LANGDB PATH_TO_LANGDB\n",
       "it names no database of this data folder as absent"},
      {"a folder", Make::Folder, {}, "it is a folder"},
      {"a link to nothing", Make::LinkToNothing, {}, "No such file or directory"},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = dir.filePath(QString::number(++made));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = folder + QStringLiteral("/restore-under-way");
    switch (c.make) {
      case Make::AsideLink:
        ASSERT_TRUE(QFile::link(dir.path(), folder + QStringLiteral("/before-restore-1")));
        [[fallthrough]];
      case Make::Text:
        ASSERT_TRUE(writeFile(marker, QByteArray(c.text).replace("%1", folder.toUtf8())));
        break;
      case Make::Folder:
        ASSERT_TRUE(QDir().mkpath(marker));
        break;
      case Make::LinkToNothing:
        ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone"), marker));
        break;
    }
    const Error refused = caughtError([&] { RestoreMarker::refuseIn(folder); });
    EXPECT_EQ(refused.number(), RestoreMarker::kCutShort);
    const QString said = refused.description();
    EXPECT_TRUE(said.startsWith(QStringLiteral("a restore of the databases in %1 was cut short, and its marker %2 cannot be used (")
                                    .arg(folder, marker)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String(c.reason))) << said.toStdString();
    // What to check and do by hand, not the commands that refuse such a marker.
    for (const QString& step : {QStringLiteral("--finish and --undo refuse it"),
                                QStringLiteral("Check the newest before-restore-<time> folder in %1").arg(folder),
                                QStringLiteral("Move each file in it back into %1").arg(folder),
                                QStringLiteral("remove the emptied folder and the marker (rm -r -- %1)").arg(marker)})
      EXPECT_TRUE(said.contains(step)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Finish it with:"))) << said.toStdString();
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
