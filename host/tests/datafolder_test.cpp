#include "host/datafolder.h"
#include "host/demoworklist.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"

#include <QDir>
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

TEST(DataFolder, GivesTheSystemTemperatureLimitADefaultButKeepsTheLabsValue) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qunsetenv(platform::SettingsStore::kLocationVariable);
  host::DataFolder data(dir.filePath("data"));
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("Temperatures", "AMBIENT_SYSTEM_HIGH").value_or(""), "35");
  platform::SettingsStore::setValue("Temperatures", "AMBIENT_SYSTEM_HIGH", "32.5");
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("Temperatures", "AMBIENT_SYSTEM_HIGH").value_or(""), "32.5");
  qunsetenv(platform::SettingsStore::kLocationVariable);
}

TEST(DemoWorklist, AddsARunsSamplesOnceWithTheirLinkRows) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qunsetenv(platform::SettingsStore::kLocationVariable);
  host::DataFolder data(dir.filePath("data"));
  data.prepare();
  const analysersim::DemoRun run(4);
  EXPECT_EQ(host::DemoWorklist::add(data.mainDatabasePath(), run), run.samples().size());
  EXPECT_EQ(host::DemoWorklist::add(data.mainDatabasePath(), run), 0);
  const auto main = platform::db::Connection::open(data.mainDatabasePath());
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM Samples WHERE Sam_Status = 0 AND Sam_SeqNum = 0").toInt(),
            run.samples().size());
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM AdjustorSamples JOIN Samples ON AS_SamplesID = Sam_ID "
                         "WHERE AS_AdjustorsID = 9 AND Sam_Type = 3")
                .toInt(),
            1);
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM ControlLevelSamples WHERE CLS_ControlsID = 1").toInt(), 2);
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM PatientSamples").toInt(), 3);
  qunsetenv(platform::SettingsStore::kLocationVariable);
}

TEST(DataFolder, SendsPrintedReportsToItsReportsFolderUnlessTheLabNamedAnother) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qunsetenv(platform::SettingsStore::kLocationVariable);
  host::DataFolder data(dir.filePath("data"));
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("Paths", "PRINT_TO_FOLDER").value_or(""), data.reportsPath());
  EXPECT_TRUE(QDir(data.reportsPath()).exists());
  EXPECT_TRUE(platform::SettingsStore::value("Paths", "PATH_TO_REPORTS").value_or("").endsWith("/"));
  platform::SettingsStore::setValue("Paths", "PRINT_TO_FOLDER", dir.filePath("elsewhere"));
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("Paths", "PRINT_TO_FOLDER").value_or(""), dir.filePath("elsewhere"));
  qunsetenv(platform::SettingsStore::kLocationVariable);
}
