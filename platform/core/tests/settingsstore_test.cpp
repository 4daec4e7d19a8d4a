#include "platform/core/settingsstore.h"

#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/fullfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace platform;

TEST(SettingsStore, SectionsAndKeysMatchWithoutCase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qputenv(SettingsStore::kLocationVariable, dir.filePath("settings.ini").toUtf8());
  EXPECT_EQ(SettingsStore::filePath(), dir.filePath("settings.ini"));

  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/data/main.db");
  EXPECT_EQ(SettingsStore::value("paths", "path_to_maindb").value_or(""), "/data/main.db");
  // Writing under another spelling replaces the stored entry instead of adding a second one.
  SettingsStore::setValue("Paths", "Path_To_MainDB", "/data/other.db");
  EXPECT_EQ(SettingsStore::value("PATHS", "PATH_TO_MAINDB").value_or(""), "/data/other.db");
  EXPECT_FALSE(SettingsStore::value("PATHS", "PATH_TO_ERRORSDB").has_value());
  EXPECT_EQ(SettingsStore::value("Temperatures", "Limit", "2"), "2");
  SettingsStore::remove("paths", "PATH_TO_MAINDB");
  EXPECT_FALSE(SettingsStore::value("PATHS", "PATH_TO_MAINDB").has_value());
  qunsetenv(SettingsStore::kLocationVariable);
}

TEST(SettingsStore, AFileThatCannotBeReadOrSavedIsRefusedWithItsNameAndTheReason) {
  // Started on defaults instead, the system would put its databases and reports elsewhere unseen.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile plain(dir.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const struct {
    QString path;
    bool readable;  // there is no file to read yet: defaults are right, only saving fails
    const char* refusal;
  } cases[] = {
      {dir.path(), false, "cannot be read: it is a folder"},
      {dir.filePath("plain/settings.ini"), false, "cannot be read: "},
      // A folder where no file can be made, whoever runs the test.
      {QStringLiteral("/proc/self/settings.ini"), true, "cannot be written: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    qputenv(SettingsStore::kLocationVariable, c.path.toUtf8());
    const QString expected = QStringLiteral("the settings file %1 %2").arg(c.path, QLatin1String(c.refusal));
    const Error saved = platform::testing::caughtError([] { SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/data/main.db"); });
    EXPECT_EQ(saved.number(), SettingsStore::FileAccessError);
    EXPECT_TRUE(saved.description().startsWith(expected)) << saved.description().toStdString();
    EXPECT_FALSE(saved.description().endsWith(QLatin1String(": "))) << "no reason given";
    const Error read = platform::testing::caughtError([] { SettingsStore::value("PATHS", "PATH_TO_MAINDB"); });
    EXPECT_EQ(read.number(), c.readable ? 0 : SettingsStore::FileAccessError);
    if (!c.readable) {
      EXPECT_EQ(read.description(), saved.description());
    }
  }
  qunsetenv(SettingsStore::kLocationVariable);
}

// A file at the store's place that is no settings file (another program's file put there, a settings file
// with lines of no setting) is refused as such, read or changed, and left as it was: never said as a write
// the file system refused.
TEST(SettingsStore, AFileThatIsNoSettingsFileIsSaidToBeNoneAndLeftAsItWas) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* name;
    QByteArray content;
  } cases[] = {
      {"binary", QByteArray("\x00\x01\x02SQLite format 3\x00\xff\xfe", 21)},
      {"text of no settings", "hello world\nthis is a letter\n"},
      {"a section never closed", "[PATHS\nPATH_TO_MAINDB=/data/main.db\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("%1.ini").arg(QLatin1String(c.name)).replace(' ', '-'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(c.content) == c.content.size());
    file.close();
    const platform::testing::EnvironmentVariable store(SettingsStore::kLocationVariable, path.toUtf8());
    const QString expected = QStringLiteral("the settings file %1 cannot be read: it is no settings file").arg(path);
    const Error read = platform::testing::caughtError([] { SettingsStore::value("PATHS", "PATH_TO_MAINDB"); });
    EXPECT_EQ(read.number(), SettingsStore::FileAccessError);
    EXPECT_EQ(read.description(), expected);
    const Error saved = platform::testing::caughtError([] { SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/data/main.db"); });
    EXPECT_EQ(saved.number(), SettingsStore::FileAccessError);
    EXPECT_EQ(saved.description(), expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.content);
  }
}

// A change on a full disk is refused naming the file, and every setting stays as it was; no side
// file is left. With room again the same change is saved and the others are kept.
TEST(SettingsStore, AChangeOnAFullDiskIsRefusedAndTheFileStaysAsItWas) {
  platform::testing::FullFolder full;
  const QString path = full.filePath("settings.ini");
  qputenv(SettingsStore::kLocationVariable, path.toUtf8());
  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/data/main.db");
  SettingsStore::setValue("PATHS", "PATH_TO_REPORTS", "/data/reports/");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  full.fill();
  for (const auto& change : std::vector<std::function<void()>>{
           [] { SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/elsewhere/main.db"); },
           [] { SettingsStore::remove("PATHS", "PATH_TO_REPORTS"); }}) {
    const Error error = platform::testing::caughtError(change);
    EXPECT_EQ(error.number(), SettingsStore::FileAccessError);
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("the settings file %1 cannot be written: the disk is full").arg(path)))
        << error.description().toStdString();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  file.close();
  EXPECT_EQ(full.entries(), QStringList{"settings.ini"});

  full.free();
  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/elsewhere/main.db");
  EXPECT_EQ(SettingsStore::value("PATHS", "PATH_TO_MAINDB"), QStringLiteral("/elsewhere/main.db"));
  EXPECT_EQ(SettingsStore::value("PATHS", "PATH_TO_REPORTS"), QStringLiteral("/data/reports/"));
  EXPECT_EQ(full.entries(), QStringList{"settings.ini"});
  qunsetenv(SettingsStore::kLocationVariable);
}

// A lab that keeps its settings file elsewhere and names it through links (one in the data folder
// naming one in a shared folder) has the change made in the file at the end; the links stay links.
TEST(SettingsStore, TwoLinksToOneFileShareItsLock) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString real = dir.filePath("real.ini");
  {
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[PATHS]\nPATH_TO_MAINDB=/data/main.db\n");
  }
  ASSERT_TRUE(QFile::link("real.ini", dir.filePath("l2.ini")));
  ASSERT_TRUE(QFile::link(dir.filePath("l2.ini"), dir.filePath("admin.ini")));
  // Another writer holds the file's lock, reaching it by its own name.
  QLockFile held(real + ".lock");
  ASSERT_TRUE(held.tryLock(0));
  const platform::testing::EnvironmentVariable wait("VL_SETTINGS_LOCK_WAIT_MS", "50");
  for (const char* name : {"admin.ini", "l2.ini", "real.ini"}) {
    SCOPED_TRACE(name);
    const platform::testing::EnvironmentVariable location(SettingsStore::kLocationVariable, dir.filePath(name).toUtf8());
    try {
      SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/elsewhere/main.db");
      ADD_FAILURE() << "changed while another writer held the file's lock";
    } catch (const Error& e) {
      EXPECT_TRUE(e.description().contains("another program is changing it")) << e.description().toStdString();
      EXPECT_TRUE(e.description().contains(real + ".lock")) << e.description().toStdString();
    }
  }
  held.unlock();
  QFile file(real);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("PATH_TO_MAINDB=/data/main.db"));
  const platform::testing::EnvironmentVariable location(SettingsStore::kLocationVariable, dir.filePath("admin.ini").toUtf8());
  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/elsewhere/main.db");
  EXPECT_EQ(SettingsStore::value("PATHS", "PATH_TO_MAINDB").value_or(QString()), QStringLiteral("/elsewhere/main.db"));
}

TEST(SettingsStore, AChangeThroughTwoLinksLandsInTheFileAtTheirEnd) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString real = dir.filePath("real.ini");
  const QString middle = dir.filePath("l2.ini");
  const QString named = dir.filePath("admin.ini");
  {
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[PATHS]\nPATH_TO_MAINDB=/data/main.db\n");
  }
  ASSERT_TRUE(QFile::link("real.ini", middle));
  ASSERT_TRUE(QFile::link(middle, named));
  qputenv(SettingsStore::kLocationVariable, named.toUtf8());
  SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", "/elsewhere/main.db");
  qunsetenv(SettingsStore::kLocationVariable);
  EXPECT_TRUE(QFileInfo(named).isSymLink());
  EXPECT_TRUE(QFileInfo(middle).isSymLink());
  QFile file(real);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("PATH_TO_MAINDB=/elsewhere/main.db"));
}
