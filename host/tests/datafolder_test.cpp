#include "host/datafolder.h"
#include "platform/core/settingsstore.h"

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
