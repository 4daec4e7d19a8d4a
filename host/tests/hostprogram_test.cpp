// The host program and the main job's script started as a person would, two at a time on one data
// folder: one of them has the folder, the other says so and leaves it alone, and the folder is whole.
#include "host/datafolder.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kPatienceMs = 120000;
constexpr int kFolderInUse = 8;

// The environment of a host started by hand: no settings file named, no lock handed down.
QProcessEnvironment plainEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QString::fromLatin1(platform::SettingsStore::kLocationVariable));
  environment.remove(QString::fromLatin1(host::DataFolderLock::kHandedDownVariable));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

struct Finished {
  int exitCode = -1;
  QString output;
  QString errors;
};

void start(QProcess& process, const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = plainEnvironment()) {
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
}

Finished finish(QProcess& process) {
  Finished done;
  if (!process.waitForFinished(kPatienceMs) || process.exitStatus() != QProcess::NormalExit) return done;
  done.exitCode = process.exitCode();
  done.output = QString::fromUtf8(process.readAllStandardOutput());
  done.errors = QString::fromUtf8(process.readAllStandardError());
  return done;
}

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = plainEnvironment()) {
  QProcess process;
  start(process, program, arguments, environment);
  return finish(process);
}

QString busyMessage(const QString& folder) {
  return QStringLiteral("the data folder %1 is in use by another host (lock file %2/VARENLUX1000.lock)").arg(folder, folder);
}

// The three databases are there and whole, and nothing half made lies beside them.
void expectWhole(const QString& folder) {
  const host::DataFolder data(folder);
  const auto scalar = [](const QString& path, const char* sql) {
    return platform::db::Connection::open(path)->scalar(QString::fromLatin1(sql)).toInt();
  };
  EXPECT_EQ(scalar(data.mainDatabasePath(), "SELECT COUNT(*) FROM Tests"), 5);
  EXPECT_EQ(scalar(data.mainDatabasePath(), "SELECT COUNT(*) FROM StoredQueries"), 28);
  EXPECT_EQ(scalar(data.errorsDatabasePath(), "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'ZEPErrors'"), 1);
  EXPECT_GT(scalar(data.languagesDatabasePath(), "SELECT COUNT(*) FROM Errors"), 0);  // the message texts are in
  const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(files, (QStringList{"VARENLUX1000.db", "VARENLUX1000.ini", "VARENLUX1000.lock", "VARENLUX1000Errors.db",
                                "VARENLUX1000Languages.db"}))
      << files.join(' ').toStdString();
}

}  // namespace

TEST(HostProgram, ASecondHostOnABusyFolderSaysSoEndsNonZeroAndMakesNothing) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  host::DataFolder running(folder);
  ASSERT_TRUE(running.claim());
  const Finished second = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder});
  EXPECT_EQ(second.exitCode, kFolderInUse) << second.errors.toStdString();
  EXPECT_TRUE(second.errors.contains(busyMessage(folder))) << second.errors.toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"VARENLUX1000.lock"});
}

TEST(HostProgram, TwoHostsPreparingOneEmptyFolderAtOnceLeaveItWhole) {
  // Each round a new empty folder and two hosts started together: whichever comes second either finds
  // the folder taken or, started after the first has ended, finds it made.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    QProcess first;
    QProcess second;
    start(first, QStringLiteral(VL_HOST_PROGRAM), {"--data", folder});
    start(second, QStringLiteral(VL_HOST_PROGRAM), {"--data", folder});
    const Finished a = finish(first);
    const Finished b = finish(second);
    for (const Finished& host : {a, b}) {
      EXPECT_TRUE(host.exitCode == 0 || host.exitCode == kFolderInUse) << host.exitCode << host.errors.toStdString();
      if (host.exitCode == kFolderInUse) {
        EXPECT_TRUE(host.errors.contains(busyMessage(folder))) << host.errors.toStdString();
      }
    }
    EXPECT_TRUE(a.exitCode == 0 || b.exitCode == 0);
    expectWhole(folder);
  }
}

TEST(HostProgram, AHostStartedByTheHolderOfTheFolderLockUsesThatLock) {
  // As the main job's script does: it takes the lock, then starts the host with the descriptor.
  const struct {
    bool handedDown;
    int exitCode;
  } cases[] = {{true, 0}, {false, kFolderInUse}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handedDown);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString script = QStringLiteral(
        "exec 9>>\"$1/VARENLUX1000.lock\"; flock -n 9 || exit 99; %1 \"$2\" --data \"$1\"")
                               .arg(c.handedDown ? QStringLiteral("VL_DATA_LOCK_FD=9") : QString());
    const Finished host = run(QStringLiteral("bash"), {"-c", script, "bash", folder, QStringLiteral(VL_HOST_PROGRAM)});
    EXPECT_EQ(host.exitCode, c.exitCode) << host.errors.toStdString();
    if (c.exitCode == 0) {
      expectWhole(folder);
    }
  }
}

TEST(HostProgram, OpensTheDiagnosticsWindowOverItsAnalyserLineWhenAsked) {
  QTemporaryDir dir;
  analysersim::AnalyserSimulator simulator(analysersim::DemoRun::quickOptions(40));
  const analysersim::DemoRun demo(1);
  for (const auto& content : demo.statusMessages()) simulator.queueStatus(content);
  // Offscreen, as the tests run: the window is made and shown, drawn nowhere.
  const Finished host = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", dir.filePath("data"), "--device",
                                                             simulator.devicePath(), "--diagnostics", "temps", "--cycles", "3"});
  EXPECT_EQ(host.exitCode, 0) << host.errors.toStdString();
  EXPECT_TRUE(host.output.contains("Diagnostics window opened on temperatures (TEMPS)")) << host.output.toStdString();
  EXPECT_TRUE(host.output.contains("run ended after 3 status messages")) << host.output.toStdString();
}

TEST(RunMainScript, ASecondRunOnABusyFolderSaysSoTakesNoRunNumberAndEndsNonZero) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  host::DataFolder running(folder);
  ASSERT_TRUE(running.claim());
  QProcessEnvironment environment = plainEnvironment();
  environment.insert(QStringLiteral("VL_DATA_DIR"), folder);
  const Finished second =
      run(QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
  EXPECT_EQ(second.exitCode, kFolderInUse) << second.errors.toStdString();
  EXPECT_TRUE(second.errors.contains(busyMessage(folder))) << second.errors.toStdString();
  EXPECT_TRUE(QDir(folder + QStringLiteral("/runs")).entryList(QDir::Files).isEmpty());
}
