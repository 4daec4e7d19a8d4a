#include "platform/core/settingsstore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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
