// Who may read the lab's data after the programs ran: the host prepares a data folder and plays the
// simulator's demonstration run (databases, printed reports), the backup program copies it, both
// started with the umask 022 most accounts have. Nothing they leave is open to others; with the group
// setting, the group reads and others still do not, and a member reads each database after a backup
// run and after a restore as before; a database found open to all is narrowed and the event log says
// so once.
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace {

using platform::FileAccess;
using platform::SettingsStore;
using platform::testing::Access;
using platform::testing::accessOf;

class DataAccessRoad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

  QString data() const { return m_dir.filePath(QStringLiteral("data")); }
  QString file(const QString& name) const { return QDir(data()).filePath(name); }

  // A program of the system, run to its end as a lab would start it; answers its exit code.
  int runProgram(const char* program, const QStringList& arguments, bool settingsInDataFolder) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(SettingsStore::kLocationVariable));
    if (settingsInDataFolder) environment.insert(QString::fromLatin1(SettingsStore::kLocationVariable), file("VARENLUX1000.ini"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The backup program's one-copy lock lives in the temporary folder: a test's own, so that tests
    // run side by side do not take each other for a second copy.
    environment.insert(QStringLiteral("TMPDIR"), m_dir.path());
    // The restore script asks this build's tools.
    environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromLatin1(program), arguments);
    const bool ended = process.waitForFinished(5 * 60 * 1000);
    m_output += QString::fromLocal8Bit(process.readAll());
    if (!ended) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // The host prepares the data folder and plays demonstration run 1 against the simulator; then the
  // backup program copies the databases into the folder's backups.
  void mainJobAndBackup() {
    const analysersim::DemoRun run(1);
    analysersim::AnalyserSimulator simulator(analysersim::DemoRun::quickOptions(40));
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
    ASSERT_EQ(runProgram(VL_HOST_PROGRAM,
                         {"--data", data(), "--device", simulator.devicePath(), "--demo-run", "1", "--cycle-ms", "40",
                          "--silence-seconds", "20"},
                         false),
              0)
        << m_output.toStdString();
    setSetting(QStringLiteral("PATHS/PATH_TO_BACKUPS"), file("backups"));
    ASSERT_EQ(runProgram(VL_BACKUP_PROGRAM, {"--run"}, true), 0) << m_output.toStdString();
  }

  // Written as the lab's editor would: the test process itself follows no access rule.
  void setSetting(const QString& key, const QString& value) const {
    QSettings store(file("VARENLUX1000.ini"), QSettings::IniFormat);
    store.setValue(key, value);
  }

  // Every file and folder in the data folder, the folder first.
  QStringList everything() const {
    QStringList paths{data()};
    QDirIterator walk(data(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) paths << walk.next();
    return paths;
  }

  // What the programs left: reports and backup copies there, every folder and file (the databases'
  // side files too) with exactly the access and group of the rule.
  void expectEverything(unsigned folderMode, unsigned fileMode, std::optional<unsigned> group) {
    EXPECT_GE(pdfCount(), 1) << m_output.toStdString();
    EXPECT_EQ(backupCount(), 3);
    const auto check = [&](const QString& path) {
      SCOPED_TRACE(path.toStdString());
      const Access access = accessOf(path);
      EXPECT_TRUE(access.exists);
      EXPECT_EQ(access.mode, QFileInfo(path).isDir() ? folderMode : fileMode);
      if (group) {
        EXPECT_EQ(access.gid, *group);
      }
    };
    for (const QString& path : everything()) check(path);
    for (const QString& name : databases()) withSideFiles(file(name), check);
  }

  // The side files of a database as the engine makes them for a reader that is not ours (no narrowing
  // of its own): held open while `check` looks at them.
  static void withSideFiles(const QString& database, const std::function<void(const QString&)>& check) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* suffix : {"-wal", "-shm"}) check(database + QLatin1String(suffix));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  static QStringList databases() {
    return {QStringLiteral("VARENLUX1000.db"), QStringLiteral("VARENLUX1000Errors.db"),
            QStringLiteral("VARENLUX1000Languages.db")};
  }

  int pdfCount() const { return QDir(file("reports")).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(); }
  // The backup copies (each run's record of its data folder beside them left out).
  int backupCount() const { return QDir(file("backups")).entryList({QStringLiteral("*.bak")}, QDir::Files).size(); }

  platform::testing::AccessRuleScope m_scope;  // umask 022 for the programs started here
  QTemporaryDir m_dir;
  QString m_output;
};

TEST_F(DataAccessRoad, NothingTheMainJobAndTheBackupLeaveIsOpenToOthers) {
  mainJobAndBackup();
  if (HasFatalFailure()) return;
  expectEverything(0700, 0600, std::nullopt);
}

TEST_F(DataAccessRoad, WithTheGroupSettingTheGroupReadsAndOthersDoNot) {
  const std::optional<unsigned> group = platform::testing::otherGroup();
  if (!group) GTEST_SKIP() << "this account has no second group to give files to";
  // The lab names the group in the data folder's settings before the first run.
  ASSERT_TRUE(QDir().mkpath(data()));
  setSetting(QStringLiteral("%1/%2").arg(FileAccess::kSection, FileAccess::kGroupKey), QString::number(*group));
  mainJobAndBackup();
  if (HasFatalFailure()) return;
  expectEverything(02750, 0640, group);
}

// With the group setting the databases keep their -wal and -shm files; a shell that left them open to all
// (chmod 644, or made with its own umask) leaves them so only until the host's next start, which brings
// each to the group rule.
TEST_F(DataAccessRoad, SideFilesLeftOpenToAllFollowTheGroupRuleAtTheNextStart) {
  const std::optional<unsigned> group = platform::testing::otherGroup();
  if (!group) GTEST_SKIP() << "this account has no second group to give files to";
  ASSERT_TRUE(QDir().mkpath(data()));
  setSetting(QStringLiteral("%1/%2").arg(FileAccess::kSection, FileAccess::kGroupKey), QString::number(*group));
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {"--data", data()}, false), 0) << m_output.toStdString();
  const QFile::Permissions openToAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  for (const QString& name : databases()) {
    for (const char* suffix : {"-wal", "-shm"}) {
      const QString side = file(name) + QLatin1String(suffix);
      ASSERT_TRUE(QFileInfo::exists(side)) << side.toStdString();
      ASSERT_TRUE(QFile::setPermissions(side, openToAll)) << side.toStdString();
    }
  }
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {"--data", data()}, false), 0) << m_output.toStdString();
  for (const QString& name : databases()) {
    for (const char* suffix : {"-wal", "-shm"}) {
      const QString side = file(name) + QLatin1String(suffix);
      SCOPED_TRACE(side.toStdString());
      const Access access = accessOf(side);
      EXPECT_TRUE(access.exists);
      EXPECT_EQ(access.mode, 0640u);
      EXPECT_EQ(access.gid, *group);
    }
  }
}

// A member of the group (another account) reads every database with `sqlite3 -readonly` while no
// program has it open: after the host's run, after a backup run (its copies and its compaction open each
// database on connections of their own) and after a restore (the databases put back are new files).
TEST_F(DataAccessRoad, WithTheGroupSettingAMemberReadsEachDatabaseAfterABackupRunAndARestore) {
  const std::optional<unsigned> group = platform::testing::otherGroup();
  if (!group || !platform::testing::canReadAsMember())
    GTEST_SKIP() << "needs root, a second group, sqlite3 and setpriv to read as another account";
  // The member reaches the data folder as in a lab: the folder above it is open to pass through.
  ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
  ASSERT_TRUE(QDir().mkpath(data()));
  setSetting(QStringLiteral("%1/%2").arg(FileAccess::kSection, FileAccess::kGroupKey), QString::number(*group));
  const auto expectMemberReadsEach = [&](const char* after) {
    SCOPED_TRACE(after);
    for (const QString& name : databases()) {
      const QString read = platform::testing::readAsMember(file(name), *group, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*$")).match(read).hasMatch()) << name.toStdString() << ": " << read.toStdString();
    }
  };
  mainJobAndBackup();
  if (HasFatalFailure()) return;
  expectMemberReadsEach("a backup run");
  ASSERT_EQ(runProgram("bash", {QStringLiteral(VL_SCRIPTS_FOLDER "/restore-backup.sh")}, true), 0) << m_output.toStdString();
  expectMemberReadsEach("a restore");
  // The host opens the restored databases as before.
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {"--data", data()}, false), 0) << m_output.toStdString();
  expectMemberReadsEach("the next start of the host");
}

TEST_F(DataAccessRoad, ADatabaseFoundOpenToAllIsNarrowedAndTheEventLogSaysSoOnce) {
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {"--data", data()}, false), 0) << m_output.toStdString();
  const QString main = file("VARENLUX1000.db");
  ASSERT_EQ(accessOf(main).mode, 0600u);
  ASSERT_TRUE(QFile::setPermissions(main, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  for (int run = 0; run < 2; ++run) ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {"--data", data()}, false), 0) << m_output.toStdString();
  EXPECT_EQ(accessOf(main).mode, 0600u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file("VARENLUX1000Errors.db").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT Number, SeverityLevel, Source, AdditionalString FROM ZEPErrors "
                               "WHERE AdditionalString LIKE '%narrowed%'",
                               -1, &statement, nullptr),
            SQLITE_OK);
  QStringList rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    EXPECT_EQ(sqlite3_column_int(statement, 0), 70);  // "Permission denied"
    EXPECT_EQ(sqlite3_column_int(statement, 1), 1);   // a warning
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)), "FileAccess");
    rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  ASSERT_EQ(rows.size(), 1) << rows.join('\n').toStdString();
  EXPECT_TRUE(rows[0].contains(main + " narrowed from 0644 to 0600")) << rows[0].toStdString();
}

}  // namespace
