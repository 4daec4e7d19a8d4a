#include "host/datafolder.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DataFolder, PointsTheSettingsStoreAtItsFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qunsetenv(platform::SettingsStore::kLocationVariable);
  host::DataFolder data(dir.filePath("data"));
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::filePath(), data.settingsPath());
  EXPECT_EQ(platform::SettingsStore::value("paths", "path_to_maindb").value_or(""), data.mainDatabasePath());
  EXPECT_EQ(platform::SettingsStore::value("PATHS", "PATH_TO_LANGDB").value_or(""), data.languagesDatabasePath());
  qunsetenv(platform::SettingsStore::kLocationVariable);
}

TEST(DataFolder, CreatesTheDatabasesOnceAndKeepsThemAfterwards) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qunsetenv(platform::SettingsStore::kLocationVariable);
  host::DataFolder data(dir.filePath("data"));
  EXPECT_EQ(data.prepare().filter("with the demo catalogue").size(), 2);  // main and languages
  {
    const auto main = platform::db::Connection::open(data.mainDatabasePath());
    main->executeScript("DELETE FROM Tests WHERE Tests_ID = 5");
  }
  EXPECT_EQ(data.prepare().filter("kept the existing").size(), 3);
  const auto main = platform::db::Connection::open(data.mainDatabasePath());
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM Tests").toInt(), 4);
  EXPECT_TRUE(platform::db::Connection::open(data.errorsDatabasePath())->tableInfo("ZEPErrors") != nullptr);
  qunsetenv(platform::SettingsStore::kLocationVariable);
}
