#include "host/datafolder.h"
#include "host/demoleftovers.h"
#include "host/demoworklist.h"
#include "host/runnumbers.h"
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/restoremarker.h"
#include "platform/core/testing/cutrestore.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/core/testing/foldersnapshot.h"
#include "platform/db/connection.h"
#include "schema/democataloguedates.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A data folder in a temporary directory, the settings store following it (no store named by the
// environment) for the test and forgotten afterwards. The clock stands at a fixed day: the demo
// catalogue is dated from it.
class DataFolderTest : public ::testing::Test {
 protected:
  static constexpr int kYear = 2026, kMonth = 7, kDay = 1;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qunsetenv(platform::SettingsStore::kLocationVariable);
    platform::Clock::setFixed(platform::OleDate::fromParts(kYear, kMonth, kDay, 10, 0, 0));
  }
  void TearDown() override {
    qunsetenv(platform::SettingsStore::kLocationVariable);
    qunsetenv(host::DataFolderLock::kHandedDownVariable);
    platform::Clock::reset();
  }

  QTemporaryDir dir;
  host::DataFolder data{dir.filePath("data")};
};
using DemoWorklistTest = DataFolderTest;
using DemoCatalogueDatesTest = DataFolderTest;

}  // namespace

TEST_F(DataFolderTest, PointsTheSettingsStoreAtItsFiles) {
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::filePath(), data.settingsPath());
  EXPECT_EQ(platform::SettingsStore::value("paths", "path_to_maindb").value_or(""), data.mainDatabasePath());
  EXPECT_EQ(platform::SettingsStore::value("PATHS", "PATH_TO_LANGDB").value_or(""), data.languagesDatabasePath());
}

// A start that finds the store as the folder wants it writes nothing: every write replaces the file
// (a new file, so a new inode) with its syncs.
TEST_F(DataFolderTest, AStoreThatNamesTheFolderAlreadyIsNotWrittenAgain) {
  data.prepare();
  struct stat first {};
  ASSERT_EQ(::stat(data.settingsPath().toLocal8Bit().constData(), &first), 0);
  data.prepare();
  struct stat second {};
  ASSERT_EQ(::stat(data.settingsPath().toLocal8Bit().constData(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino);
  // A value that differs is still written.
  platform::SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", dir.filePath("elsewhere.db"));
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("PATHS", "PATH_TO_MAINDB").value_or(""), data.mainDatabasePath());
}

TEST_F(DataFolderTest, CreatesTheDatabasesOnceAndKeepsThemAfterwards) {
  // The main database has demo rows; the languages database holds its message texts in every copy.
  const QStringList created = data.prepare();
  EXPECT_EQ(created.filter("with the demo catalogue").size(), 1);
  EXPECT_EQ(created.filter("created the").size(), 3);
  {
    const auto main = platform::db::Connection::open(data.mainDatabasePath());
    main->executeScript("DELETE FROM Tests WHERE Tests_ID = 5; DROP INDEX Samples_SeqCupStatus");
  }
  const QStringList again = data.prepare();
  EXPECT_EQ(again.filter("kept the existing").size(), 3);
  EXPECT_EQ(again.filter("added the index Samples_SeqCupStatus to the main database").size(), 1);
  const auto main = platform::db::Connection::open(data.mainDatabasePath());
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM Tests").toInt(), 4);
  EXPECT_TRUE(platform::db::Connection::open(data.errorsDatabasePath())->tableInfo("ZEPErrors") != nullptr);
}

TEST_F(DataFolderTest, GivesTheSystemTemperatureLimitADefaultButKeepsTheLabsValue) {
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("Temperatures", "AMBIENT_SYSTEM_HIGH").value_or(""), "35");
  platform::SettingsStore::setValue("Temperatures", "AMBIENT_SYSTEM_HIGH", "32.5");
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("Temperatures", "AMBIENT_SYSTEM_HIGH").value_or(""), "32.5");
}

TEST_F(DemoWorklistTest, AddsARunsSamplesOnceWithTheirLinkRows) {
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
  // Three patients with TSH, TPSA and FPSA, a cortisol and an FT4 patient.
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM PatientSamples").toInt(), 5);
}

// The run numbers come from the samples stored, whatever lies beside the databases; a run whose
// samples are stored (not all of them waiting) is refused whole.
TEST_F(DemoWorklistTest, NumbersItsRunsFromTheDataAndNeverPutsARunInTwice) {
  data.prepare();
  EXPECT_EQ(host::DemoWorklist::nextRun(data.mainDatabasePath()), 1);
  host::DemoWorklist::add(data.mainDatabasePath(), analysersim::DemoRun(1));
  host::DemoWorklist::add(data.mainDatabasePath(), analysersim::DemoRun(3));
  const auto main = platform::db::Connection::open(data.mainDatabasePath());
  // A lab's own sample named like a demonstration's, nearly, counts for nothing.
  main->Execute("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (1, 20, 3, 'PAT-77')");
  EXPECT_EQ(host::DemoWorklist::nextRun(data.mainDatabasePath()), 4);
  // Run 3 was played: only its adjustor is left (the rest removed), finished.
  main->Execute("DELETE FROM Samples WHERE Sam_AccessionNum IN ('QC-TSH-L1-3', 'QC-TSH-L2-3', 'PAT-3-1', 'PAT-3-2', "
                "'PAT-3-3', 'PAT-3-4', 'PAT-3-5')");
  main->Execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_AccessionNum = 'ADJ-CORT-3'");
  EXPECT_EQ(host::DemoWorklist::nextRun(data.mainDatabasePath()), 4);
  const int before = main->scalar("SELECT COUNT(*) FROM Samples").toInt();
  const platform::Error refused =
      platform::testing::expectedError([&] { host::DemoWorklist::add(data.mainDatabasePath(), analysersim::DemoRun(3)); });
  EXPECT_EQ(refused.number(), host::DemoWorklist::RunStoredAlready);
  EXPECT_TRUE(refused.description().contains("demonstration run 3 is in the main database already (1 of its 8 samples, "
                                             "ADJ-CORT-3 (status 20) among them)"))
      << refused.description().toStdString();
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM Samples").toInt(), before);
  EXPECT_TRUE(host::DemoWorklist::waiting(data.mainDatabasePath(), analysersim::DemoRun(1)));
  EXPECT_FALSE(host::DemoWorklist::waiting(data.mainDatabasePath(), analysersim::DemoRun(3)));
}

namespace {
bool writeFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(text) == text.size() && file.flush();
}
}  // namespace

// The next run is after the highest any place of the folder has seen: the databases put back from
// older copies or the run logs cleared, the others still tell. A log that cannot be read gives no number.
TEST_F(DemoWorklistTest, TheNextRunIsAfterTheHighestTheDatabaseTheRunLogsOrTheLisLogHasSeen) {
  data.prepare();
  host::DemoWorklist::add(data.mainDatabasePath(), analysersim::DemoRun(2));
  ASSERT_TRUE(QDir().mkpath(data.runsPath()));
  const QString elsewhere = dir.filePath("lis elsewhere.log");
  const struct {
    const char* name;
    QString file;
    QByteArray text;
    int runLogs, lisLog;
  } steps[] = {
      {"the database alone", {}, {}, 0, 0},
      {"a run log", data.runsPath() + "/run-4-host.log", "demo run 4\n", 4, 0},
      {"a run log kept as an earlier one", data.runsPath() + "/run-6-lis-earlier-20261201-101010.log", "", 6, 0},
      {"a file of another name", data.runsPath() + "/run-notes-9.log", "", 6, 0},
      {"the folder's LIS log", data.path() + "/LIS.log",
       "10:00:01 -> <STX>2O|1|PAT-7-1||^^^TSH|R<CR><ETX>\n10:00:02 -> <STX>3O|2|QC-TSH-L2-8^x|<CR>\n", 6, 8},
      {"a lab's samples named nearly alike", data.path() + "/LIS.log", "O|1|PAT-77|\nO|2|XPAT-99-1|\nO|3|ADJ-CORT-12a|\n", 6, 8},
      {"the LIS log the settings name", elsewhere, "O|1|ADJ-CORT-11|\n", 6, 11},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (!step.file.isEmpty()) {
      ASSERT_TRUE(writeFile(step.file, step.text));
    }
    if (step.file == elsewhere) platform::SettingsStore::setValue("PATHS", "PATH_TO_LISLOG", elsewhere);
    const host::RunNumbers::Seen seen = host::RunNumbers::seen(data);
    EXPECT_EQ(seen.database, 2);
    EXPECT_EQ(seen.runLogs, step.runLogs);
    EXPECT_EQ(seen.lisLog, step.lisLog);
    EXPECT_EQ(host::RunNumbers::next(data), std::max({2, step.runLogs, step.lisLog}) + 1);
  }
  ASSERT_TRUE(QFile::remove(elsewhere));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const platform::Error refused = platform::testing::caughtError([&] { host::RunNumbers::seen(data); });
  EXPECT_EQ(refused.number(), host::RunNumbers::LogUnreadable);
  EXPECT_TRUE(refused.description().startsWith(QStringLiteral("the log %1 cannot be read").arg(elsewhere)))
      << refused.description().toStdString();
}

// A store outside the folder, named by the environment, is never pointed at another folder: one that
// names the databases of another folder is refused before anything is made and left as it was; one
// that names none yet, or this folder's, serves this folder.
TEST_F(DataFolderTest, AStoreOutsideTheFolderThatNamesAnotherFoldersDatabasesIsRefusedAndLeftAsItWas) {
  const QString first = dir.filePath("A");
  host::DataFolder(first).prepare();
  const QString store = first + "/VARENLUX1000.ini";
  ASSERT_EQ(platform::SettingsStore::filePath(), store);
  QFile stored(store);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray before = stored.readAll();
  stored.close();
  const QString second = dir.filePath("B");
  host::DataFolder other(second);
  for (const auto& step : {std::function<void()>([&] { other.takeStore(); }), std::function<void()>([&] { other.prepare(); })}) {
    const platform::Error refused = platform::testing::caughtError(step);
    EXPECT_EQ(refused.number(), platform::SettingsStore::FileAccessError);
    EXPECT_EQ(refused.description(),
              QStringLiteral("the settings store %1, named by VARENLUX1000_SETTINGS, is the store of the data folder %2 "
                             "(its PATHS/PATH_TO_MAINDB names %2/VARENLUX1000.db): it is not pointed at the data folder %3, "
                             "and nothing was made. Unset VARENLUX1000_SETTINGS to use the folder's own store "
                             "(%3/VARENLUX1000.ini), or set VARENLUX1000_SETTINGS to that store")
                  .arg(store, first, second));
    EXPECT_FALSE(QFileInfo::exists(second));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
    stored.close();
  }
  // A store named elsewhere that is not there (a mistyped name) is refused, and not made.
  const QString lab = dir.filePath("lab.ini");
  qputenv(platform::SettingsStore::kLocationVariable, lab.toUtf8());
  const platform::Error missing = platform::testing::caughtError([&] { other.prepare(); });
  EXPECT_EQ(missing.number(), platform::SettingsStore::FileAccessError);
  EXPECT_TRUE(missing.description().startsWith(QStringLiteral("the settings file %1 cannot be read: it is not there").arg(lab)))
      << missing.description().toStdString();
  EXPECT_FALSE(QFileInfo::exists(lab));
  EXPECT_FALSE(QFileInfo::exists(second));
  // A store of its own elsewhere, empty (the lab made it for this folder), then naming this folder.
  QFile empty(lab);
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    EXPECT_TRUE(other.prepare().filter("moved or copied").isEmpty());
    EXPECT_EQ(platform::SettingsStore::value("PATHS", "PATH_TO_MAINDB").value_or(""), other.mainDatabasePath());
  }
}

TEST_F(DemoWorklistTest, ClosesWhatStoppedDemonstrationRunsLeftButNeverALabsOwnWork) {
  data.prepare();
  // Run 1 was stopped part-way: PAT-1-1 has a finished and an unmeasured result, PAT-1-2 only an
  // unmeasured one, the rest was never loaded.
  host::DemoWorklist::add(data.mainDatabasePath(), analysersim::DemoRun(1));
  const auto main = platform::db::Connection::open(data.mainDatabasePath());
  const auto idOf = [&](const char* accession) {
    return main->scalar("SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum = ?", {QString::fromLatin1(accession)}).toInt();
  };
  main->Execute("UPDATE Samples SET Sam_Status = 1 WHERE Sam_AccessionNum IN ('PAT-1-1', 'PAT-1-2')");
  main->Execute("INSERT INTO Results (Res_SamplesID, Res_Status, Res_CalcAnswer) VALUES (?, 20, 1.25), (?, 1, 0), (?, 1, 0)",
                {idOf("PAT-1-1"), idOf("PAT-1-1"), idOf("PAT-1-2")});
  const int finishedResult = main->scalar("SELECT Res_ID FROM Results WHERE Res_Status = 20").toInt();
  // A lab's own sample in process keeps everything as it is.
  main->Execute("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (1, 1, 3, 'LAB-0042')");
  const QStringList refused = host::DemoLeftovers::close(data.mainDatabasePath());
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused.first().contains("1 unfinished samples or results are not a demonstration's")) << refused.first().toStdString();
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM Results").toInt(), 3);
  main->Execute("DELETE FROM Samples WHERE Sam_AccessionNum = 'LAB-0042'");

  const QStringList closed = host::DemoLeftovers::close(data.mainDatabasePath());
  ASSERT_EQ(closed.size(), 1);
  EXPECT_TRUE(closed.first().contains("left 2 samples in process, 6 samples not yet loaded and 2 results never measured"))
      << closed.first().toStdString();
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM Samples WHERE Sam_Status < 20").toInt(), 0);
  EXPECT_EQ(main->scalar("SELECT Sam_AccessionNum || ' ' || Sam_Status FROM Samples").toString(), "PAT-1-1 20");
  EXPECT_EQ(main->scalar("SELECT group_concat(Res_ID) FROM Results").toInt(), finishedResult);
  EXPECT_EQ(main->scalar("SELECT COUNT(*) FROM PatientSamples").toInt(), 1);
  // Nothing left: nothing said.
  EXPECT_TRUE(host::DemoLeftovers::close(data.mainDatabasePath()).isEmpty());
}

TEST(DemoLeftovers, KnowsTheDemonstrationsAccessionNumbers) {
  for (int run : {1, 12, 345}) {
    const analysersim::DemoRun demo(run);
    for (const auto& sample : demo.samples())
      EXPECT_TRUE(host::DemoLeftovers::isDemoAccession(sample.accession)) << sample.accession.toStdString();
  }
  for (const char* other : {"PAT-1", "LAB-0042", "PAT-1-1x", "QC-TSH-L3-1", "", "ADJ-CORT-"})
    EXPECT_FALSE(host::DemoLeftovers::isDemoAccession(QString::fromLatin1(other))) << other;
}

TEST_F(DataFolderTest, SendsReportsAndBackupsToItsOwnFoldersUnlessTheLabNamedOthers) {
  data.prepare();
  EXPECT_TRUE(QDir(data.reportsPath()).exists());
  EXPECT_TRUE(platform::SettingsStore::value("Paths", "PATH_TO_REPORTS").value_or("").endsWith("/"));
  const struct {
    const char* key;
    QString folder;
  } cases[] = {{"PRINT_TO_FOLDER", data.reportsPath()}, {"PATH_TO_BACKUPS", data.backupsPath()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(platform::SettingsStore::value("Paths", c.key).value_or(""), c.folder);
    EXPECT_TRUE(c.folder.startsWith(dir.filePath("data") + "/"));
    platform::SettingsStore::setValue("Paths", c.key, dir.filePath("elsewhere"));
    data.prepare();
    EXPECT_EQ(platform::SettingsStore::value("Paths", c.key).value_or(""), dir.filePath("elsewhere"));
  }
}

TEST_F(DataFolderTest, KeepsItsOwnCopiesOfTheReportLayoutsAndNeverWritesTheBuilds) {
  // As earlier builds left a store: pointed at the build's own layouts.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
  qputenv(platform::SettingsStore::kLocationVariable, data.settingsPath().toUtf8());
  platform::SettingsStore::setValue("PATHS", "PATH_TO_REPORTS", host::DataFolder::buildLayoutsPath() + "/");
  const QStringList builds = QDir(host::DataFolder::buildLayoutsPath()).entryList({"*.rpx"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(builds.isEmpty());
  const QStringList first = data.prepare();
  EXPECT_EQ(first.filter("PATH_TO_REPORTS named the build's own").size(), 1) << first.join('\n').toStdString();
  EXPECT_EQ(platform::SettingsStore::value("PATHS", "PATH_TO_REPORTS").value_or(""), data.layoutsPath() + "/");
  EXPECT_EQ(QDir(data.layoutsPath()).entryList({"*.rpx"}, QDir::Files, QDir::Name), builds);
  EXPECT_EQ(platform::testing::accessOf(QDir(data.layoutsPath()).filePath(builds.first())).mode, 0600u);
  // A layout the lab changed, and one it removed: the change stays, the missing one comes back.
  const QString changed = QDir(data.layoutsPath()).filePath("PatientLong.rpx");
  const QString removed = QDir(data.layoutsPath()).filePath("Control.rpx");
  {
    QFile file(changed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<the lab's layout/>");
  }
  ASSERT_TRUE(QFile::remove(removed));
  const QStringList again = data.prepare();
  EXPECT_EQ(again.filter("1 copied").size(), 1) << again.join('\n').toStdString();
  QFile file(changed);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("<the lab's layout/>"));
  EXPECT_TRUE(QFile::exists(removed));
  // A folder the lab named is its own: nothing is copied there, and the setting stays.
  platform::SettingsStore::setValue("PATHS", "PATH_TO_REPORTS", dir.filePath("labs") + "/");
  data.prepare();
  EXPECT_EQ(platform::SettingsStore::value("PATHS", "PATH_TO_REPORTS").value_or(""), dir.filePath("labs") + "/");
  EXPECT_FALSE(QDir(dir.filePath("labs")).exists());
}

TEST_F(DataFolderTest, ForgetsAPseudoTerminalLeftAsTheLisLineButKeepsALabsLine) {
  const struct {
    const char* named;
    bool kept;
  } cases[] = {{"/dev/pts/7", false}, {"  /dev/pts/12 ", false}, {"/dev/ttyUSB0", true}, {"/dev/serial/by-id/usb-LIS", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    data.prepare();
    platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", c.named);
    const QStringList done = data.prepare();
    EXPECT_EQ(platform::SettingsStore::value("Paths", "LIS_SERIAL_DEVICE").has_value(), c.kept);
    EXPECT_EQ(done.filter("a line of an earlier demonstration").size(), c.kept ? 0 : 1) << done.join('\n').toStdString();
    platform::SettingsStore::remove("Paths", "LIS_SERIAL_DEVICE");
  }
}

TEST_F(DataFolderTest, AFolderLeftOpenToAllIsClosedWithItsReportsFolderAndSaysSo) {
  platform::testing::AccessRuleScope scope;
  for (const QString& folder : {dir.filePath("data"), data.reportsPath()}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
  }
  data.prepare();
  for (const QString& folder : {dir.filePath("data"), data.reportsPath()}) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_EQ(platform::testing::accessOf(folder).mode, 0700u);
    EXPECT_EQ(scope.notes.filter(folder + " narrowed from 0755 to 0700").size(), 1) << scope.notes.join('\n').toStdString();
  }
  for (const QString& file : {data.mainDatabasePath(), data.errorsDatabasePath(), data.settingsPath()})
    EXPECT_EQ(platform::testing::accessOf(file).mode, 0600u) << file.toStdString();
}

// A folder moved or copied elsewhere: every place the store named inside its earlier folder names the
// same place in this one, the lab's own places elsewhere are kept, and the earlier folder is not made
// again. The store names the databases: others may not write it.
TEST_F(DataFolderTest, AMovedFolderTakesItsPlacesAlongAndKeepsTheLabsOwn) {
  platform::testing::AccessRuleScope scope;
  const QString earlier = dir.filePath("data");
  const QString labs = dir.filePath("lab's backups");
  {
    host::DataFolder first(earlier);
    first.prepare();
    platform::SettingsStore::setValue("Paths", "PATH_TO_LISLOG", earlier + "/LIS.log");
    platform::SettingsStore::setValue("PATHS", "PATH_TO_BACKUPS", labs);
  }
  qunsetenv(platform::SettingsStore::kLocationVariable);
  const QString moved = dir.filePath("moved folder");
  ASSERT_TRUE(QDir().rename(earlier, moved));
  ASSERT_EQ(::chmod(QFile::encodeName(moved + "/VARENLUX1000.ini").constData(), 0666), 0);
  host::DataFolder there(moved);
  const QStringList said = there.prepare();
  const QString joined = said.join('\n');
  EXPECT_EQ(said.filter(QStringLiteral("the data folder was moved or copied: the store named the databases of %1; the "
                                       "places it named inside that folder now name the same places in %2: ")
                            .arg(earlier, moved))
                .size(),
            1)
      << joined.toStdString();
  const struct {
    const char* key;
    QString value;
  } cases[] = {{"PATH_TO_MAINDB", moved + "/VARENLUX1000.db"},
               {"PATH_TO_REPORTS", moved + "/layouts/"},
               {"PRINT_TO_FOLDER", moved + "/reports"},
               {"PATH_TO_LISLOG", moved + "/LIS.log"},
               {"PATH_TO_BACKUPS", labs}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::SettingsStore::value("PATHS", c.key).value_or(""), c.value) << c.key;
  EXPECT_TRUE(joined.contains(QStringLiteral("report layouts: %1/layouts (0 copied").arg(moved))) << joined.toStdString();
  EXPECT_FALSE(QFileInfo::exists(earlier));
  // The store others could write is narrowed as the databases are, and the start says so.
  EXPECT_EQ(platform::testing::accessOf(moved + "/VARENLUX1000.ini").mode, 0600u);
  EXPECT_TRUE(joined.contains(QStringLiteral("settings store %1/VARENLUX1000.ini: others could write it (0666)").arg(moved)))
      << joined.toStdString();
  // Started again in its new place, it says nothing more.
  EXPECT_TRUE(there.prepare().filter("moved or copied").isEmpty());
}

// A print folder the lab named and shares (open to all, sticky, as /tmp is) keeps that access when the
// folder is prepared; only the folder's own reports folder is made private.
TEST_F(DataFolderTest, APrintFolderTheLabNamedKeepsItsAccess) {
  platform::testing::AccessRuleScope scope;
  const QString shared = dir.filePath("shared-prints");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  data.prepare();
  platform::SettingsStore::setValue("Paths", "PRINT_TO_FOLDER", shared);
  data.prepare();
  EXPECT_EQ(platform::testing::accessOf(shared).mode, 01777u);
  EXPECT_TRUE(scope.notes.filter(shared).isEmpty()) << scope.notes.join('\n').toStdString();
  EXPECT_EQ(platform::testing::accessOf(data.reportsPath()).mode, 0700u);
}

// A print folder that cannot be made is named at the start with the reason, not only as "no printer".
TEST_F(DataFolderTest, APrintFolderThatCannotBeMadeIsNamedWithTheReason) {
  data.prepare();
  const QString inTheWay = dir.filePath("a file");
  QFile file(inTheWay);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString printFolder = inTheWay + QStringLiteral("/reports");
  platform::SettingsStore::setValue("Paths", "PRINT_TO_FOLDER", printFolder);
  const QStringList said = data.prepare();
  const QStringList where = said.filter(QStringLiteral("printed reports go to"));
  ASSERT_EQ(where.size(), 1) << said.join('\n').toStdString();
  EXPECT_EQ(where.front(), QStringLiteral("printed reports go to no printer: the print folder %1 cannot be made: %2")
                               .arg(printFolder, qt_error_string(ENOTDIR)));
}

TEST_F(DemoCatalogueDatesTest, AFreshDemoInstallationHasValidKitsAndAdjustmentsAndKeepsTheSpans) {
  data.prepare();
  const auto main = platform::db::Connection::open(data.mainDatabasePath());
  const double today = platform::OleDate::fromParts(kYear, kMonth, kDay);
  // Adjusted yesterday; the active kits and controls still good; the retired ones still expired.
  EXPECT_EQ(std::floor(main->scalar("SELECT MAX(AdjHist_CalibrationDate) FROM AdjustmentHistories").toDouble()),
            today - 1);
  EXPECT_GT(main->scalar("SELECT MIN(Kits_ExpDate) FROM Kits WHERE Kits_Active <> 0").toDouble(), today);
  EXPECT_GT(main->scalar("SELECT MIN(Ctl_ExpDate) FROM Controls WHERE Ctl_Active <> 0").toDouble(), today);
  EXPECT_LT(main->scalar("SELECT Kits_ExpDate FROM Kits WHERE Kits_ID = 6").toDouble(), today);
  // The catalogue's own spans: kit 1 expires 357 days after its adjustment (46295 - 45938.45).
  EXPECT_DOUBLE_EQ(main->scalar("SELECT k.Kits_ExpDate - h.AdjHist_CalibrationDate FROM Kits k "
                                "JOIN AdjustmentHistories h ON h.AdjHist_KitsID = k.Kits_ID WHERE h.AdjHist_ID = 8")
                       .toDouble(),
                   46295 - 45938.45);
}

TEST_F(DemoCatalogueDatesTest, NeverMovesDatesBackwardsNorTouchesAnExistingDatabaseTwice) {
  data.prepare();
  // Asked again for an earlier day (a clock set back) the dates stay.
  const auto main = platform::db::Connection::open(data.mainDatabasePath());
  EXPECT_EQ(schema::DemoCatalogueDates::moveToDay(*main, QDate(2025, 1, 1)), 0);
  const double before = main->scalar("SELECT SUM(Kits_ExpDate) FROM Kits").toDouble();
  data.prepare();  // the existing database is the lab's: no further move
  EXPECT_DOUBLE_EQ(main->scalar("SELECT SUM(Kits_ExpDate) FROM Kits").toDouble(), before);
}

TEST_F(DataFolderTest, OneHostAtATimeHoldsTheFolderAndASecondMakesNothing) {
  const QString folder = dir.filePath("data");
  auto first = std::make_unique<host::DataFolder>(folder);
  ASSERT_TRUE(first->claim());
  host::DataFolder second(folder);
  EXPECT_FALSE(second.claim());
  const platform::Error refused = platform::testing::caughtError([&] { second.prepare(); });
  EXPECT_EQ(refused.number(), host::DataFolder::FolderInUse);
  EXPECT_EQ(refused.description(), QStringLiteral("the data folder %1 is in use by another host (lock file %2)")
                                       .arg(folder, second.lockPath()));
  EXPECT_FALSE(QFile::exists(second.mainDatabasePath()));
  EXPECT_FALSE(QFile::exists(second.settingsPath()));
  first.reset();  // the first host ends
  EXPECT_TRUE(second.claim());
  EXPECT_EQ(second.prepare().filter("created the").size(), 3);
}

TEST_F(DataFolderTest, ALockHandedDownByItsHolderIsUsedAndNoOtherDescriptorIs) {
  // What a script holding the folder's lock hands to the host it starts.
  const QString folder = dir.filePath("data");
  ASSERT_TRUE(QDir().mkpath(folder));
  const int held = ::open(QFile::encodeName(host::DataFolder(folder).lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const int elsewhere = ::open(QFile::encodeName(dir.filePath("other.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(elsewhere, 0);
  const struct {
    QByteArray handedDown;
    bool claimed;
  } cases[] = {{QByteArray(), false},
               {QByteArray::number(held), true},
               {QByteArray::number(elsewhere), false},
               {QByteArray("nine"), false},
               // after the host that used it has ended, the holder still holds the lock
               {QByteArray(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handedDown.toStdString());
    if (c.handedDown.isEmpty())
      qunsetenv(host::DataFolderLock::kHandedDownVariable);
    else
      qputenv(host::DataFolderLock::kHandedDownVariable, c.handedDown);
    host::DataFolder host(folder);
    EXPECT_EQ(host.claim(), c.claimed);
  }
  ::close(elsewhere);
  ::close(held);
  qunsetenv(host::DataFolderLock::kHandedDownVariable);
  EXPECT_TRUE(host::DataFolder(folder).claim());
}

TEST_F(DataFolderTest, ASettingsFileThatCannotBeReadIsRefusedByNameBeforeAnythingIsMade) {
  // A folder where the settings file should be: it cannot be read, and the host must not go on with
  // defaults that send its reports elsewhere.
  const QString settings = dir.filePath("settings.ini");
  ASSERT_TRUE(QDir().mkpath(settings));
  qputenv(platform::SettingsStore::kLocationVariable, settings.toUtf8());
  const platform::Error refused = platform::testing::caughtError([&] { data.prepare(); });
  EXPECT_EQ(refused.number(), platform::SettingsStore::FileAccessError);
  EXPECT_EQ(refused.description(), QStringLiteral("the settings file %1 cannot be read: it is a folder").arg(settings));
  EXPECT_FALSE(QFile::exists(data.mainDatabasePath()));
}

// A restore killed after it set the main database aside: the next start makes no new database beside the
// lab's set aside; it is refused before the store is read for the file-access rule, the folder taken or
// anything written there, naming what was set aside.
TEST_F(DataFolderTest, AFolderWhoseRestoreWasCutShortIsRefusedBeforeAnythingIsMadeOrWritten) {
  data.prepare();
  const platform::testing::CutRestore cut =
      platform::testing::cutRestoreIn(data.path(), data.settingsPath(), data.backupsPath());
  ASSERT_FALSE(cut.marker.isEmpty());
  ASSERT_TRUE(QFile::rename(data.mainDatabasePath(), cut.aside + "/VARENLUX1000.db"));
  const QMap<QString, QString> before = platform::testing::stateOf(data.path());
  for (const bool ownStore : {true, false}) {
    SCOPED_TRACE(ownStore ? "the folder's own store" : "the store named by the environment");
    if (ownStore)
      qunsetenv(platform::SettingsStore::kLocationVariable);
    else
      qputenv(platform::SettingsStore::kLocationVariable, QFile::encodeName(data.settingsPath()));
    host::DataFolder again(data.path());
    for (const auto& step : {std::function<void()>([&] { again.takeStore(); }), std::function<void()>([&] { again.prepare(); })}) {
      const platform::Error refused = platform::testing::caughtError(step);
      EXPECT_EQ(refused.number(), platform::RestoreMarker::kCutShort);
      EXPECT_TRUE(refused.description().contains(
          QStringLiteral("the databases it set aside are in %1. Finish it with: VARENLUX1000_SETTINGS=").arg(cut.aside)))
          << refused.description().toStdString();
      const QString changes = platform::testing::stateChanges(before, platform::testing::stateOf(data.path()));
      EXPECT_TRUE(changes.isEmpty()) << changes.toStdString();
    }
  }
}
