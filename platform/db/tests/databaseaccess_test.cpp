// Who may read a database: opening one brings it and its side files to the access rule, the engine
// makes new side files with the database's access, and copies keep the access of what they copy.
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/db/connection.h"
#include "platform/db/databasehandle.h"
#include "platform/db/databasemaintenance.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileAccess;
using platform::SettingsStore;
using platform::db::Connection;
using platform::db::DatabaseMaintenance;
using platform::testing::accessOf;

class DatabaseAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv(SettingsStore::kLocationVariable, dir.filePath("settings.ini").toUtf8());
    useGroup(std::nullopt);
  }
  void TearDown() override {
    useGroup(std::nullopt);
    qunsetenv(SettingsStore::kLocationVariable);
  }
  static void useGroup(std::optional<unsigned> gid) {
    if (gid)
      SettingsStore::setValue(FileAccess::kSection, FileAccess::kGroupKey, QString::number(*gid));
    else
      SettingsStore::remove(FileAccess::kSection, FileAccess::kGroupKey);
    FileAccess::useSettings();
    ::umask(022);  // a program that never started the rule: the open alone must close the files
  }
  QString makeDatabase(const QString& name) {
    const QString path = dir.filePath(name);
    const auto connection = Connection::open(path, Connection::OpenMode::CreateIfMissing);
    connection->executeScript(QStringLiteral("CREATE TABLE Results (Id INTEGER PRIMARY KEY, Dose REAL)"));
    return path;
  }
  static void setMode(const QString& path, unsigned mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
  }

  platform::testing::AccessRuleScope scope;
  QTemporaryDir dir;
};

TEST_F(DatabaseAccessTest, ADatabaseOpenToAllIsNarrowedWithItsSideFilesWhenOpenedAndNotedOnce) {
  const QString path = makeDatabase("main.db");
  // Another connection holds the side files open, all three left open to everyone by an older build.
  const auto holder = Connection::open(path);
  holder->Execute(QStringLiteral("INSERT INTO Results (Dose) VALUES (1.5)"));
  for (const char* suffix : {"", "-wal", "-shm"}) setMode(path + suffix, 0644);
  scope.notes.clear();

  const auto connection = Connection::open(path);
  connection->Execute(QStringLiteral("INSERT INTO Results (Dose) VALUES (2.5)"));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(accessOf(path + suffix).mode, 0600u);
    EXPECT_EQ(scope.notes.filter(path + suffix + " narrowed from 0644 to 0600").size(), 1)
        << scope.notes.join('\n').toStdString();
  }
  EXPECT_EQ(scope.notes.size(), 3);
  // Opened again, there is nothing more to say.
  Connection::open(path);
  EXPECT_EQ(scope.notes.size(), 3);
  EXPECT_EQ(connection->scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), 2);
}

TEST_F(DatabaseAccessTest, TheEngineMakesTheSideFilesWithTheDatabasesAccess) {
  const std::optional<unsigned> other = platform::testing::otherGroup();
  struct Case {
    const char* name;
    std::optional<unsigned> group;
    unsigned mode;
  };
  const Case cases[] = {{"owner.db", std::nullopt, 0600}, {"group.db", other, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode == 0640 && !other) continue;  // no second group to give files to
    useGroup(c.group);
    const QString path = makeDatabase(c.name);
    const auto connection = Connection::open(path);
    connection->Execute(QStringLiteral("INSERT INTO Results (Dose) VALUES (3.5)"));
    for (const char* suffix : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      const platform::testing::Access access = accessOf(path + suffix);
      ASSERT_TRUE(access.exists);
      EXPECT_EQ(access.mode, c.mode);
      if (c.group) {
        EXPECT_EQ(access.gid, *c.group);
      }
    }
  }
  // Made by the open itself, they were never open to anyone: nothing to note.
  EXPECT_TRUE(scope.notes.filter(".db").isEmpty()) << scope.notes.join('\n').toStdString();
}

// Under a group setting, side files an older build left open to everyone (0644, the owner's group) are
// brought to the rule by every door that opens the database for writing: a connection, and a handle for
// work on the whole file (a copy, a compaction, a restore): 0640 and the group's.
TEST_F(DatabaseAccessTest, EveryDoorBringsSideFilesLeftOpenToAllToTheGroupsRule) {
  const std::optional<unsigned> other = platform::testing::otherGroup();
  if (!other) GTEST_SKIP() << "no second group to give files to";
  const struct {
    const char* name;
    std::function<void(const QString&)> open;
  } doors[] = {
      {"connection", [](const QString& path) { Connection::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM Results")); }},
      {"handle", [](const QString& path) { platform::db::DatabaseHandle(path, SQLITE_OPEN_READWRITE, 5000); }},
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    useGroup(other);
    const QString path = makeDatabase(QStringLiteral("%1.db").arg(QLatin1String(door.name)));
    // Another connection holds the side files open; an older build left them open to all, in the owner's group.
    const auto holder = Connection::open(path);
    holder->Execute(QStringLiteral("INSERT INTO Results (Dose) VALUES (1.5)"));
    for (const char* suffix : {"-wal", "-shm"}) {
      setMode(path + suffix, 0644);
      ASSERT_EQ(::chown(QFile::encodeName(path + suffix).constData(), static_cast<uid_t>(-1), ::getegid()), 0);
    }
    door.open(path);
    for (const char* suffix : {"-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      const platform::testing::Access access = accessOf(path + suffix);
      ASSERT_TRUE(access.exists);
      EXPECT_EQ(access.mode, 0640u);
      EXPECT_EQ(access.gid, *other);
    }
  }
}

TEST_F(DatabaseAccessTest, CopiesKeepTheAccessOfWhatTheyCopyButNeverForOthers) {
  const std::optional<unsigned> other = platform::testing::otherGroup();
  const QString database = makeDatabase("source.db");
  const QString log = dir.filePath("lis.log");
  {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("H|\\^&|||LIS\n");
  }
  struct Case {
    unsigned source, copy;
  };
  const Case cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0640}, {0660, 0660}};
  for (const Case& c : cases) {
    SCOPED_TRACE(FileAccess::modeText(c.source).toStdString());
    for (const QString& source : {database, log}) {
      SCOPED_TRACE(source.toStdString());
      setMode(source, c.source);
      if (other) {
        ASSERT_EQ(::chown(QFile::encodeName(source).constData(), static_cast<uid_t>(-1), *other), 0);
      }
      const QString copy = source + "." + FileAccess::modeText(c.source) + ".bak";
      if (source == database)
        DatabaseMaintenance::copyDatabase(source, copy);
      else
        DatabaseMaintenance::copyFileDurably(source, copy);
      const platform::testing::Access access = accessOf(copy);
      EXPECT_EQ(access.mode, c.copy);
      EXPECT_EQ(access.gid, accessOf(source).gid);
    }
  }
}

// A member of DATA_GROUP (another account, not the owner) reads a database with `sqlite3 -readonly`
// while a program has it open and after the last program closed it: the log and its index stay beside it,
// the log emptied at that close; and so after a copy of it or a compaction (whole-file work on connections
// of their own), whether the compaction had little to reclaim or compacted the file. (As root only: the
// reader is played by the account nobody in the group.)
TEST_F(DatabaseAccessTest, AMemberOfTheGroupReadsADatabaseWhetherOrNotAProgramHasItOpen) {
  const std::optional<unsigned> other = platform::testing::otherGroup();
  if (!other || !platform::testing::canReadAsMember())
    GTEST_SKIP() << "needs root, a second group, sqlite3 and setpriv to read as another account";
  useGroup(other);
  // The folder as the programs make a data folder with a group: the group may enter it, not write in it.
  ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), static_cast<uid_t>(-1), *other), 0);
  setMode(dir.path(), 02750);
  const QString path = makeDatabase("main.db");
  const auto readAsMember = [&] {
    return platform::testing::readAsMember(path, *other, QStringLiteral("SELECT COUNT(*) FROM Results"));
  };
  {
    const auto connection = Connection::open(path);
    connection->Execute(QStringLiteral("INSERT INTO Results (Dose) VALUES (1.5)"));
    EXPECT_EQ(readAsMember(), QStringLiteral("1"));
    connection->Execute(QStringLiteral("INSERT INTO Results (Dose) VALUES (2.5)"));
  }
  EXPECT_EQ(readAsMember(), QStringLiteral("2"));
  EXPECT_EQ(QFileInfo(path + "-wal").size(), 0);
  // The owner's next open goes on as before.
  EXPECT_EQ(Connection::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), 2);

  // The whole-file work of a backup run, each on a connection of its own closed last.
  const struct {
    const char* what;
    std::function<void()> work;
  } doors[] = {
      {"a copy", [&] { DatabaseMaintenance::copyDatabase(path, dir.filePath("copy.bak")); }},
      {"a compaction with little to reclaim",
       [&] {
         EXPECT_EQ(DatabaseMaintenance::compactDatabase(path, 1000), DatabaseMaintenance::CompactOutcome::LittleToReclaim);
       }},
      {"a compaction",
       [&] {
         {
           const auto connection = Connection::open(path);
           connection->executeScript(QStringLiteral("CREATE TABLE Filler (Text TEXT); "
                                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                                                    "INSERT INTO Filler SELECT zeroblob(4000) FROM n; DROP TABLE Filler;"));
         }
         EXPECT_EQ(DatabaseMaintenance::compactDatabase(path, 1000), DatabaseMaintenance::CompactOutcome::Compacted);
       }},
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.what);
    door.work();
    EXPECT_EQ(readAsMember(), QStringLiteral("2"));
  }
}

}  // namespace
