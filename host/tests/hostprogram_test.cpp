// The host program and the main job's script started as a person would, two at a time on one data
// folder: one of them has the folder, the other says so and leaves it alone, and the folder is whole.
// The main job stopped from its terminal (Ctrl-C to the terminal's process group, the terminal's end
// of a pipe gone with it) or by SIGTERM: the host stops first, the simulators after it, nothing is
// logged as an error, the summary is kept and the job ends non-zero; the next run closes what the
// stopped one left instead of running in recovery mode.
#include "host/datafolder.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/db/connection.h"
#include "schema/testing/queryplansteps.h"
#include "schema/testing/testdatafolder.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"
#include "tests/backupruns.h"
#include "tests/documentation.h"
#include "tools/maindb/mainjobcounts.h"
#include "platform/core/testing/defaultsignals.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using roadtest::moveEntries;
using roadtest::runMoments;
using roadtest::waitPastSecond;

constexpr int kPatienceMs = 120000;
constexpr int kFolderInUse = 8;

// The samples one demonstration run puts on the worklist.
int demoSamples() { return static_cast<int>(analysersim::DemoRun(1).samples().size()); }

// The environment of a host started by hand: no settings file named, no lock handed down.
QProcessEnvironment plainEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QString::fromLatin1(platform::SettingsStore::kLocationVariable));
  environment.remove(QString::fromLatin1(host::DataFolderLock::kHandedDownVariable));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The one-copy locks of the programs (vl-backup's among them) in a folder of this test's own, so that
  // tests and builds running beside it on the machine never hold them.
  static const QTemporaryDir locks;
  environment.insert(QStringLiteral("TMPDIR"), locks.path());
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

QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The store of `folder` as the host prepared it there, and its text (empty when the host failed).
std::pair<QString, QString> preparedStore(const QString& folder) {
  const QString store = folder + QStringLiteral("/VARENLUX1000.ini");
  if (run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder}).exitCode != 0) return {store, QString()};
  return {store, fileText(store)};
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

// Every option is read before anything is made: a value the host cannot use leaves no data folder,
// with or without a line to use it on; checked alone, nothing is made either way.
TEST(HostProgram, RefusesAnOptionItCannotUseBeforeMakingAnything) {
  const struct {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* said;
  } cases[] = {
      {"line settings with a device", {"--settings", "9600,X,8,1", "--device", "/dev/null"}, 2, "--settings takes"},
      {"line settings without a device", {"--settings", "garbage"}, 2, "not 'garbage'"},
      {"a mode out of range", {"--mode", "9"}, 2, "--mode"},
      {"checked alone, refused", {"--check-only", "--cycles", "abc"}, 2, "--cycles"},
      {"checked alone, good", {"--check-only", "--settings", "19200,E,7,2", "--mode", "1"}, 0, ""},
      {"a device that is not there", {"--device", "/dev/nonexistent-tty"}, 2,
       "the analyser's line given with --device cannot be used: /dev/nonexistent-tty (No such file or directory)"},
      {"a device that is a file", {"--device", "/etc/passwd"}, 2, "/etc/passwd is not a serial device"},
      {"checked alone, a device that is not there", {"--check-only", "--device", "/dev/nonexistent-tty"}, 2,
       "--device cannot be used: /dev/nonexistent-tty"},
      // A character device that is no terminal line: the run would refuse it once it opened it.
      {"a device that is no terminal line", {"--device", "/dev/null"}, 2, "/dev/null is not a serial device"},
      {"checked alone, a device that is no terminal line", {"--check-only", "--device", "/dev/null"}, 2,
       "/dev/null is not a serial device"},
      // The diagnostics window shows the analyser's line: without one the start refuses it, checked alone too.
      {"the diagnostics window without a line", {"--diagnostics", "TEMPS"}, 2,
       "--diagnostics opens its window over the analyser line: name it with --device"},
      {"checked alone, the diagnostics window without a line", {"--check-only", "--diagnostics", "TEMPS"}, 2,
       "--diagnostics opens its window over the analyser line: name it with --device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const Finished host = run(QStringLiteral(VL_HOST_PROGRAM), QStringList{"--data", folder} + c.arguments);
    EXPECT_EQ(host.exitCode, c.exitCode) << host.errors.toStdString();
    EXPECT_TRUE(host.errors.contains(QLatin1String(c.said))) << host.errors.toStdString();
    // Every refusal goes to standard error, its reason first and once.
    EXPECT_TRUE(host.output.isEmpty()) << host.output.toStdString();
    if (c.exitCode != 0) {
      const QString reason = host.errors.section(QLatin1Char('\n'), 0, 0);
      EXPECT_TRUE(reason.contains(QLatin1String(c.said))) << host.errors.toStdString();
      EXPECT_EQ(host.errors.count(reason), 1) << host.errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
  }
}

// The data folder's settings file replaced by a file that is no settings file: the start refuses it with
// exit code 1, checked alone with 2 as a start it cannot use, both saying it is no settings file (never a
// write the file system refused); the file is left as it was and nothing else is made.
TEST(HostProgram, ASettingsFileThatIsNoSettingsFileIsRefusedCheckedAloneAsAtTheStart) {
  const QByteArray letter("Dear lab,\nthis is a letter, not the workstation's settings.\n");
  const struct {
    const char* name;
    QStringList arguments;
    int exitCode;
  } starts[] = {{"checked alone", {"--check-only"}, 2}, {"a start", {}, 1}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString store = folder + "/VARENLUX1000.ini";
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(letter) == letter.size());
    file.close();
    const Finished host = run(QStringLiteral(VL_HOST_PROGRAM), QStringList{"--data", folder} + start.arguments);
    EXPECT_EQ(host.exitCode, start.exitCode) << host.errors.toStdString();
    EXPECT_TRUE(host.errors.contains(QStringLiteral("the settings file %1 cannot be read: it is no settings file").arg(store)))
        << host.errors.toStdString();
    EXPECT_FALSE(host.errors.contains(QStringLiteral("cannot be written"))) << host.errors.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"VARENLUX1000.ini"});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), letter);
  }
}

// A start killed part way through a change of the folder's settings store (Ctrl-C in the first moment
// of a first run) leaves the copies it worked on beside the store: the next start removes them, and
// nothing else of the folder's.
TEST(HostProgram, TheNextStartRemovesWhatAStartKilledWhileChangingTheStoreLeft) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder}).exitCode, 0);
  const QStringList left{".VARENLUX1000.ini.editing-4194999-1", ".VARENLUX1000.ini.checking-4194999-1",
                         ".VARENLUX1000.ini.editing-4194999-2.lock", ".VARENLUX1000.ini.editing-4194999-2.k3Zq9A",
                         ".VARENLUX1000.ini.Xy12ab"};
  const QStringList kept{".VARENLUX1000.ini.notes-of-the-lab", "VARENLUX1000.ini.Xy12ab", ".other.ini.Xy12ab"};
  for (const QString& name : left + kept) ASSERT_TRUE(QFile(QDir(folder).filePath(name)).open(QIODevice::WriteOnly)) << name.toStdString();
  const Finished again = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder});
  ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
  const QStringList now = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : left) EXPECT_FALSE(now.contains(name)) << name.toStdString();
  for (const QString& name : kept) EXPECT_TRUE(now.contains(name)) << name.toStdString();
}

// The settings store a start uses is the data folder's own unless the environment names one: a store
// elsewhere that names another folder's databases is refused, checked alone too, before anything is
// made, and left as it was; the personal store is never read by the host, so one that cannot be read
// stops nothing.
TEST(HostProgram, AStoreOfAnotherFolderIsRefusedBeforeAnythingIsMadeAndThePersonalStoreIsNotRead) {
  QTemporaryDir dir;
  const QString first = dir.filePath("A");
  const auto [store, before] = preparedStore(first);
  ASSERT_TRUE(before.contains(first + "/VARENLUX1000.db")) << before.toStdString();
  QProcessEnvironment environment = plainEnvironment();
  environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), store);
  const QString second = dir.filePath("B");
  const struct {
    const char* name;
    QStringList arguments;
    int exitCode;
  } starts[] = {{"checked alone", {"--check-only"}, 2}, {"a start", {}, 1}, {"a demonstration run", {"--demo-run", "next"}, 1}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    const Finished refused = run(QStringLiteral(VL_HOST_PROGRAM), QStringList{"--data", second} + start.arguments, environment);
    EXPECT_EQ(refused.exitCode, start.exitCode) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("the settings store %1, named by VARENLUX1000_SETTINGS, is the store of "
                                                       "the data folder %2 (its PATHS/PATH_TO_MAINDB names %2/VARENLUX1000.db): "
                                                       "it is not pointed at the data folder %3, and nothing was made. Unset "
                                                       "VARENLUX1000_SETTINGS to use the folder's own store (%3/VARENLUX1000.ini)")
                                            .arg(store, first, second)))
        << refused.errors.toStdString();
    EXPECT_TRUE(refused.output.isEmpty()) << refused.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(fileText(store), before);
  }

  // A personal store that is a folder: the host uses the data folder's own.
  QProcessEnvironment personal = plainEnvironment();
  personal.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config/VARENLUX1000/VARENLUX1000.ini")));
  const QString third = dir.filePath("C");
  for (const QStringList& arguments : {QStringList{"--check-only"}, QStringList{}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const Finished started = run(QStringLiteral(VL_HOST_PROGRAM), QStringList{"--data", third} + arguments, personal);
    EXPECT_EQ(started.exitCode, 0) << started.errors.toStdString();
  }
  EXPECT_TRUE(fileText(third + "/VARENLUX1000.ini").contains(third + "/VARENLUX1000.db"));
}

// The demonstration's numbers come from the main database; a run whose samples are stored already is
// refused before the analyser's line is opened, and nothing is added.
TEST(HostProgram, ADemonstrationRunStoredAlreadyIsRefusedBeforeTheAnalyserLineOpens) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const Finished first = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--demo-run", "next"});
  EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
  EXPECT_TRUE(first.output.contains("demo run 1 worklist: 8 samples added")) << first.output.toStdString();
  // Run 1 was played: its samples are finished.
  const auto main = platform::db::Connection::open(folder + "/VARENLUX1000.db");
  main->Execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20"));
  const Finished next = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--demo-run", "next"});
  EXPECT_TRUE(next.output.contains("demo run 2 worklist: 8 samples added")) << next.output.toStdString();

  analysersim::AnalyserSimulator simulator(analysersim::DemoRun::quickOptions(40));
  const Finished again = run(QStringLiteral(VL_HOST_PROGRAM),
                             {"--data", folder, "--device", simulator.devicePath(), "--demo-run", "1", "--silence-seconds", "2"});
  EXPECT_EQ(again.exitCode, 10) << again.output.toStdString();
  EXPECT_TRUE(again.errors.contains("demonstration run 1 is in the main database already (8 of its 8 samples, ADJ-CORT-1 "
                                    "(status 20) among them): its worklist cannot be put in again; the next run its "
                                    "data gives is 3"))
      << again.errors.toStdString();
  EXPECT_FALSE(again.output.contains("Opened")) << again.output.toStdString();
  EXPECT_EQ(simulator.state().linkTestsSeen, 0);
  EXPECT_EQ(main->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(), 2 * demoSamples());
  EXPECT_EQ(main->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE COALESCE(Sam_AccessionNum, '') = ''")).toInt(), 0);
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

// Help, a wrong option, a build folder that is not one and a shortened cycle it cannot use: the script
// says so and makes nothing, run from outside the checkout (where a relative build folder is looked for).
TEST(RunMainScript, HelpAWrongOptionOrAWrongBuildFolderMakeNothing) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const struct {
    const char* name;
    QStringList arguments;
    const char* buildFolder;  // VL_BUILD_DIR, or null: unset
    int exitCode;
    bool onOutput;  // what it says goes to standard output (else standard error)
    const char* said;
    const char* cycleMs = nullptr;  // VL_CYCLE_MS, or null: unset
  } cases[] = {
      {"help", {"--help"}, nullptr, 0, true, "usage: scripts/run-main.sh"},
      {"short help after a host option", {"--cycles", "3", "-h"}, nullptr, 0, true, "usage: scripts/run-main.sh"},
      {"an unknown option", {"--no-such-option"}, nullptr, 2, false, "unknown argument '--no-such-option'"},
      {"a host option without its value", {"--cycles"}, nullptr, 2, false, "--cycles needs a value"},
      {"a build folder relative to where it is run", {}, "build", 2, false, "VL_BUILD_DIR=build"},
      {"a build folder without the programs", {}, "/", 2, false, "holds no host/varenlux-host"},
      {"a cycle that is no number", {}, nullptr, 2, false, "VL_CYCLE_MS='abc' cannot be used", "abc"},
      {"a cycle of no length", {}, nullptr, 2, false, "VL_CYCLE_MS='0' cannot be used", "0"},
      {"a cycle longer than an hour", {}, nullptr, 2, false, "VL_CYCLE_MS='3600001' cannot be used", "3600001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment environment = plainEnvironment();
    environment.insert(QStringLiteral("VL_DATA_DIR"), folder);
    if (c.buildFolder) environment.insert(QStringLiteral("VL_BUILD_DIR"), QString::fromLatin1(c.buildFolder));
    if (c.cycleMs) environment.insert(QStringLiteral("VL_CYCLE_MS"), QString::fromLatin1(c.cycleMs));
    QProcess job;
    job.setWorkingDirectory(dir.path());
    start(job, QStringLiteral("bash"), QStringList{QStringLiteral(VL_RUN_MAIN_SCRIPT)} + c.arguments, environment);
    const Finished ended = finish(job);
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors.toStdString();
    const QString said = c.onOutput ? ended.output : ended.errors;
    EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
    if (c.exitCode == 2 && !c.buildFolder) {
      EXPECT_TRUE(ended.errors.contains(QStringLiteral("usage: scripts/run-main.sh"))) << ended.errors.toStdString();
    }
    if (c.onOutput) {
      EXPECT_TRUE(ended.errors.isEmpty()) << ended.errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
  }
}

namespace {

// Points the data folder's settings at another print folder, as a lab edits the file; false when the
// file names none or cannot be written.
// Sets a value the folder's store has already (false when it has none).
bool setStoreValue(const QString& folder, const QString& key, const QString& value) {
  const QString path = folder + QStringLiteral("/VARENLUX1000.ini");
  QString settings = fileText(path);
  const QRegularExpression line(QStringLiteral("(?m)^%1=.*$").arg(QRegularExpression::escape(key)));
  if (!settings.contains(line)) return false;
  settings.replace(line, key + QLatin1Char('=') + value);
  QFile file(path);
  const QByteArray bytes = settings.toUtf8();
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

bool setPrintFolder(const QString& folder, const QString& printTo) {
  return setStoreValue(folder, QStringLiteral("PRINT_TO_FOLDER"), printTo);
}

// The main job on a data folder of its own, with this build and a short cycle.
QProcessEnvironment mainJobEnvironment(const QString& folder) {
  QProcessEnvironment environment = plainEnvironment();
  environment.insert(QStringLiteral("VL_DATA_DIR"), folder);
  environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
  environment.insert(QStringLiteral("VL_CYCLE_MS"), QStringLiteral("60"));
  return environment;
}

// Starts the main job as the leader of a process group of its own, as a job in a terminal is (with
// `throughPipe`, as `scripts/run-main.sh | head -c 1`: the reader of its output gone after one byte, the
// job's exit code on standard error), and waits until the run's log holds a line that matches `until`.
void startMainJob(QProcess& job, const QString& folder, const QRegularExpression& until, bool throughPipe = false) {
  job.setProcessEnvironment(mainJobEnvironment(folder));
  // A Ctrl-C or hang-up sent here reaches the job however this test program was started.
  platform::testing::startsWithDefaultSignals(job);
  if (throughPipe)
    job.start(QStringLiteral("setsid"),
              {QStringLiteral("bash"), QStringLiteral("-c"),
               QStringLiteral("bash \"$0\" | head -c 1 >/dev/null; echo \"job exit ${PIPESTATUS[0]}\" >&2"),
               QStringLiteral(VL_RUN_MAIN_SCRIPT)});
  else
    job.start(QStringLiteral("setsid"), {QStringLiteral("bash"), QStringLiteral(VL_RUN_MAIN_SCRIPT)});
  if (!job.waitForStarted(kPatienceMs)) return;
  const QString log = folder + QStringLiteral("/runs/run-1-host.log");
  for (int waited = 0; waited < kPatienceMs && job.state() == QProcess::Running && !fileText(log).contains(until); waited += 50)
    job.waitForFinished(50);
}

}  // namespace

TEST(RunMainScript, AStopFromTheTerminalOrBySigtermEndsTheHostFirstKeepsTheSummaryAndEndsNonZero) {
  // The host, a background job of the script, stops on the SIGTERM the script sends, and says so; a
  // hang-up of the terminal reaches it too, and stops it first. Between two messages or in the middle of
  // one (whose rest it leaves to the next start).
  const char* const sigtermStop =
      "stopped by SIGTERM: the (message in hand was finished|rest of the message in hand is left to the next start)";
  const struct {
    const char* name;
    int signal;          // to every process of the terminal's group (Ctrl-C, a hang-up), or SIGTERM to the script
    bool throughPipe;    // the reader of its standard output gone (as `| tee log` ended by the same Ctrl-C)
    int exitCode;
    const char* stopLine;
    const char* hostStopLine;  // a pattern
  } cases[] = {
      {"Ctrl-C", SIGINT, false, 130, "the run was stopped by Ctrl-C (SIGINT), which this script passed on to the host as SIGTERM;",
       sigtermStop},
      {"Ctrl-C through a pipe", SIGINT, true, 130,
       "the run was stopped by Ctrl-C (SIGINT), which this script passed on to the host as SIGTERM;", sigtermStop},
      {"SIGTERM", SIGTERM, false, 143, "the run was stopped by SIGTERM;", sigtermStop},
      {"the terminal hung up", SIGHUP, false, 129,
       "the run was stopped by a hang-up (SIGHUP: the terminal or the connection closed), which this script passed on to "
       "the host as SIGTERM;",
       // The hang-up or the script's SIGTERM, whichever reaches the host first: either stops it.
       "stopped by [^\\n]*: the (message in hand was finished|rest of the message in hand is left to the next start)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    QProcess job;
    const QRegularExpression midRun(QStringLiteral("cycle 8 of \\d+:"));
    startMainJob(job, folder, midRun, c.throughPipe);
    ASSERT_EQ(job.state(), QProcess::Running) << job.readAllStandardError().toStdString();
    ASSERT_TRUE(fileText(folder + "/runs/run-1-host.log").contains(midRun));
    ASSERT_EQ(::kill(c.signal == SIGTERM ? static_cast<pid_t>(job.processId()) : -static_cast<pid_t>(job.processId()),
                     c.signal),
              0);
    ASSERT_TRUE(job.waitForFinished(kPatienceMs));
    EXPECT_EQ(job.exitStatus(), QProcess::NormalExit);
    const QString output = QString::fromUtf8(job.readAllStandardOutput());
    const QString errors = QString::fromUtf8(job.readAllStandardError());
    if (c.throughPipe)
      EXPECT_TRUE(errors.contains(QStringLiteral("job exit %1").arg(c.exitCode))) << errors.toStdString();
    else
      EXPECT_EQ(job.exitCode(), c.exitCode);
    // The summary reaches the person: on standard output, else on standard error; and the run's log.
    const QString shown = c.throughPipe ? errors : output;
    EXPECT_TRUE(shown.contains(c.stopLine)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Data folder: '%1'").arg(folder))) << shown.toStdString();
    // It names the job's exit code, and no other.
    EXPECT_TRUE(shown.contains(QStringLiteral("; exit code %1\n").arg(c.exitCode))) << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("; exit code ")), 1) << shown.toStdString();
    const QString log = fileText(folder + "/runs/run-1-host.log");
    EXPECT_TRUE(log.contains(QRegularExpression(QString::fromLatin1(c.hostStopLine)))) << c.hostStopLine << "\n" << log.toStdString();
    for (const QString& line : {QStringLiteral("run ended after"), QString::fromLatin1(c.stopLine),
                                QStringLiteral("Data folder: '%1'").arg(folder),
                                QStringLiteral("VARENLUX1000_SETTINGS='%1/VARENLUX1000.ini'").arg(folder)})
      EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    // The analyser stayed until the host had let go of its line: nothing was logged as an error.
    for (const char* kind : {"severe error 0x", "error 0x", "hung up"})
      EXPECT_FALSE(log.contains(QLatin1String(kind))) << kind << "\n" << log.toStdString();
    EXPECT_EQ(platform::db::Connection::open(folder + "/VARENLUX1000Errors.db")
                  ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE SeverityLevel IN (2, 3, 12, 13)"))
                  .toInt(),
              0);
    // The simulators were told to quit by the script once the host had ended: the signal never reached them.
    EXPECT_TRUE(fileText(folder + "/runs/run-1-analyser.log").contains("told to quit"))
        << fileText(folder + "/runs/run-1-analyser.log").toStdString();
    EXPECT_TRUE(fileText(folder + "/runs/run-1-lis.log").contains("LIS stopped: told to quit"));
    // The demonstration's LIS line was handed to the host alone.
    EXPECT_FALSE(fileText(folder + "/VARENLUX1000.ini").contains("LIS_SERIAL_DEVICE"));
  }
}

TEST(RunMainScript, TheRunAfterAStoppedOneClosesWhatItLeftAndDoesNotStartInRecoveryMode) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  QProcess job;
  startMainJob(job, folder, QRegularExpression(QStringLiteral("a tube was loaded")));
  ASSERT_EQ(job.state(), QProcess::Running) << job.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(-static_cast<pid_t>(job.processId()), SIGINT), 0);
  ASSERT_TRUE(job.waitForFinished(kPatienceMs));
  EXPECT_EQ(job.exitCode(), 130);
  const int inProcess = platform::db::Connection::open(folder + "/VARENLUX1000.db")
                            ->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19"))
                            .toInt();
  ASSERT_GT(inProcess, 0);

  // The next run prints into another folder, and is started from outside the checkout with its build
  // folder given relative to where it is started.
  const int lastBefore = platform::db::Connection::open(folder + "/VARENLUX1000.db")
                             ->scalar(QStringLiteral("SELECT COALESCE(MAX(Res_ID), 0) FROM Results"))
                             .toInt();
  const QString printed = dir.filePath("printed");
  ASSERT_TRUE(QDir().mkpath(printed));
  ASSERT_TRUE(setPrintFolder(folder, printed)) << fileText(folder + "/VARENLUX1000.ini").toStdString();
  QProcessEnvironment environment = mainJobEnvironment(folder);
  environment.insert(QStringLiteral("VL_BUILD_DIR"), QDir(dir.path()).relativeFilePath(QStringLiteral(VL_BUILD_FOLDER)));
  QProcess secondJob;
  secondJob.setWorkingDirectory(dir.path());
  start(secondJob, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
  const Finished second = finish(secondJob);
  EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
  // The summary counts what this run printed, where it printed (the stopped run's reports printed late
  // at the start said apart), and this run's results that were sent.
  const int pdfs = QDir(printed).entryList({QStringLiteral("*.pdf")}, QDir::Files).size();
  static const QRegularExpression lateLine(QStringLiteral("(\\d+) automatic reports printed late"));
  const int late = lateLine.match(second.output).captured(1).toInt();
  EXPECT_GT(pdfs, late);
  // The host says of each report where it went.
  static const QRegularExpression reportLine(QStringLiteral("report printed: [^\n]*"));
  int reportLines = 0;
  for (auto lines = reportLine.globalMatch(second.output); lines.hasNext(); ++reportLines)
    EXPECT_TRUE(lines.next().captured(0).endsWith(QStringLiteral("; printed to PDF files in ") + printed)) << second.output.toStdString();
  EXPECT_GT(reportLines, 0) << second.output.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("reports this run printed (PDF) in '%1': %2%3")
                                         .arg(printed)
                                         .arg(pdfs - late)
                                         .arg(late == 0 ? QStringLiteral("\n")
                                                        : QStringLiteral(" (and %1 late reports of earlier runs)\n").arg(late))))
      << second.output.toStdString();
  const int sent = platform::db::Connection::open(folder + "/VARENLUX1000.db")
                       ->scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID > ? AND Res_LISSendCount > 0"),
                                {lastBefore})
                       .toInt();
  EXPECT_GT(sent, 0);
  EXPECT_TRUE(second.output.contains(QStringLiteral("; %1 of this run's results sent").arg(sent))) << second.output.toStdString();
  // Said as what this run did: no toolbar of the host's is named, which it does not have.
  EXPECT_TRUE(second.output.contains(QRegularExpression(
      QStringLiteral("earlier demonstration runs ended before every sample was finished \\(stopped, or the analyser's "
                     "run cut short\\) and left %1 samples in process, \\d+ samples not yet loaded and \\d+ results "
                     "never measured: this run closed them before it began "
                     "\\(results never measured and samples without a result removed, samples with a finished result "
                     "marked complete; finished results kept\\), so it does not start in recovery mode")
          .arg(inProcess))))
      << second.output.toStdString();
  EXPECT_FALSE(second.output.contains(QStringLiteral("toolbar"))) << second.output.toStdString();
  EXPECT_FALSE(second.output.contains(QStringLiteral("recovery mode ("))) << second.output.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("stored results:"))) << second.output.toStdString();
  EXPECT_EQ(platform::db::Connection::open(folder + "/VARENLUX1000.db")
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status < 20"))
                .toInt(),
            0);
}

namespace {

// The main job run to its end on `folder` (VL_DATA_DIR as given, relative to `from` when it is one).
Finished runMainJob(const QString& folder, const QStringList& arguments = {}, const QString& from = QString()) {
  QProcess job;
  if (!from.isEmpty()) job.setWorkingDirectory(from);
  start(job, QStringLiteral("bash"), QStringList{QStringLiteral(VL_RUN_MAIN_SCRIPT)} + arguments, mainJobEnvironment(folder));
  return finish(job);
}

int scalarOf(const QString& database, const QString& sql) {
  return platform::db::Connection::open(database)->scalar(sql).toInt();
}

int pdfsIn(const QString& folder) { return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(); }

// The summary at the end of the job's output.
QString summaryOf(const QString& output) { return output.mid(output.lastIndexOf(QStringLiteral("\nData folder: "))); }

// The line the summary gives to open a window or make backup copies, as it reads.
QString summaryLine(const QString& output, const QString& containing) {
  for (const QString& line : output.split(QLatin1Char('\n')))
    if (line.contains(containing)) return line.trimmed();
  return {};
}

}  // namespace

// The options a run cannot use are refused before anything is made or started: no data folder, so no
// worklist and no LIS switched on.
TEST(RunMainScript, ARefusedOptionMakesNothingAndStartsNothing) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const struct {
    const char* name;
    QStringList arguments;
    const char* said;
  } cases[] = {
      {"line settings", {"--settings", "9600,X,8,1"}, "--settings takes"},
      {"cycles", {"--cycles", "abc"}, "--cycles"},
      {"mode out of range", {"--mode=9"}, "--mode"},
      {"a program file that is not there", {"--download", "/no/such/program.txt"}, "does not exist"},
      {"the long cycle the simulator does not play", {"--mode", " 2"}, "--mode 2: the analyser simulator plays"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished ended = runMainJob(folder, c.arguments);
    EXPECT_EQ(ended.exitCode, 2) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(QLatin1String(c.said))) << ended.errors.toStdString();
    EXPECT_FALSE(ended.output.contains("demo run")) << ended.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
  }
}

// The run number is the data's: clearing the run logs, or a folder named relative to where the job is
// started, changes nothing of it; every line of the summary is absolute.
TEST(RunMainScript, ARunAfterItsLogsWereClearedGoesOnWithTheNextRunItsDataGives) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const Finished first = runMainJob(folder);
  ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
  ASSERT_TRUE(QDir(folder + "/runs").removeRecursively());

  const Finished second = runMainJob(QStringLiteral("data"), {}, dir.path());
  EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
  EXPECT_TRUE(second.output.contains("demo run 2 worklist: 8 samples added")) << second.output.toStdString();
  EXPECT_TRUE(second.output.contains("demo run 2: analyser simulator on")) << second.output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(folder + "/runs/run-2-host.log"));
  const QString main = folder + "/VARENLUX1000.db";
  EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples"), 2 * demoSamples());
  EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples WHERE COALESCE(Sam_AccessionNum, '') = ''"), 0);
  // Run 2's own samples, each finished under its accession number.
  const analysersim::DemoRun secondRun(2);
  for (const auto& sample : secondRun.samples())
    EXPECT_EQ(platform::db::Connection::open(main)
                  ->scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_AccessionNum = ?"), {sample.accession})
                  .toInt(),
              20)
        << sample.accession.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("Data folder: '%1'\n").arg(folder))) << second.output.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("VARENLUX1000_SETTINGS='%1/VARENLUX1000.ini' '").arg(folder)))
      << second.output.toStdString();
}

namespace {

// Puts the three databases of `folder` back from the copies in `copies` (their side files gone), as
// a restore from the backup copies does.
bool putBack(const QString& copies, const QString& folder) {
  for (const char* name : {"VARENLUX1000.db", "VARENLUX1000Errors.db", "VARENLUX1000Languages.db"}) {
    const QString target = QDir(folder).filePath(QLatin1String(name));
    for (const char* side : {"", "-wal", "-shm", "-journal"}) QFile::remove(target + QLatin1String(side));
    if (!QFile::copy(QDir(copies).filePath(QLatin1String(name)), target)) return false;
  }
  return true;
}

bool copyDatabases(const QString& folder, const QString& copies) {
  if (!QDir().mkpath(copies)) return false;
  for (const char* name : {"VARENLUX1000.db", "VARENLUX1000Errors.db", "VARENLUX1000Languages.db"})
    if (!QFile::copy(QDir(folder).filePath(QLatin1String(name)), QDir(copies).filePath(QLatin1String(name)))) return false;
  return true;
}

}  // namespace

// The databases put back from copies made after run 1, once run 2 had gone to the LIS, and the run
// logs cleared: the LIS log still holds run 2's accession numbers, so the next run is 3, and no
// accession number reaches the LIS twice. The person's own settings store cannot be read, which the
// main job never looks at.
TEST(RunMainScript, ARestoredFolderNeverPlaysARunNumberTheLisHasSeen) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  QProcessEnvironment environment = mainJobEnvironment(folder);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config/VARENLUX1000/VARENLUX1000.ini")));
  const auto runJob = [&] {
    QProcess job;
    start(job, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
    return finish(job);
  };
  const Finished first = runJob();
  ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
  const QString copies = dir.filePath("copies");
  ASSERT_TRUE(copyDatabases(folder, copies));
  const Finished second = runJob();
  ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();
  ASSERT_TRUE(fileText(folder + "/LIS.log").contains("PAT-2-1")) << fileText(folder + "/LIS.log").toStdString();

  ASSERT_TRUE(putBack(copies, folder));
  ASSERT_TRUE(QDir(folder + "/runs").removeRecursively());
  const Finished third = runJob();
  EXPECT_EQ(third.exitCode, 0) << third.errors.toStdString();
  EXPECT_TRUE(third.output.contains("demo run number 3: the main database holds runs up to 1, the run logs none, the LIS "
                                    "log up to 2"))
      << third.output.toStdString();
  EXPECT_TRUE(third.output.contains("demo run 3 worklist: 8 samples added")) << third.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + "/runs/run-2-host.log"));
  // Every accession number the LIS log holds was sent in one run only.
  const QString lisLog = fileText(folder + "/LIS.log");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_TRUE(lisLog.contains(QStringLiteral("PAT-%1-1").arg(run)));
  }
  // Run 2's samples are not played a second time.
  EXPECT_EQ(scalarOf(folder + "/VARENLUX1000.db", "SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum IN ('ADJ-CORT-2', "
                                                  "'QC-TSH-L1-2', 'QC-TSH-L2-2', 'PAT-2-1', 'PAT-2-2', 'PAT-2-3', "
                                                  "'PAT-2-4', 'PAT-2-5')"),
            0);
}

// A settings store named by the environment for another folder: the main job on a new folder is
// refused before anything is made, naming both and the way out, and that store stays as it was.
TEST(RunMainScript, AStoreOfAnotherFolderIsRefusedBeforeAnythingIsMade) {
  QTemporaryDir dir;
  const QString first = dir.filePath("A");
  const auto [store, before] = preparedStore(first);
  ASSERT_TRUE(before.contains(first + "/VARENLUX1000.db")) << before.toStdString();
  const QString second = dir.filePath("B");
  QProcessEnvironment environment = mainJobEnvironment(second);
  environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), store);
  QProcess job;
  start(job, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
  const Finished refused = finish(job);
  EXPECT_EQ(refused.exitCode, 2) << refused.output.toStdString();
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("the settings store %1, named by VARENLUX1000_SETTINGS, is the store of the "
                                                     "data folder %2")
                                          .arg(store, first)))
      << refused.errors.toStdString();
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("Unset VARENLUX1000_SETTINGS to use the folder's own store (%1/VARENLUX1000.ini)")
                                          .arg(second)))
      << refused.errors.toStdString();
  EXPECT_FALSE(refused.output.contains("demo run")) << refused.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(second));
  EXPECT_EQ(fileText(store), before);
}

namespace {

// A build folder whose host stops at the step that prepares the data folder: it says it got there
// (`<host>.reached`), waits for `<host>.go` and is refused there (exit code 1), having made nothing.
// Every other start of the host, and the simulators, are this build's.
QString buildWithAHostRefusedAtPreparing(const QString& folder) {
  for (const char* program : {"tools/simulator/vl-analyser-sim", "tools/lissim/vl-lis-sim", "tools/paths/vl-paths",
                              "tools/maindb/vl-maindb"}) {
    const QString target = QDir(folder).filePath(QLatin1String(program));
    if (!QDir().mkpath(QFileInfo(target).path()) ||
        !QFile::link(QDir(QStringLiteral(VL_BUILD_FOLDER)).filePath(QLatin1String(program)), target))
      return {};
  }
  const QString host = QDir(folder).filePath(QStringLiteral("host/varenlux-host"));
  QFile file(host);
  if (!QDir().mkpath(QFileInfo(host).path()) || !file.open(QIODevice::WriteOnly)) return {};
  const QByteArray text = QStringLiteral("#!/usr/bin/env bash\n"
                                         "case \" $* \" in *\" --demo-run \"*)\n"
                                         "  : >\"$0.reached\"; until [ -e \"$0.go\" ]; do sleep 0.05; done\n"
                                         "  echo 'the data folder could not be prepared (refused here)' >&2; exit 1 ;;\n"
                                         "esac\n"
                                         "exec '%1' \"$@\"\n")
                              .arg(QStringLiteral(VL_HOST_PROGRAM))
                              .toUtf8();
  if (file.write(text) != text.size() || !file.flush()) return {};
  file.close();
  return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ? host : QString();
}

}  // namespace

// A start refused while it prepares a new data folder, or stopped by SIGTERM there: it says so, ends
// with the host's exit code or 143, starts no simulator and takes away what it made (runs/, the lock
// file and the folder itself).
TEST(RunMainScript, AStartRefusedOrStoppedBeforeTheRunBeganLeavesNothingBehind) {
  const struct {
    const char* name;
    bool stop;
    int exitCode;
    const char* said;
  } cases[] = {
      {"refused", false, 1, "the demonstration run was not started: the host ended with exit code 1 before the worklist was in"},
      {"SIGTERM", true, 143, "the run was stopped by SIGTERM before the analyser simulator started; nothing was run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString host = buildWithAHostRefusedAtPreparing(dir.filePath("build"));
    ASSERT_FALSE(host.isEmpty());
    QProcessEnvironment environment = mainJobEnvironment(folder);
    environment.insert(QStringLiteral("VL_BUILD_DIR"), dir.filePath("build"));
    QProcess job;
    start(job, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
    ASSERT_TRUE(job.waitForStarted(kPatienceMs));
    for (int waited = 0; waited < kPatienceMs && job.state() == QProcess::Running && !QFileInfo::exists(host + ".reached");
         waited += 50)
      job.waitForFinished(50);
    ASSERT_EQ(job.state(), QProcess::Running) << job.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(folder + "/runs"));
    if (c.stop) {
      ASSERT_EQ(::kill(static_cast<pid_t>(job.processId()), SIGTERM), 0);
    }
    ASSERT_TRUE(QFile(host + ".go").open(QIODevice::WriteOnly));
    const Finished ended = finish(job);
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(QLatin1String(c.said))) << ended.errors.toStdString();
    EXPECT_FALSE(ended.output.contains("analyser simulator on")) << ended.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder)) << QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
  }
}

// A folder moved, then copied: each run writes in its own folder only (reports, LIS log, backups), its
// summary names those places, and its lines work when pasted although the path holds a space.
TEST(RunMainScript, AMovedOrCopiedFolderWritesInItselfOnly) {
  QTemporaryDir dir;
  const QString first = dir.filePath("data");
  ASSERT_EQ(runMainJob(first).exitCode, 0);
  const QString moved = dir.filePath("moved data");
  ASSERT_TRUE(QDir().rename(first, moved));
  const Finished there = runMainJob(moved);
  EXPECT_EQ(there.exitCode, 0) << there.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_TRUE(there.output.contains(QStringLiteral("the data folder was moved or copied: the store named the databases of %1")
                                        .arg(first)))
      << there.output.toStdString();
  // Each place quoted, so that it works pasted although the path holds a space.
  for (const QString& place : {QStringLiteral("Data folder: '%1'\n"), QStringLiteral("report layouts: '%1/layouts/'"),
                               QStringLiteral("backup copies: '%1/backups'"), QStringLiteral("reports this run printed (PDF) in '%1/reports': "),
                               QStringLiteral("LIS log: '%1/runs/run-2-lis.log' (what the LIS received)"),
                               QStringLiteral("this run's log: '%1/runs/run-2-host.log'\n"),
                               QStringLiteral("the workstation's LIS line log: '%1/LIS.log'\n")})
    EXPECT_TRUE(there.output.contains(place.arg(moved))) << place.toStdString() << "\n" << there.output.toStdString();
  EXPECT_FALSE(summaryOf(there.output).contains(first + "/")) << there.output.toStdString();
  // The summary's backup line, pasted into a shell as it stands.
  const QString backup = summaryLine(there.output, QStringLiteral("vl-backup' --run"));
  ASSERT_FALSE(backup.isEmpty()) << there.output.toStdString();
  const Finished pasted = run(QStringLiteral("bash"), {"-c", backup});
  EXPECT_EQ(pasted.exitCode, 0) << backup.toStdString() << "\n" << pasted.errors.toStdString();
  EXPECT_FALSE(QDir(moved + "/backups").isEmpty()) << pasted.output.toStdString();

  const QString copy = dir.filePath("copy");
  ASSERT_EQ(run(QStringLiteral("cp"), {"-a", moved, copy}).exitCode, 0);
  const int movedReports = pdfsIn(moved + "/reports");
  const QString movedLisLog = fileText(moved + "/LIS.log");
  const Finished copied = runMainJob(copy);
  EXPECT_EQ(copied.exitCode, 0) << copied.output.toStdString();
  EXPECT_EQ(pdfsIn(moved + "/reports"), movedReports);
  EXPECT_EQ(fileText(moved + "/LIS.log"), movedLisLog);
  EXPECT_GT(pdfsIn(copy + "/reports"), movedReports);
  EXPECT_GT(fileText(copy + "/LIS.log").size(), movedLisLog.size());
  EXPECT_FALSE(summaryOf(copied.output).contains(moved + "/")) << copied.output.toStdString();
  EXPECT_TRUE(copied.output.contains("demo run 3 worklist: 8 samples added")) << copied.output.toStdString();
}

// A run whose every report failed (its print folder cannot be made), or that sent none of the results it
// finished (the lab's LIS configuration sends nothing by itself): the summary says so first and the job
// ends with the exit code the usage lists.
TEST(RunMainScript, ARunThatPrintedOrSentNothingItFinishedSaysSoFirstAndEndsNonZero) {
  const struct {
    const char* name;
    bool blockPrinting;
    int exitCode;
    const char* said;
  } cases[] = {
      {"every report failed", true, 11, "\nFAILED: no report of this run was printed: "},
      {"nothing sent to the LIS", false, 12, "\nFAILED: none of the 15 results this run finished was sent to the LIS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder}).exitCode, 0);
    if (c.blockPrinting) {
      const QString blocked = dir.filePath("not a folder");
      QFile file(blocked);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_TRUE(setPrintFolder(folder, blocked + QStringLiteral("/reports")));
    } else {
      platform::db::Connection::open(folder + "/VARENLUX1000.db")
          ->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISMode = 1, IC_LISActive = -1, IC_LISConnStr = "
                                   "'N81', IC_LISBaudRate = 9600, IC_LISAutoSendPat = 0, IC_LISAutoSendCtl = 0, "
                                   "IC_LISAutoSendAdj = 0, IC_LISAutoSendVer = 0"));
    }
    const Finished ended = runMainJob(folder);
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.output.toStdString();
    const qsizetype summary = ended.output.indexOf(QStringLiteral("\nData folder: "));
    ASSERT_GT(summary, 0) << ended.output.toStdString();
    const qsizetype failed = ended.output.lastIndexOf(QLatin1String(c.said), summary);
    EXPECT_GT(failed, 0) << ended.output.toStdString();
    // It opens the summary: no blank line between it and the rest.
    EXPECT_FALSE(ended.output.mid(failed + 1, summary - failed - 1).contains(QStringLiteral("\n\n")));
    if (c.blockPrinting) {
      EXPECT_TRUE(summaryOf(ended.output).contains(QStringLiteral("\n  reports this run printed: 0\n")))
          << ended.output.toStdString();
    }
  }
}

namespace {

// The data folder's own settings, as the README has a person name them for the programs and scripts.
QProcessEnvironment withSettingsOf(const QString& folder) {
  QProcessEnvironment environment = plainEnvironment();
  environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), folder + QStringLiteral("/VARENLUX1000.ini"));
  // The scripts ask this build's vl-paths for the store's places.
  environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
  return environment;
}

Finished restoreBackup(const QString& folder) {
  return run(QStringLiteral("bash"), {QStringLiteral(VL_SCRIPTS_FOLDER "/restore-backup.sh")}, withSettingsOf(folder));
}

}  // namespace

// The README's restore on a folder the main job made: backed up after run 1, run 2 played, the backup
// restored while a host holds the folder (refused, nothing changed) and then with the folder free; the
// next run goes on from the restored data (run 2 again, the earlier run 2's logs kept apart).
TEST(RunMainScript, TheDataRestoredFromItsBackupCopiesByTheReadmesProcedureGoesOn) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const QString main = folder + "/VARENLUX1000.db";
  ASSERT_EQ(runMainJob(folder).exitCode, 0);
  const Finished backup = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, withSettingsOf(folder));
  ASSERT_EQ(backup.exitCode, 0) << backup.errors.toStdString();
  const Finished second = runMainJob(folder);
  ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
  ASSERT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples"), 2 * demoSamples());

  {
    host::DataFolder running(folder);
    ASSERT_TRUE(running.claim());
    const Finished refused = restoreBackup(folder);
    EXPECT_EQ(refused.exitCode, 8) << refused.errors.toStdString();
    // The holder named as the system tells it: here this test's process, which holds the folder as a host does.
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("the data folder %1 is in use: its lock file %1/VARENLUX1000.lock is held by "
                                                       "process %2 of the account ")
                                            .arg(folder)
                                            .arg(::getpid())))
        << refused.errors.toStdString();
    EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples"), 2 * demoSamples());
  }
  // A copy that cannot be made (here its place is taken by a folder) puts back what was there: all or none.
  const QString inTheWay = folder + "/VARENLUX1000Errors.db.restoring";
  ASSERT_TRUE(QDir().mkpath(inTheWay));
  const Finished cut = restoreBackup(folder);
  EXPECT_EQ(cut.exitCode, 1) << cut.errors.toStdString();
  EXPECT_TRUE(cut.errors.contains(QStringLiteral("%1/VARENLUX1000Errors.db could not be restored").arg(folder)))
      << cut.errors.toStdString();
  EXPECT_TRUE(cut.errors.contains(QStringLiteral("the databases are as they were, nothing was restored"))) << cut.errors.toStdString();
  EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples"), 2 * demoSamples());
  EXPECT_TRUE(QFileInfo::exists(folder + "/VARENLUX1000Errors.db"));
  EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("before-restore-*")}, QDir::Dirs).isEmpty());
  ASSERT_TRUE(QDir().rmdir(inTheWay));

  const QString settingsBefore = fileText(folder + "/VARENLUX1000.ini");
  const Finished restored = restoreBackup(folder);
  ASSERT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
  for (const char* database : {"VARENLUX1000.db", "VARENLUX1000Errors.db", "VARENLUX1000Languages.db"})
    EXPECT_TRUE(restored.output.contains(QStringLiteral("%1/%2 restored from %1/backups/").arg(folder, QLatin1String(database))))
        << restored.output.toStdString();
  EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples"), demoSamples());
  EXPECT_EQ(platform::db::Connection::open(main)->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  EXPECT_EQ(fileText(folder + "/VARENLUX1000.ini"), settingsBefore);
  const QStringList aside = QDir(folder).entryList({QStringLiteral("before-restore-*")}, QDir::Dirs);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(folder + "/" + aside.front() + "/VARENLUX1000.db"));

  const Finished third = runMainJob(folder);
  EXPECT_EQ(third.exitCode, 0) << third.output.toStdString();
  // Run 2 is gone from the restored data, but its logs and the LIS log have seen it: it is never played again.
  EXPECT_TRUE(third.output.contains("demo run 3 worklist: 8 samples added")) << third.output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(folder + "/runs/run-2-host.log"));
  EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples"), 2 * demoSamples());
  EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples WHERE Sam_Status < 20"), 0);
  EXPECT_TRUE(summaryOf(third.output).contains(" samples, over 2 demonstration run(s)\n")) << third.output.toStdString();
}

// A restore over newer work (run 1, a backup, run 2, that backup restored, run 3): keys go on after the
// highest run 2 handed out, whose numbers its reports, run logs and the LIS log already carry; the restore
// names run 2's samples, which it took away, by key, accession number and test, in its output and in a
// file beside the folder of the databases set aside, and the next start says in the event log where that
// file is.
TEST(RunMainScript, ARestoreOverNewerWorkGivesNoKeyTwiceAndNamesTheWorkItTookAway) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const QString main = folder + "/VARENLUX1000.db";
  const QStringList tables{"Samples", "Results", "AdjustmentHistories", "AdjustorSamples"};
  const auto highest = [&] {
    QMap<QString, int> keys;
    const auto db = platform::db::Connection::open(main);
    for (const QString& table : tables)
      keys[table] = db->scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(table)).toInt();
    return keys;
  };
  ASSERT_EQ(runMainJob(folder).exitCode, 0);
  const QMap<QString, int> backedUp = highest();
  const Finished backup = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, withSettingsOf(folder));
  ASSERT_EQ(backup.exitCode, 0) << backup.errors.toStdString();
  ASSERT_EQ(runMainJob(folder).exitCode, 0);
  const QMap<QString, int> handedOut = highest();
  for (const QString& table : tables) ASSERT_GT(handedOut[table], backedUp[table]) << table.toStdString();
  // Run 2's samples as the list names them: each begun after the backup and finished.
  const QStringList takenAway =
      platform::db::Connection::open(main)
          ->scalar(QStringLiteral("SELECT group_concat('sample ' || Sam_ID || ', accession ' || Sam_AccessionNum || ': ', '|') "
                                  "FROM (SELECT * FROM Samples WHERE Sam_ID > ? ORDER BY Sam_ID)"),
                   {backedUp["Samples"]})
          .toString()
          .split(QLatin1Char('|'));
  ASSERT_EQ(takenAway.size(), handedOut["Samples"] - backedUp["Samples"]);

  const Finished restored = restoreBackup(folder);
  ASSERT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
  const QStringList aside = QDir(folder).entryList({QStringLiteral("before-restore-*")}, QDir::Dirs);
  ASSERT_EQ(aside.size(), 1);
  const QString list = QStringLiteral("%1/%2.work-after-backup.txt").arg(folder, aside.front());
  const QString listed = fileText(list);
  for (const QString& said : {restored.output, listed}) {
    EXPECT_TRUE(said.contains(QStringLiteral("was made, which the restore took away (their reports and what the LIS was sent "
                                             "stay as they were): %1\n")
                                  .arg(takenAway.size())))
        << said.toStdString();
    for (const QString& sample : takenAway) {
      const QRegularExpression line(QRegularExpression::escape(sample) + QStringLiteral("[^\\n(]+ \\(begun after the backup; finished\\)\n"));
      EXPECT_TRUE(said.contains(line)) << sample.toStdString() << "\n" << said.toStdString();
    }
  }
  EXPECT_TRUE(restored.output.contains(QStringLiteral("the list is in %1, and the next start").arg(list))) << restored.output.toStdString();
  // Nothing set aside but the databases and their side files.
  for (const QString& name : QDir(folder + "/" + aside.front()).entryList(QDir::Files | QDir::Hidden))
    EXPECT_TRUE(name.startsWith(QLatin1String("VARENLUX1000"))) << name.toStdString();
  EXPECT_EQ(scalarOf(main, "SELECT max(Sam_ID) FROM Samples"), backedUp["Samples"]);

  const Finished third = runMainJob(folder);
  ASSERT_EQ(third.exitCode, 0) << third.output.toStdString();
  const auto db = platform::db::Connection::open(main);
  for (const QString& table : tables) {
    SCOPED_TRACE(table.toStdString());
    EXPECT_GT(db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE rowid > ?").arg(table), {backedUp[table]}).toInt(), 0);
    // Run 3's rows take the numbers after run 2's, never one of them.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE rowid > ? AND rowid <= ?").arg(table),
                         {backedUp[table], handedOut[table]})
                  .toInt(),
              0);
  }
  // The first start after the restore said where the list is, once.
  const QString logged = platform::db::Connection::open(folder + "/VARENLUX1000Errors.db")
                             ->scalar(QStringLiteral("SELECT group_concat(AdditionalString, '|') FROM ZEPErrors WHERE Source = 'Restore'"))
                             .toString();
  EXPECT_EQ(logged.count(list), 1) << logged.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + "/restore-work-list"));
}

// The summary counts what it says: the reports of this run apart from the late reports of an earlier run
// the host printed at its start, and the demonstration runs the data holds (not the run's number).
TEST(RunMainScript, TheSummaryCountsThisRunsReportsApartFromLateOnesAndTheRunsTheDataHolds) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const QString main = folder + "/VARENLUX1000.db";
  // Run 5 is in the data, played and printed: the main job's runs are 6 and 7.
  ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--demo-run", "5"}).exitCode, 0);
  {
    const auto db = platform::db::Connection::open(main);
    db->Execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20"));
    db->Execute(QStringLiteral("INSERT INTO SampleAutoPrints (SAP_SamplesID) SELECT Sam_ID FROM Samples"));
    db->Execute(QStringLiteral("DELETE FROM AdjustmentAutoPrintsDue"));
    ASSERT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")).toInt(), 0);
  }
  // Run 6 cannot print (its print folder cannot be made): its reports stay owed.
  const QString blocked = dir.filePath("not a folder");
  QFile file(blocked);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_TRUE(setPrintFolder(folder, blocked + "/reports"));
  const Finished unprinted = runMainJob(folder);
  ASSERT_EQ(unprinted.exitCode, 11) << unprinted.output.toStdString();
  const int owed = scalarOf(main, "SELECT (SELECT COUNT(*) FROM SampleAutoPrintsDue) + (SELECT COUNT(*) FROM AdjustmentAutoPrintsDue)");
  ASSERT_GT(owed, 0);

  // Run 7 prints run 6's reports late at its start, then its own.
  const QString printed = dir.filePath("printed");
  ASSERT_TRUE(QDir().mkpath(printed));
  ASSERT_TRUE(setPrintFolder(folder, printed));
  const Finished seventh = runMainJob(folder);
  EXPECT_EQ(seventh.exitCode, 0) << seventh.output.toStdString();
  EXPECT_TRUE(seventh.output.contains("demo run 7 worklist")) << seventh.output.toStdString();
  EXPECT_TRUE(seventh.output.contains(QStringLiteral("%1 automatic reports printed late").arg(owed))) << seventh.output.toStdString();
  const int pdfs = pdfsIn(printed);
  ASSERT_GT(pdfs, owed);
  const QString summary = summaryOf(seventh.output);
  EXPECT_TRUE(summary.contains(QStringLiteral("reports this run printed (PDF) in '%1': %2 (and %3 late reports of earlier runs)\n")
                                   .arg(printed)
                                   .arg(pdfs - owed)
                                   .arg(owed)))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains(" samples, over 3 demonstration run(s)\n")) << summary.toStdString();
  // The run's 13 doses (its 15 results less the cortisol adjustor's two readings), each checked on its kit's curve.
  EXPECT_TRUE(summary.contains("\n  doses: each of the 13 doses this run stored is the one its kit's curve gives for its count, "
                               "2 finished results without a dose (adjustor readings, results not reportable)\n"))
      << summary.toStdString();
  // Its cortisol and FT4 patients read the doses worked by hand from their kits' rows: cortisol at half the zero
  // calibrator the run's adjustor measured (130100 of 260200): 250 (1 - 0.5) / (0.5 - 0.02) nmol/L; FT4 at 776000 on
  // the catalogue's adjustment (slope 0.96, intercept -800), y = 776800 / 0.96:
  // e^((-ln(-1775000 / (y - 1800000) - 1) + 2.609) / 1.05) pmol/L.
  const auto doseOf = [&](const char* accession) {
    return platform::db::Connection::open(main)
        ->scalar(QStringLiteral("SELECT Res_CalcAnswer FROM Results INNER JOIN Samples ON Sam_ID = Res_SamplesID WHERE "
                                "Sam_AccessionNum = ? AND Res_Status = 20"),
                 {QString::fromLatin1(accession)})
        .toDouble();
  };
  EXPECT_NEAR(doseOf("PAT-7-4"), 250.0 * 0.5 / 0.48, 1e-9);
  EXPECT_NEAR(doseOf("PAT-7-5"), 14.992459695100273, 1e-9);
  // The run's end line counts its one adjustment as one; the data folder's setup, said by the
  // preparation and again by the run's start, is shown once.
  EXPECT_TRUE(seventh.output.contains(QStringLiteral(", 1 adjustment finished, "))) << seventh.output.toStdString();
  EXPECT_EQ((QLatin1Char('\n') + seventh.output).count(QStringLiteral("\nsettings store: ")), 1) << seventh.output.toStdString();
}

// The summary names where printed reports go as the host found the place at the run's end, not as it was
// at its start: a print folder that could not be made when the host started, and could once the run was
// under way, is the folder the summary counts this run's reports in.
TEST(RunMainScript, TheSummaryNamesThePrintPlaceAsItIsAtTheRunsEnd) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--demo-run", "5"}).exitCode, 0);
  const QString blocked = dir.filePath("not a folder");
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString printTo = blocked + "/reports";
  ASSERT_TRUE(setPrintFolder(folder, printTo));
  QProcess job;
  start(job, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, mainJobEnvironment(folder));
  // Once the host said at its start that the folder cannot be made and the run is under way (a tube
  // loaded), the file in its way goes.
  const QString startLine = QStringLiteral("printed reports go to no printer: the print folder %1 cannot be made").arg(printTo);
  bool said = false;
  for (int waited = 0; waited < kPatienceMs && !said && job.state() != QProcess::NotRunning; waited += 50) {
    job.waitForFinished(50);
    for (const QFileInfo& log : QDir(folder + "/runs").entryInfoList({QStringLiteral("*-host.log")}, QDir::Files)) {
      const QString text = fileText(log.filePath());
      said = said || (text.contains(startLine) && text.contains(QStringLiteral("a tube was loaded")));
    }
  }
  ASSERT_TRUE(said) << job.readAllStandardOutput().toStdString();
  ASSERT_TRUE(QFile::remove(blocked));
  const Finished done = finish(job);
  const QString summary = summaryOf(done.output);
  EXPECT_TRUE(done.output.contains(startLine)) << done.output.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("reports this run printed (PDF) in '%1': ").arg(printTo))) << summary.toStdString();
  EXPECT_FALSE(summary.contains(QStringLiteral("no printer"))) << summary.toStdString();
}

namespace {

// A cupsd of the test's own on a socket in a folder of its own, with one queue VLQ that prints into
// /dev/null; stopped at the end. Only root may start a cupsd so: why() says what is missing.
class PrivateCupsQueue {
 public:
  PrivateCupsQueue() {
    if (::geteuid() != 0) {
      m_why = QStringLiteral("a cupsd of the test's own needs root");
      return;
    }
    for (const char* tool : {"cupsd", "lpadmin", "cupsenable", "cupsdisable"})
      if (executable(tool).isEmpty()) m_why = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    if (!QFileInfo::exists(kDescription)) m_why = QStringLiteral("%1 is not installed").arg(kDescription);
    if (!m_why.isEmpty()) return;
    const QString root = m_dir.path();
    for (const char* sub : {"spool", "cache", "state", "log", "tmp"}) QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    m_socket = root + QStringLiteral("/cups.sock");
    const QString daemon = QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                               .arg(m_socket);
    const QString files = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                         "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                         "PageLog %1/log/page_log\nSystemGroup root\nFileDevice Yes\n")
                              .arg(root);
    if (!write(root + "/cupsd.conf", daemon) || !write(root + "/cups-files.conf", files)) {
      m_why = QStringLiteral("the cupsd configuration was not written in %1").arg(root);
      return;
    }
    m_cupsd.start(executable("cupsd"), {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    for (int waited = 0; waited < kPatienceMs && !QFileInfo::exists(m_socket) && m_cupsd.state() != QProcess::NotRunning; waited += 50)
      m_cupsd.waitForFinished(50);
    if (!QFileInfo::exists(m_socket)) {
      m_why = QStringLiteral("cupsd opened no socket: %1").arg(fileText(root + "/log/error_log"));
      return;
    }
    if (!tool("lpadmin", {"-p", "VLQ", "-E", "-v", "file:///dev/null", "-P", kDescription}))
      m_why = QStringLiteral("lpadmin could not add the queue VLQ");
  }
  ~PrivateCupsQueue() {
    if (m_cupsd.state() == QProcess::NotRunning) return;
    m_cupsd.terminate();
    if (!m_cupsd.waitForFinished(kPatienceMs)) m_cupsd.kill();
    m_cupsd.waitForFinished(kPatienceMs);
  }
  const QString& why() const { return m_why; }
  const QString& socket() const { return m_socket; }
  // cupsenable, cupsdisable, lpadmin with the arguments on this cupsd; whether it ended with 0.
  bool tool(const char* name, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), m_socket);
    process.setProcessEnvironment(environment);
    process.start(executable(name), arguments);
    return process.waitForFinished(kPatienceMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

 private:
  static constexpr const char* kDescription = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
  // The program on PATH, else in /usr/sbin (an account whose PATH has no sbin).
  static QString executable(const char* name) {
    const QString onPath = QStandardPaths::findExecutable(QLatin1String(name));
    return onPath.isEmpty() ? QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/sbin")}) : onPath;
  }
  static bool write(const QString& path, const QString& text) {
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
  }
  QTemporaryDir m_dir{QStringLiteral("/tmp/vl-cups-XXXXXX")};
  QString m_socket;
  QString m_why;
  QProcess m_cupsd;
};

int reportsOwed(const QString& folder) {
  return scalarOf(folder + "/VARENLUX1000.db",
                  "SELECT (SELECT COUNT(*) FROM SampleAutoPrintsDue) + (SELECT COUNT(*) FROM AdjustmentAutoPrintsDue)");
}

}  // namespace

// A printer queue stopped (paused) while a run printed leaves its reports owed; the next run starts with
// the queue still stopped, and it comes back during the run: the earlier run's reports print then, and the
// summary counts them apart from this run's and names the queue as it is at the end.
TEST(RunMainScript, EarlierRunsReportsPrintedOnceTheQueueCameBackAreSaidApart) {
  PrivateCupsQueue cups;
  if (!cups.why().isEmpty()) GTEST_SKIP() << cups.why().toStdString();
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--demo-run", "5"}).exitCode, 0);
  ASSERT_TRUE(setPrintFolder(folder, QString()));
  QProcessEnvironment environment = mainJobEnvironment(folder);
  environment.insert(QStringLiteral("CUPS_SERVER"), cups.socket());
  environment.insert(QStringLiteral("PRINTER"), QStringLiteral("VLQ"));
  ASSERT_TRUE(cups.tool("cupsdisable", {"VLQ"}));
  QProcess first;
  start(first, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
  const Finished unprinted = finish(first);
  ASSERT_EQ(unprinted.exitCode, 11) << unprinted.output.toStdString();
  const int owed = reportsOwed(folder);
  ASSERT_GT(owed, 0);

  // The next run (its log one the first did not leave): once a tube was loaded, the queue comes back.
  const QStringList before = QDir(folder + "/runs").entryList({QStringLiteral("*-host.log")}, QDir::Files);
  QProcess second;
  start(second, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
  bool loaded = false;
  for (int waited = 0; waited < kPatienceMs && !loaded && second.state() != QProcess::NotRunning; waited += 50) {
    second.waitForFinished(50);
    for (const QString& log : QDir(folder + "/runs").entryList({QStringLiteral("*-host.log")}, QDir::Files))
      loaded = loaded || (!before.contains(log) && fileText(folder + "/runs/" + log).contains(QStringLiteral("a tube was loaded")));
  }
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(cups.tool("cupsenable", {"VLQ"}));
  const Finished done = finish(second);
  EXPECT_EQ(done.exitCode, 0) << done.output.toStdString();
  EXPECT_TRUE(done.output.contains(
      QStringLiteral("printed reports go to printer queue VLQ, which cannot take a report now (printer queue VLQ is stopped")))
      << done.output.toStdString();
  const QString summary = summaryOf(done.output);
  EXPECT_TRUE(summary.contains(QStringLiteral("  printed reports go to printer queue VLQ, which accepts jobs (at the run's end)\n")))
      << summary.toStdString();
  static const QRegularExpression printedLine(QStringLiteral("  reports this run printed: (\\d+) \\(and (\\d+) late reports of earlier runs\\)\n"));
  const QRegularExpressionMatch printed = printedLine.match(summary);
  ASSERT_TRUE(printed.hasMatch()) << summary.toStdString();
  EXPECT_EQ(printed.captured(2).toInt(), owed) << done.output.toStdString();
  EXPECT_EQ(reportsOwed(folder), 0) << done.output.toStdString();
}

// The summary's reads of the run's own rows go through a range of an index, never every sample or
// result a lab's folder holds: the demonstration runs the data holds (by accession number), this run's
// results (by key) and the samples waiting for their cups (by status).
TEST(RunMainScript, TheSummaryReadsARangeOfAnIndexNotEveryRow) {
  schema::testing::TestDataFolder data(schema::DatabaseCreator::Catalogue::Empty, 45950.25);
  platform::db::Connection& main = data.open(schema::DatabaseKind::Main);
  int read = 0;
  for (const maindb::MainJobCounts::Count& count : maindb::MainJobCounts::counts()) {
    const std::string key = count.key;
    if (key != "DEMO_RUNS" && key != "FINISHED_AFTER" && key != "SENT_AFTER" && key != "INTERRUPTED_AFTER" &&
        key != "PENDING" && key != "IN_PROCESS" && key != "UNMEASURED_AFTER" && key != "NAMELESS_AFTER")
      continue;
    ++read;
    SCOPED_TRACE(key);
    const QStringList steps = schema::testing::queryPlanSteps(main, count.sql);
    ASSERT_FALSE(steps.isEmpty());
    for (const QString& step : steps)
      EXPECT_FALSE(step.startsWith(QLatin1String("SCAN Samples")) || step.startsWith(QLatin1String("SCAN Results")))
          << steps.join("; ").toStdString();
  }
  EXPECT_EQ(read, 8);
  // The samples in process it names: a range of the status index, never every sample.
  const QStringList named = schema::testing::queryPlanSteps(main, maindb::MainJobCounts::samplesInProcessNamed());
  ASSERT_FALSE(named.isEmpty());
  EXPECT_TRUE(schema::testing::fullScans(named).isEmpty()) << named.join("; ").toStdString();
}

namespace {

// The LIS configuration of the folder's main database as one line: mode, active, port, the four kinds
// sent by themselves.
QString lisRowOf(const QString& folder) {
  const auto row = platform::db::Connection::open(folder + QStringLiteral("/VARENLUX1000.db"));
  return row
      ->scalar(QStringLiteral("SELECT IC_LISMode || ' ' || IC_LISActive || ' ' || IC_LISComPort || ' ' || IC_LISAutoSendPat || "
                              "IC_LISAutoSendCtl || IC_LISAutoSendAdj || IC_LISAutoSendVer FROM VarenluxConfiguration"))
      .toString();
}

Finished switchLis(const QString& folder, const QStringList& arguments) {
  return run(QStringLiteral("bash"), QStringList{QStringLiteral(VL_SCRIPTS_FOLDER "/switch-lis.sh")} + arguments,
             withSettingsOf(folder));
}

}  // namespace

// The lab's LIS switched on and then off between demonstration runs: each run keeps the lab's choice, and
// only a folder that never had a LIS configured gets the demonstration's own.
TEST(RunMainScript, TheLabsLisChoiceOnOrOffIsKeptByTheDemonstrationRuns) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder}).exitCode, 0);
  const struct {
    const char* name;
    QStringList switched;
    const char* row;
  } steps[] = {
      {"on for patients", {"on", "--port", "3", "--send", "patients"}, "1 -1 3 -1000"},
      {"off", {"off"}, "0 -1 3 -1000"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const Finished switched = switchLis(folder, step.switched);
    ASSERT_EQ(switched.exitCode, 0) << switched.errors.toStdString();
    ASSERT_EQ(lisRowOf(folder), QLatin1String(step.row));
    const Finished job = runMainJob(folder);
    EXPECT_TRUE(job.output.contains("LIS configuration of the lab kept")) << job.output.toStdString();
    EXPECT_FALSE(job.output.contains("LIS turned on for the demonstration")) << job.output.toStdString();
    EXPECT_EQ(lisRowOf(folder), QLatin1String(step.row));
  }
}

namespace {

// The results the LIS acknowledged during run `run` of the folder, as its host's log names them.
QList<int> acknowledgedIn(const QString& folder, int run) {
  static const QRegularExpression line(QStringLiteral("results acknowledged by the LIS(?: and booked)?: ([0-9, ]+)"));
  QList<int> ids;
  for (auto found = line.globalMatch(fileText(QStringLiteral("%1/runs/run-%2-host.log").arg(folder).arg(run)));
       found.hasNext();)
    for (const QString& id : found.next().captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts)) ids << id.toInt();
  return ids;
}

int lastResultOf(const QString& folder) {
  return scalarOf(folder + QStringLiteral("/VARENLUX1000.db"), QStringLiteral("SELECT COALESCE(MAX(Res_ID), 0) FROM Results"));
}

// The README's command that tags a result for the LIS by hand, for `id` on the folder's main database.
QStringList readmeTagCommand(const QString& folder, int id) {
  static const QRegularExpression command(
      QStringLiteral("^    sqlite3 \\S+ \"(UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = )N\"$"),
      QRegularExpression::MultilineOption);
  const QRegularExpressionMatch found = command.match(roadtest::documentationText(QStringLiteral(VL_README)));
  if (!found.hasMatch()) return {};
  return {folder + QStringLiteral("/VARENLUX1000.db"), found.captured(1) + QString::number(id)};
}

}  // namespace

// The lab switches its LIS off, runs, and switches it on again: the run made while it was off is owed
// nothing, so the next run sends its own results only and says what the LIS acknowledged; a result of
// the run made while it was off goes to the LIS when the lab tags it by hand as the README says.
TEST(RunMainScript, WhatFinishedWhileTheLabsLisWasOffIsNeverSentByItselfAndGoesWhenTaggedByHand) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const QString database = folder + QStringLiteral("/VARENLUX1000.db");
  ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder}).exitCode, 0);
  ASSERT_EQ(switchLis(folder, {"off"}).exitCode, 0);
  const Finished whileOff = runMainJob(folder);
  ASSERT_EQ(whileOff.exitCode, 0) << whileOff.output.toStdString();
  const int lastWhileOff = lastResultOf(folder);
  const int finishedWhileOff = scalarOf(database, QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20"));
  ASSERT_GT(finishedWhileOff, 0);
  EXPECT_EQ(scalarOf(database, QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue")), 0);
  EXPECT_TRUE(summaryOf(whileOff.output)
                  .contains(QStringLiteral("  LIS: 0 results acknowledged by the LIS during this run (this run's and any "
                                           "that earlier runs still owed it); 0 of this run's results sent, 0 tagged and "
                                           "waiting for the LIS\n")))
      << summaryOf(whileOff.output).toStdString();

  ASSERT_EQ(switchLis(folder, {"on", "--port", "1"}).exitCode, 0);
  const Finished switchedOn = runMainJob(folder);
  ASSERT_EQ(switchedOn.exitCode, 0) << switchedOn.output.toStdString();
  const QList<int> acknowledged = acknowledgedIn(folder, 2);
  ASSERT_FALSE(acknowledged.isEmpty()) << switchedOn.output.toStdString();
  for (const int id : acknowledged) EXPECT_GT(id, lastWhileOff);
  EXPECT_EQ(scalarOf(database, QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID <= %1 AND "
                                              "(Res_LISSendCount > 0 OR Res_LISSendTag <> 0)")
                                   .arg(lastWhileOff)),
            0);
  EXPECT_FALSE(switchedOn.output.contains(QStringLiteral("owed a judgement from before this start"))) << switchedOn.output.toStdString();
  EXPECT_TRUE(summaryOf(switchedOn.output)
                  .contains(QStringLiteral("  LIS: %1 results acknowledged by the LIS during this run (").arg(acknowledged.size())))
      << summaryOf(switchedOn.output).toStdString();

  const int byHand = scalarOf(database, QStringLiteral("SELECT MIN(Res_ID) FROM Results WHERE Res_Status >= 20"));
  const QStringList tag = readmeTagCommand(folder, byHand);
  ASSERT_FALSE(tag.isEmpty()) << "the README gives no command that tags a result by hand";
  const Finished tagged = run(QStringLiteral("sqlite3"), tag);
  ASSERT_EQ(tagged.exitCode, 0) << tagged.errors.toStdString();
  const int waiting = scalarOf(database, QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0"));
  const Finished next = runMainJob(folder);
  ASSERT_EQ(next.exitCode, 0) << next.output.toStdString();
  EXPECT_TRUE(next.output.contains(QStringLiteral(": %1 results tagged for the LIS before this start wait to be sent").arg(waiting)))
      << next.output.toStdString();
  EXPECT_TRUE(acknowledgedIn(folder, 3).contains(byHand)) << next.output.toStdString();
  EXPECT_EQ(scalarOf(database, QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID <= %1 AND Res_LISSendCount > 0")
                                   .arg(lastWhileOff)),
            1);
}

namespace {

const char* const kDatabases[] = {"VARENLUX1000", "VARENLUX1000Errors", "VARENLUX1000Languages"};

// A copy of the folder's database `name` in its backup folder under the name a backup run gives it at
// `moment`, marked with that moment (table RestoreMark); in write-ahead-log mode as an earlier build
// made its copies, else in rollback-journal mode.
bool makeCopy(const QString& folder, const char* name, const QString& moment, bool writeAheadLog) {
  const QString copy = QStringLiteral("%1/backups/%2%3.bak").arg(folder, QLatin1String(name), moment);
  if (!QDir().mkpath(folder + QStringLiteral("/backups")) ||
      !QFile::copy(QStringLiteral("%1/%2.db").arg(folder, QLatin1String(name)), copy))
    return false;
  return run(QStringLiteral("sqlite3"),
             {copy, QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE IF NOT EXISTS RestoreMark (Moment TEXT); DELETE FROM "
                                   "RestoreMark; INSERT INTO RestoreMark VALUES ('%2');")
                        .arg(writeAheadLog ? QStringLiteral("WAL") : QStringLiteral("DELETE"), moment)})
             .exitCode == 0;
}

// The marks of the folder's three databases (empty for one without a mark, "-" for one not there).
QStringList marksOf(const QString& folder) {
  QStringList marks;
  for (const char* name : kDatabases) {
    const QString path = QStringLiteral("%1/%2.db").arg(folder, QLatin1String(name));
    if (!QFileInfo::exists(path)) {
      marks << QStringLiteral("-");
      continue;
    }
    // As a URI names it: a '?', '#' or '%' in the path is escaped.
    const QString uriPath = QString(path).replace(QLatin1Char('%'), QStringLiteral("%25")).replace(QLatin1Char('?'), QStringLiteral("%3f")).replace(QLatin1Char('#'), QStringLiteral("%23"));
    const Finished read = run(QStringLiteral("sqlite3"), {QStringLiteral("file:%1?immutable=1").arg(uriPath),
                                                          QStringLiteral("SELECT Moment FROM RestoreMark")});
    marks << (read.exitCode == 0 ? read.output.trimmed() : QString());
  }
  return marks;
}

// The restore in a session of its own (a signal a test sends to the session reaches it as a Ctrl-C does
// a terminal's job), under a shell that answers the restore's exit code, 128 and the signal's number for
// a restore a signal ended; with SIGINT ignored, as a job started in the background or by nohup has it.
Finished restoreWith(const QStringList& arguments, const QProcessEnvironment& environment, bool interruptIgnored = false) {
  const QString session = interruptIgnored ? QStringLiteral("trap '' INT; trap : TERM HUP; bash \"$0\" \"$@\"; exit $?")
                                           : QStringLiteral("trap : INT TERM HUP; bash \"$0\" \"$@\"; exit $?");
  return run(QStringLiteral("setsid"),
             QStringList{QStringLiteral("--wait"), QStringLiteral("bash"), QStringLiteral("-c"), session, QStringLiteral(VL_SCRIPTS_FOLDER "/restore-backup.sh")} +
                 arguments,
             environment);
}

// A command of the restore's put on PATH ahead of the real one: when its arguments match `pattern` (a
// pattern of the shell's `case`, a space in it escaped) it sends `signal` to the restore (`toSession`: to the restore's whole session, as a
// terminal's Ctrl-C does), after doing its work, after half of it (the first half of the file `cp`
// copies: a copy cut short), or instead of it (then running `instead`).
struct Seam {
  enum class When { After, HalfWay, Instead };
  const char* command;
  const char* pattern;
  int signal;
  When when = When::After;
  bool toSession = false;
  const char* instead = "exit 1";
};

bool putSeam(const QString& bin, const Seam& seam, QProcessEnvironment& environment) {
  const QString real = QStandardPaths::findExecutable(QLatin1String(seam.command));
  if (real.isEmpty() || !QDir().mkpath(bin)) return false;
  const QString send = QStringLiteral("kill -%1 %2").arg(seam.signal).arg(seam.toSession ? QStringLiteral("0") : QStringLiteral("\"$PPID\""));
  QString act;
  switch (seam.when) {
    case Seam::When::After:
      act = QStringLiteral("'%1' \"$@\"; code=$?; %2; exit $code").arg(real, send);
      break;
    case Seam::When::HalfWay:  // cp -T SOURCE DESTINATION
      act = QStringLiteral("head -c $(($(stat -c %s \"$2\") / 2)) \"$2\" >\"$3\"; %1; exit 1").arg(send);
      break;
    case Seam::When::Instead:
      act = QStringLiteral("%1; %2").arg(send, QLatin1String(seam.instead));
      break;
  }
  QFile file(bin + QLatin1Char('/') + QLatin1String(seam.command));
  const QByteArray text =
      QStringLiteral("#!/bin/sh\ncase \"$*\" in %1) %2 ;; esac\nexec '%3' \"$@\"\n").arg(QLatin1String(seam.pattern), act, real).toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return false;
  file.close();
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner)) return false;
  environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
  return true;
}

// The bytes of each file of the folder (not its folders), by name: what a restore that ended without
// restoring must leave as it was.
QMap<QString, QByteArray> filesOf(const QString& folder) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    QFile file(folder + QLatin1Char('/') + name);
    files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)"));
  }
  return files;
}

QStringList asideFolders(const QString& folder) { return QDir(folder).entryList({QStringLiteral("before-restore-*")}, QDir::Dirs); }

// Two backup runs of a prepared folder: one of an earlier build, its main database copied a second
// before the others and in write-ahead-log mode, and one 27 minutes later.
bool twoBackupRuns(const QString& folder) {
  if (preparedStore(folder).second.isEmpty()) return false;
  for (const char* name : kDatabases) {
    const bool main = QLatin1String(name) == QLatin1String(kDatabases[0]);
    if (!makeCopy(folder, name, main ? QStringLiteral("20261214212357") : QStringLiteral("20261214212358"), true) ||
        !makeCopy(folder, name, QStringLiteral("20261214215042"), false))
      return false;
  }
  return true;
}

}  // namespace

// A restore puts back the copies of one backup run: the newest, or the one the moment names (found by
// any of its copies' moments or their day), never a set from two runs; a run whose copies cannot be
// told is refused, naming the moments, and nothing is changed. Copies are read without side files.
TEST(RestoreBackupScript, PutsBackTheCopiesOfOneBackupRunOrRefusesNamingTheMoments) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_TRUE(twoBackupRuns(folder));
  // The runs as --list shows them: each main database copy with the copies made with it.
  const Finished listed = restoreWith({"--list"}, withSettingsOf(folder));
  EXPECT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
  for (const char* run : {"  20261214212357: VARENLUX1000Errors 20261214212358; VARENLUX1000Languages 20261214212358; of an "
                          "earlier build (taken as this folder's)\n",
                          "  20261214215042: VARENLUX1000Errors 20261214215042; VARENLUX1000Languages 20261214215042; of an "
                          "earlier build (taken as this folder's)\n"})
    EXPECT_TRUE(listed.output.contains(QLatin1String(run))) << listed.output.toStdString();
  const QStringList first{"20261214212357", "20261214212358", "20261214212358"};
  const QStringList second{"20261214215042", "20261214215042", "20261214215042"};
  const struct {
    const char* name;
    QStringList arguments;
    QStringList marks;
  } cases[] = {
      {"the newest run", {}, second},
      {"the moment of the first run's later copies", {"--from", "20261214212358"}, first},
      {"the first run's day", {"--from", "20261214"}, first},
      {"a moment between the runs", {"--from", "202612142130"}, second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished restored = restoreWith(c.arguments, withSettingsOf(folder));
    EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
    EXPECT_EQ(marksOf(folder), c.marks);
    const QStringList sides = QDir(folder + "/backups").entryList({QStringLiteral("*-*")}, QDir::Files);
    EXPECT_TRUE(sides.isEmpty()) << sides.join(' ').toStdString();
  }

  // A second copy of the errors database in the newest run: which one was made with its main
  // database's copy cannot be told.
  ASSERT_TRUE(makeCopy(folder, "VARENLUX1000Errors", QStringLiteral("20261214215043"), false));
  const QStringList before = marksOf(folder);
  const Finished refused = restoreWith({}, withSettingsOf(folder));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.errors.contains("the backup run of 20261214215042 (the copy of VARENLUX1000) has 2 copies of "
                                      "VARENLUX1000Errors (20261214215042 20261214215043)"))
      << refused.errors.toStdString();
  EXPECT_EQ(marksOf(folder), before);
}

// Restores within one clock second (a script, a restore right after another, a clock set back) each take an
// aside folder of their own: the clock's second is held fixed, its folder is there already, and three
// restores in a row all succeed, none writing into a folder it did not make.
TEST(RestoreBackupScript, RestoresWithinOneSecondEachSetTheDatabasesAsideInAFolderOfTheirOwn) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_TRUE(twoBackupRuns(folder));
  QProcessEnvironment environment = withSettingsOf(folder);
  // `date` answers one second for the aside folder's name, whatever the machine's speed.
  const QString bin = dir.filePath("bin");
  const QString realDate = QStandardPaths::findExecutable(QStringLiteral("date"));
  ASSERT_FALSE(realDate.isEmpty());
  ASSERT_TRUE(QDir().mkpath(bin));
  {
    QFile shim(bin + QStringLiteral("/date"));
    const QByteArray text = QStringLiteral("#!/bin/sh\ncase \"$*\" in '+%Y%m%d-%H%M%S') echo 20261215-181850; exit 0 ;; esac\n"
                                           "exec '%1' \"$@\"\n").arg(realDate).toUtf8();
    ASSERT_TRUE(shim.open(QIODevice::WriteOnly));
    ASSERT_EQ(shim.write(text), text.size());
    shim.close();
    ASSERT_TRUE(shim.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  }
  environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
  // An earlier restore's folder of that second, with the lab's databases it set aside.
  const QString earlier = folder + QStringLiteral("/before-restore-20261215-181850");
  ASSERT_TRUE(QDir().mkpath(earlier));
  {
    QFile kept(earlier + QStringLiteral("/VARENLUX1000.db"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    ASSERT_EQ(kept.write("set aside by an earlier restore"), 31);
  }
  for (const char* from : {"20261214212357", "20261214215042", "20261214212357"}) {
    SCOPED_TRACE(from);
    const Finished restored = restoreWith({"--from", from}, environment);
    EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
    EXPECT_EQ(marksOf(folder).value(0), QLatin1String(from));
  }
  EXPECT_EQ(asideFolders(folder), (QStringList{"before-restore-20261215-181850", "before-restore-20261215-181850-2",
                                               "before-restore-20261215-181850-3", "before-restore-20261215-181850-4"}));
  QFile kept(earlier + QStringLiteral("/VARENLUX1000.db"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("set aside by an earlier restore"));
  EXPECT_EQ(QDir(earlier).entryList(QDir::Files | QDir::Hidden), QStringList{"VARENLUX1000.db"});
  // Each later folder holds what the restore before it had put in place.
  for (const char* later : {"-2", "-3", "-4"})
    EXPECT_TRUE(QFileInfo::exists(earlier + QLatin1String(later) + QStringLiteral("/VARENLUX1000.db"))) << later;
}

// Whatever ends a restore before every database is in place puts back what was there, byte for byte, and
// leaves no database that was not there before, whatever the data folder's name holds (names are compared
// as text, never as patterns); a signal the script does not stop on (SIGUSR1) ends it through its exit
// trap, which puts back too; the backup folder's lock held (by a backup run, or any program) makes it
// refuse, naming the process that holds it. A stop that comes while the script reads the names of the
// databases, as a command's first command substitution ends and before its second (where bash 5.2 cannot
// run a trap: it ends with exit code 2), is said and ended as any stop.
TEST(RestoreBackupScript, AnyEndButSuccessLeavesTheDatabasesAsTheyWere) {
  struct Case {
    std::string name;
    const char* folderName;
    int signal;             // sent as the command `seamCommand` with arguments like `seamPattern` ends (0: none)
    bool mainMissing;       // the main database not there before the restore
    bool copyFails;         // the errors database's copy cannot be made
    bool backupRunWorking;  // a backup run holds the backup folder
    int exitCode;
    const char* said;
    const char* seamCommand = "sync";  // by default, while the errors database is copied
    const char* seamPattern = "*Errors.db.restoring";
  };
  std::vector<Case> all = {
      {"a hang-up", "data", SIGHUP, false, false, false, 129, "stopped by a hang-up (SIGHUP"},
      {"a hang-up where the main database was missing", "data", SIGHUP, true, false, false, 129, "stopped by a hang-up (SIGHUP"},
      {"a later copy failing where the main database was missing", "data", 0, true, true, false, 1,
       "VARENLUX1000Errors.db could not be restored"},
      {"the backup folder's lock held", "data", 0, false, false, true, 8, "/backups is held by process "},
      {"SIGUSR1, which it does not trap", "data", SIGUSR1, false, false, false, 128 + SIGUSR1,
       "ended before every database was restored"},
      {"SIGTERM as the names of the databases are compared", "data", SIGTERM, false, false, false, 143, "stopped by SIGTERM",
       "basename", "*Languages.db"},
      {"Ctrl-C as the names of the databases are compared", "data", SIGINT, false, false, false, 130,
       "stopped by Ctrl-C (SIGINT)", "basename", "*Languages.db"},
  };
  // A failed copy and a Ctrl-C in folders whose names a pattern would read otherwise.
  for (const char* folderName : {"RB[1]", "R*B", "R?B", "R B"}) {
    all.push_back({std::string("a failed copy in ") + folderName, folderName, 0, false, true, false, 1,
                   "VARENLUX1000Errors.db could not be restored"});
    all.push_back({std::string("Ctrl-C in ") + folderName, folderName, SIGINT, false, false, false, 130, "stopped by Ctrl-C (SIGINT)"});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QLatin1String(c.folderName));
    ASSERT_TRUE(twoBackupRuns(folder));
    if (c.mainMissing) {
      ASSERT_TRUE(QFile::remove(folder + "/VARENLUX1000.db"));
    }
    if (c.copyFails) {
      ASSERT_TRUE(QDir().mkpath(folder + "/VARENLUX1000Errors.db.restoring"));
    }
    QProcessEnvironment environment = withSettingsOf(folder);
    // The signal reaches the script as the seam's command ends.
    if (c.signal != 0) {
      ASSERT_TRUE(putSeam(dir.filePath("bin"), {c.seamCommand, c.seamPattern, c.signal}, environment));
    }
    const int backupFolder = ::open(QFile::encodeName(folder + "/backups").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(backupFolder, 0);
    if (c.backupRunWorking) {
      ASSERT_EQ(::flock(backupFolder, LOCK_EX | LOCK_NB), 0);
    }
    const QMap<QString, QByteArray> before = filesOf(folder);
    const Finished ended = restoreWith({}, environment);
    ::close(backupFolder);
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(QLatin1String(c.said))) << ended.errors.toStdString();
    // Refused, or stopped before a database was set aside: nothing to put back.
    const bool setAside = !c.backupRunWorking && QLatin1String(c.seamCommand) == QLatin1String("sync");
    if (c.backupRunWorking) {
      // What holds it, as the system tells: here this test's own process.
      EXPECT_TRUE(ended.errors.contains(QStringLiteral("is held by process %1 of the account ").arg(::getpid()))) << ended.errors.toStdString();
    }
    if (setAside) {
      EXPECT_TRUE(ended.errors.contains("the databases are as they were, nothing was restored")) << ended.errors.toStdString();
    } else {
      EXPECT_TRUE(ended.errors.contains("nothing was restored")) << ended.errors.toStdString();
    }
    if (c.copyFails) {
      ASSERT_TRUE(QDir().rmdir(folder + "/VARENLUX1000Errors.db.restoring"));
    }
    // Every file as it was (the lock file the restore made, when it was not there, aside), none added.
    QMap<QString, QByteArray> after = filesOf(folder);
    if (!before.contains(QStringLiteral("VARENLUX1000.lock"))) after.remove(QStringLiteral("VARENLUX1000.lock"));
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(asideFolders(folder).isEmpty()) << asideFolders(folder).join(' ').toStdString();
  }
}

// A lock of the data folder or of its backup folder held by another program (here `flock`, as a person of
// the lab's group might hold it): the restore refuses naming that process, its account and its command,
// not a host or a backup run it cannot know of.
TEST(RestoreBackupScript, ALockHeldByAnotherProgramIsRefusedNamingThatProgram) {
  for (const char* held : {"VARENLUX1000.lock", "backups"}) {
    SCOPED_TRACE(held);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(twoBackupRuns(folder));
    const QString path = folder + "/" + QLatin1String(held);
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), path, QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo held; exec cat")});
    ASSERT_TRUE(holder.waitForReadyRead(kPatienceMs));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
    const qint64 holding = holder.processId();
    const Finished refused = restoreBackup(folder);
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kPatienceMs));
    EXPECT_EQ(refused.exitCode, 8) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("%1 is held by process %2 of the account ").arg(path).arg(holding)))
        << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("flock --exclusive %1 sh -c echo held; exec cat)").arg(path)))
        << refused.errors.toStdString();
    EXPECT_FALSE(refused.errors.contains(QStringLiteral("another host"))) << refused.errors.toStdString();
  }
}

// A stop before the databases are set aside ends the restore at once, says so and leaves nothing behind:
// while the settings are read, as the aside folder is made, and during the copies' check, where a check a
// SIGINT cut is told from a damaged copy (with SIGINT ignored, as a background job has it, the script
// does not stop on it, but the engine's check is cut all the same).
TEST(RestoreBackupScript, AStopBeforeAnythingIsSetAsideSaysSoAndLeavesNothingBehind) {
  // What sqlite3 says of a check a SIGINT cut short.
  const char* const interrupted = "echo 'Error: stepping, interrupted (9)' >&2; exit 1";
  const Seam checkCut{"sqlite3", "*quick_check*", SIGINT, Seam::When::Instead, true, interrupted};
  const struct {
    const char* name;
    Seam seam;
    bool interruptIgnored;
    int exitCode;
    const char* said;
  } cases[] = {
      {"SIGTERM while the settings are read", {"mktemp", "*", SIGTERM, Seam::When::After, true}, false, 143, "stopped by SIGTERM;"},
      {"SIGTERM as the aside folder is made", {"mkdir", "*before-restore-*", SIGTERM}, false, 143, "stopped by SIGTERM;"},
      {"Ctrl-C during the copies' check", checkCut, false, 130, "stopped by Ctrl-C (SIGINT);"},
      {"Ctrl-C during the copies' check, SIGINT ignored", checkCut, true, 130,
       "was interrupted (a Ctrl-C or SIGINT reached it): the copy was not found damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(twoBackupRuns(folder));
    QProcessEnvironment environment = withSettingsOf(folder);
    ASSERT_TRUE(putSeam(dir.filePath("bin"), c.seam, environment));
    const QMap<QString, QByteArray> before = filesOf(folder);
    const Finished ended = restoreWith({}, environment, c.interruptIgnored);
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(QLatin1String(c.said))) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains("nothing was restored")) << ended.errors.toStdString();
    EXPECT_FALSE(ended.errors.contains("is not a whole database")) << ended.errors.toStdString();
    EXPECT_TRUE(filesOf(folder) == before);
    EXPECT_TRUE(asideFolders(folder).isEmpty()) << asideFolders(folder).join(' ').toStdString();
  }
}

// A restore killed part-way (SIGKILL, a power cut) leaves its marker, naming the folder it set the
// databases aside in and its run: --finish completes the restore from that run, keeping what was set
// aside; --undo puts every file back byte for byte and removes the aside folder. Either removes the marker.
TEST(RestoreBackupScript, ARestoreKilledPartWayIsFinishedOrUndoneFromItsMarker) {
  const struct {
    const char* name;
    Seam seam;
  } instants[] = {
      {"the marker just in place", {"mv", "*restore-under-way.part*", SIGKILL}},
      {"the main database aside, not its side file", {"mv", "*/VARENLUX1000.db\\ */before-restore-*", SIGKILL}},
      {"the errors database's copy half made", {"cp", "*VARENLUX1000Errors*", SIGKILL, Seam::When::HalfWay}},
      {"the main and errors databases restored", {"mv", "*VARENLUX1000Errors.db.restoring\\ *", SIGKILL}},
      {"every database restored, the marker still there", {"mv", "*VARENLUX1000Languages.db.restoring\\ *", SIGKILL}},
  };
  const QStringList databases{"VARENLUX1000.db", "VARENLUX1000.db-shm", "VARENLUX1000Errors.db", "VARENLUX1000Languages.db"};
  for (const auto& instant : instants) {
    for (const char* command : {"--finish", "--undo"}) {
      SCOPED_TRACE(std::string(instant.name) + ", then " + command);
      QTemporaryDir dir;
      const QString folder = dir.filePath("data");
      ASSERT_TRUE(twoBackupRuns(folder));
      // A side file beside the main database: it goes aside and comes back with it.
      QFile side(folder + "/VARENLUX1000.db-shm");
      ASSERT_TRUE(side.open(QIODevice::WriteOnly));
      ASSERT_GT(side.write("the main database's side file"), 0);
      side.close();
      const QMap<QString, QByteArray> before = filesOf(folder);
      QProcessEnvironment environment = withSettingsOf(folder);
      ASSERT_TRUE(putSeam(dir.filePath("bin"), instant.seam, environment));
      EXPECT_EQ(restoreWith({}, environment).exitCode, 128 + SIGKILL);
      const QStringList aside = asideFolders(folder);
      ASSERT_EQ(aside.size(), 1);
      const QString asideFolder = folder + "/" + aside.front();
      EXPECT_TRUE(fileText(folder + "/restore-under-way")
                      .startsWith(QStringLiteral("aside=%1\nrun=20261214215042\nbackups=%2/backups\nsettings=%2/VARENLUX1000.ini\n")
                                      .arg(asideFolder, folder)))
          << fileText(folder + "/restore-under-way").toStdString();

      // Until it is finished or undone, a start on the folder is refused, naming what was set aside and
      // both commands, and changes nothing there: the host's check, a host start and a backup run.
      const QMap<QString, QByteArray> cut = filesOf(folder);
      const struct {
        const char* program;
        QStringList arguments;
        int exitCode;
      } starts[] = {{VL_HOST_PROGRAM, {"--data", folder, "--check-only"}, 2},
                    {VL_HOST_PROGRAM, {"--data", folder}, 1},
                    {VL_BACKUP_PROGRAM, {"--run"}, 4}};
      for (const auto& start : starts) {
        const Finished refused = run(QString::fromUtf8(start.program), start.arguments, withSettingsOf(folder));
        EXPECT_EQ(refused.exitCode, start.exitCode) << start.program << ": " << refused.errors.toStdString();
        for (const QString& said : {asideFolder, QStringLiteral("restore-backup.sh --finish"), QStringLiteral("restore-backup.sh --undo")})
          EXPECT_TRUE(refused.errors.contains(said)) << start.program << ": " << refused.errors.toStdString();
        EXPECT_TRUE(filesOf(folder) == cut) << start.program;
      }

      const Finished recovered = restoreWith({QLatin1String(command)}, withSettingsOf(folder));
      EXPECT_EQ(recovered.exitCode, 0) << recovered.errors.toStdString();
      EXPECT_FALSE(QFileInfo::exists(folder + "/restore-under-way"));
      if (QLatin1String(command) == QLatin1String("--finish")) {
        EXPECT_EQ(marksOf(folder), QStringList({"20261214215042", "20261214215042", "20261214215042"}));
        const QMap<QString, QByteArray> setAside = filesOf(asideFolder);
        EXPECT_EQ(setAside.keys(), databases);
        for (const QString& name : databases) EXPECT_TRUE(setAside.value(name) == before.value(name)) << name.toStdString();
        // Beside them the list of the work the restore took away with its record, and the note that tells the next
        // start where it is.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).join(' ').toStdString(),
                  QStringLiteral("%1.work-after-backup.record %1.work-after-backup.txt restore-work-list VARENLUX1000.db "
                                 "VARENLUX1000.ini VARENLUX1000.lock VARENLUX1000Errors.db VARENLUX1000Languages.db")
                      .arg(QFileInfo(asideFolder).fileName())
                      .toStdString());
      } else {
        EXPECT_TRUE(filesOf(folder) == before) << QStringList(filesOf(folder).keys()).join(' ').toStdString();
        EXPECT_TRUE(asideFolders(folder).isEmpty());
      }
    }
  }
}


// A data folder copied with cp -a, the backups outside both (on another drive, as the README advises):
// the copy's runs are its own. Five runs on the copy leave the original's run; the original's restore
// takes its own run, not the copy's newer ones; the original's run named on the copy is refused, naming
// both folders.
TEST(RestoreBackupScript, ACopiedFoldersBackupRunsAreItsOwnWhereTheBackupFolderIsShared) {
  QTemporaryDir dir;
  const QString original = dir.filePath("L");
  const QString copy = dir.filePath("T");
  const QString backups = dir.filePath("backups outside");
  const QString main = original + "/VARENLUX1000.db";
  ASSERT_FALSE(preparedStore(original).second.isEmpty());
  ASSERT_TRUE(setStoreValue(original, QStringLiteral("PATH_TO_BACKUPS"), backups));
  const Finished first = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, withSettingsOf(original));
  ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
  const QStringList originalFiles = QDir(backups).entryList(QDir::Files);
  ASSERT_EQ(runMoments(backups).size(), 1);
  const QString originalRun = runMoments(backups).front();
  const int originalSamples = scalarOf(main, "SELECT COUNT(*) FROM Samples");

  ASSERT_EQ(run(QStringLiteral("cp"), {"-a", original, copy}).exitCode, 0);
  ASSERT_EQ(run(QStringLiteral(VL_HOST_PROGRAM), {"--data", copy, "--demo-run", "1"}).exitCode, 0);
  ASSERT_GT(scalarOf(copy + "/VARENLUX1000.db", "SELECT COUNT(*) FROM Samples"), originalSamples);
  for (int made = 0; made < 5; ++made) {
    // Each run in a second of its own, as runs a day apart are.
    waitPastSecond(runMoments(backups).back());
    const Finished backup = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, withSettingsOf(copy));
    ASSERT_EQ(backup.exitCode, 0) << backup.errors.toStdString();
  }
  for (const QString& name : originalFiles) EXPECT_TRUE(QFileInfo::exists(backups + "/" + name)) << name.toStdString();
  EXPECT_EQ(runMoments(backups).size(), 6) << runMoments(backups).join(' ').toStdString();

  // The original, changed since its run, restored: its own run's data.
  const auto name = [&] { return platform::db::Connection::open(main)->scalar(QStringLiteral("SELECT IC_CompName FROM VarenluxConfiguration")).toString(); };
  const QString labName = name();
  platform::db::Connection::open(main)->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_CompName = 'changed since'"));
  const Finished restored = restoreWith({}, withSettingsOf(original));
  EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
  EXPECT_TRUE(restored.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(backups, originalRun)))
      << restored.output.toStdString();
  EXPECT_EQ(scalarOf(main, "SELECT COUNT(*) FROM Samples"), originalSamples);
  EXPECT_EQ(name(), labName);

  const QString copyMain = copy + "/VARENLUX1000.db";
  const int copySamples = scalarOf(copyMain, "SELECT COUNT(*) FROM Samples");
  const Finished refused = restoreWith({"--from", originalRun}, withSettingsOf(copy));
  EXPECT_EQ(refused.exitCode, 1) << refused.errors.toStdString();
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("is the data folder %1's, not this data folder %2's").arg(original, copy)))
      << refused.errors.toStdString();
  EXPECT_EQ(scalarOf(copyMain, "SELECT COUNT(*) FROM Samples"), copySamples);
}

// The data folder's backups/ a link to a folder on another drive, and the folder copied with cp -a (the
// copy brings the link, not the runs): the backup folder lies outside both, so the copy's runs, one kept,
// leave the original's run there, and the original's restore finds the runs through the link and takes
// its own.
TEST(RestoreBackupScript, ACopiedFoldersRunsInALinkedBackupFolderLeaveTheOriginalsRun) {
  QTemporaryDir dir;
  const QString original = dir.filePath("L");
  const QString copy = dir.filePath("T");
  const QString drive = dir.filePath("another drive");
  ASSERT_FALSE(preparedStore(original).second.isEmpty());
  ASSERT_TRUE(setStoreValue(original, QStringLiteral("PATH_TO_BACKUPS"), original + "/backups"));
  ASSERT_TRUE(QDir(original + "/backups").removeRecursively());
  ASSERT_TRUE(QDir().mkpath(drive));
  ASSERT_TRUE(QFile::link(drive, original + "/backups"));
  // vl-backup's one-copy lock in a temporary folder of the test's own: no other test's copy meets it.
  const auto backupOf = [&](const QString& folder) {
    QProcessEnvironment environment = withSettingsOf(folder);
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    return run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, environment);
  };
  const Finished first = backupOf(original);
  ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
  ASSERT_EQ(runMoments(drive).size(), 1);
  const QString originalRun = runMoments(drive).front();
  const QStringList originalFiles = QDir(drive).entryList(QDir::Files);

  ASSERT_EQ(run(QStringLiteral("cp"), {"-a", original, copy}).exitCode, 0);
  ASSERT_TRUE(QFileInfo(copy + "/backups").isSymLink());
  QFile store(copy + "/VARENLUX1000.ini");
  ASSERT_TRUE(store.open(QIODevice::Append) && store.write("\n[Safekeep]\nMAX_BACKUPS=1\n") > 0);
  store.close();
  for (int made = 0; made < 2; ++made) {
    waitPastSecond(runMoments(drive).back());
    const Finished backup = backupOf(copy);
    ASSERT_EQ(backup.exitCode, 0) << backup.errors.toStdString();
  }
  for (const QString& name : originalFiles) EXPECT_TRUE(QFileInfo::exists(drive + "/" + name)) << name.toStdString();
  EXPECT_EQ(runMoments(drive).size(), 2) << runMoments(drive).join(' ').toStdString();

  const Finished restored = restoreWith({}, withSettingsOf(original));
  EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
  EXPECT_TRUE(restored.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/backups/VARENLUX1000%2.bak").arg(original, originalRun)))
      << restored.output.toStdString();
}

namespace {

// A backup run of the folder into the backups, in a second after the last run's there (as runs a day
// apart are); its exit code. Its one-copy lock is in the folder's parent, not in the temporary folder
// every test and program of the account shares.
int backupRunInto(const QString& folder, const QString& backups) {
  if (!runMoments(backups).isEmpty()) waitPastSecond(runMoments(backups).back());
  QProcessEnvironment environment = withSettingsOf(folder);
  environment.insert(QStringLiteral("TMPDIR"), QFileInfo(folder).absolutePath());
  const Finished made = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, environment);
  if (made.exitCode != 0) std::cerr << made.errors.toStdString();
  return made.exitCode;
}

// A prepared data folder whose backups go to the folder given, with one backup run there: its moment,
// empty when one of the steps failed.
QString preparedWithARunIn(const QString& folder, const QString& backups) {
  if (preparedStore(folder).second.isEmpty() || !setStoreValue(folder, QStringLiteral("PATH_TO_BACKUPS"), backups) ||
      backupRunInto(folder, backups) != 0 || runMoments(backups).isEmpty())
    return QString();
  return runMoments(backups).back();
}

// The id the folder's id file holds.
QString folderIdOf(const QString& folder) {
  return QRegularExpression(QStringLiteral("^id=(.*)$"), QRegularExpression::MultilineOption)
      .match(fileText(folder + QStringLiteral("/VARENLUX1000.folder")))
      .captured(1);
}

}  // namespace

// A data folder renamed and a copy of it put at its old path (mv L "L old"; cp -a "L old" L), the backups
// outside both: the renamed folder is the one its runs are of; the copy at the old path restores none of
// them, also named by --from, and the renamed folder restores its newest.
TEST(RestoreBackupScript, AFolderRenamedKeepsItsRunsAndACopyAtItsOldPathRestoresNoneOfThem) {
  QTemporaryDir dir;
  const QString original = dir.filePath("L");
  const QString renamed = dir.filePath("L old");
  const QString backups = dir.filePath("backups outside");
  ASSERT_FALSE(preparedWithARunIn(original, backups).isEmpty());
  ASSERT_TRUE(QDir().rename(original, renamed));
  ASSERT_EQ(run(QStringLiteral("cp"), {"-a", renamed, original}).exitCode, 0);
  ASSERT_EQ(backupRunInto(renamed, backups), 0);
  ASSERT_EQ(runMoments(backups).size(), 2);
  const QString renamedRun = runMoments(backups).back();

  const QMap<QString, QByteArray> copyFiles = filesOf(original);
  const Finished newest = restoreWith({}, withSettingsOf(original));
  EXPECT_EQ(newest.exitCode, 1) << newest.output.toStdString();
  EXPECT_TRUE(newest.errors.contains(QStringLiteral("no backup run of the data folder %1 in %2").arg(original, backups)))
      << newest.errors.toStdString();
  const Finished named = restoreWith({"--from", renamedRun}, withSettingsOf(original));
  EXPECT_EQ(named.exitCode, 1) << named.output.toStdString();
  EXPECT_TRUE(named.errors.contains(QStringLiteral("is the data folder %1's, not this data folder %2's").arg(renamed, original)))
      << named.errors.toStdString();
  QMap<QString, QByteArray> after = filesOf(original);
  after.remove(QStringLiteral("VARENLUX1000.lock"));
  QMap<QString, QByteArray> before = copyFiles;
  before.remove(QStringLiteral("VARENLUX1000.lock"));
  EXPECT_TRUE(after == before);

  const Finished restored = restoreWith({}, withSettingsOf(renamed));
  EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
  EXPECT_TRUE(restored.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(backups, renamedRun)))
      << restored.output.toStdString();
}

namespace {

// A restore of the folder's newest run killed once the main and errors databases are restored (its
// marker left); answers the aside folder, empty when the restore did not end so.
QString killedRestore(const QString& folder, const QString& bin, const char* movePattern = "*VARENLUX1000Errors.db.restoring\\ *") {
  QProcessEnvironment environment = withSettingsOf(folder);
  if (!putSeam(bin, {"mv", movePattern, SIGKILL}, environment) ||
      restoreWith({}, environment).exitCode != 128 + SIGKILL || asideFolders(folder).size() != 1)
    return QString();
  return folder + QLatin1Char('/') + asideFolders(folder).front();
}

bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() && file.flush();
}

}  // namespace

// --finish and --undo take from the marker only what a restore writes there, and check every file they
// put back: an aside folder moved away leaves the marker, naming what is missing; an aside= line ending in
// CR LF is read as written; a marker whose aside folder leads out of the data folder, is a link to another
// folder, or is empty, moves nothing, and says what the lab can check and do by hand (every start decides
// it so too). Nothing is changed by a refusal; a database the marker calls absent that is the lab's own is
// neither removed nor replaced.
TEST(RestoreBackupScript, FinishAndUndoTakeOnlyWhatTheMarkerCanNameAndCheckWhatTheyPutBack) {
  enum class Marker { AsideMoved, LineEndsInCr, AsideLeadsElsewhere, AsideInAFolderMatchingAsAPattern, AsideIsALink, Empty, EventLogCalledAbsent };
  const struct {
    const char* name;
    Marker marker;
    int exitCode;
    QStringList said;  // %1: the data folder, %2: the aside folder, %3: the marker
    QStringList undoSaid = {};  // for --undo, where it says otherwise
  } cases[] = {
      {"the aside folder moved away", Marker::AsideMoved, 1,
       {"the folder %2, which the marker names, is not there", "%1/VARENLUX1000Languages.db is missing", "the marker %3 stays"}},
      {"the aside= line ending in CR LF", Marker::LineEndsInCr, 0, {}},
      {"an aside leading into another folder", Marker::AsideLeadsElsewhere, 1,
       {"is no before-restore-<time> folder beside the databases", "--finish and --undo cannot use it",
        "Move each file in it back into %1"}},
      {"an aside in a folder the data folder's name matches as a pattern", Marker::AsideInAFolderMatchingAsAPattern, 1,
       {"is no before-restore-<time> folder beside the databases"}},
      {"an aside that is a link to another folder's aside folder", Marker::AsideIsALink, 1,
       {"%1/before-restore-20261214153000 is a link (to ", "--finish and --undo cannot use it"}},
      {"an empty marker", Marker::Empty, 1,
       {"cannot be used: it names no aside;", "Check the newest before-restore-<time> folder in %1", "then remove the emptied folder and the marker (rm -r -- "}},
      {"the lab's event log, not yet set aside, called absent", Marker::EventLogCalledAbsent, 1,
       {"%1/VARENLUX1000Errors.db is there, though the marker %3 says it was not before the restore, and it is not the copy "
        "the restore put there: it was kept"},
       {"%1/VARENLUX1000Errors.db is not the copy the restore put there: it was kept", "the marker %3 stays"}},
  };
  for (const auto& c : cases) {
    for (const char* command : {"--finish", "--undo"}) {
      SCOPED_TRACE(std::string(c.name) + ", then " + command);
      QTemporaryDir dir;
      const QString folder = dir.filePath("lab [1] *?");
      ASSERT_TRUE(twoBackupRuns(folder));
      const QMap<QString, QByteArray> before = filesOf(folder);
      // Another data folder beside it, whose databases nothing here may move: one the data folder's name
      // matches as a pattern, holding a folder named as an aside folder is.
      const QString other = dir.filePath("lab 1 xy");
      const QString otherAside = other + "/before-restore-20261214153000";
      ASSERT_TRUE(QDir().mkpath(otherAside));
      for (const char* name : kDatabases) {
        ASSERT_TRUE(QFile::copy(QStringLiteral("%1/%2.db").arg(folder, QLatin1String(name)), QStringLiteral("%1/%2.db").arg(other, QLatin1String(name))));
        ASSERT_TRUE(QFile::copy(QStringLiteral("%1/%2.db").arg(folder, QLatin1String(name)), QStringLiteral("%1/%2.db").arg(otherAside, QLatin1String(name))));
      }
      const QMap<QString, QByteArray> others = filesOf(other);
      const QMap<QString, QByteArray> otherSetAside = filesOf(otherAside);

      // Killed once every database is set aside and the first is restored; or, for the event log called
      // absent, once the main database alone is set aside.
      const QString aside = c.marker == Marker::EventLogCalledAbsent
                                ? killedRestore(folder, dir.filePath("bin"), "*/VARENLUX1000.db\\ */before-restore-*")
                                : killedRestore(folder, dir.filePath("bin"));
      ASSERT_FALSE(aside.isEmpty());
      const QString marker = folder + "/restore-under-way";
      QByteArray text = fileText(marker).toUtf8();
      switch (c.marker) {
        case Marker::AsideIsALink:
          ASSERT_TRUE(QFile::link(otherAside, folder + "/before-restore-20261214153000"));
          text.replace(aside.toUtf8(), (folder + "/before-restore-20261214153000").toUtf8());
          break;
        case Marker::EventLogCalledAbsent:
          ASSERT_TRUE(text.contains("\nabsent=\n"));
          text.replace("\nabsent=\n", "\nabsent=PATH_TO_ERRORSDB\n");
          break;
        case Marker::AsideMoved:
          ASSERT_TRUE(QDir().rename(aside, dir.filePath("moved")));
          break;
        case Marker::LineEndsInCr:
          text.replace("\nrun=", "\r\nrun=");
          break;
        case Marker::AsideLeadsElsewhere:
          text.replace(aside.toUtf8(), (aside + "/../../lab 1 xy").toUtf8());
          break;
        case Marker::AsideInAFolderMatchingAsAPattern:
          text.replace(aside.toUtf8(), otherAside.toUtf8());
          break;
        case Marker::Empty:
          text.clear();
          break;
      }
      ASSERT_TRUE(writeText(marker, text));
      const QMap<QString, QByteArray> cut = filesOf(folder);

      const Finished ended = restoreWith({QLatin1String(command)}, withSettingsOf(folder));
      EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors.toStdString();
      const bool undo = QLatin1String(command) == QLatin1String("--undo");
      for (QString said : undo && !c.undoSaid.isEmpty() ? c.undoSaid : c.said) {
        said.replace(QStringLiteral("%1"), folder).replace(QStringLiteral("%2"), aside).replace(QStringLiteral("%3"), marker);
        EXPECT_TRUE(ended.errors.contains(said)) << said.toStdString() << "\n" << ended.errors.toStdString();
      }
      EXPECT_TRUE(filesOf(other) == others);
      EXPECT_TRUE(filesOf(otherAside) == otherSetAside);
      if (c.marker == Marker::EventLogCalledAbsent) {
        // The lab's event log as it was; --undo puts the main database back and keeps the marker.
        EXPECT_EQ(filesOf(folder).value("VARENLUX1000Errors.db"), before.value("VARENLUX1000Errors.db"));
        EXPECT_TRUE(QFileInfo::exists(marker));
        if (undo) {
          EXPECT_EQ(filesOf(folder).value("VARENLUX1000.db"), before.value("VARENLUX1000.db"));
        }
        continue;
      }
      if (c.exitCode != 0) {
        EXPECT_TRUE(filesOf(folder) == cut) << QStringList(filesOf(folder).keys()).join(' ').toStdString();
        continue;
      }
      EXPECT_FALSE(QFileInfo::exists(marker));
      if (QLatin1String(command) == QLatin1String("--finish")) {
        EXPECT_EQ(marksOf(folder), QStringList({"20261214215042", "20261214215042", "20261214215042"}));
        EXPECT_EQ(filesOf(aside).keys(), QStringList({"VARENLUX1000.db", "VARENLUX1000Errors.db", "VARENLUX1000Languages.db"}));
      } else {
        EXPECT_TRUE(filesOf(folder) == before) << QStringList(filesOf(folder).keys()).join(' ').toStdString();
        EXPECT_TRUE(asideFolders(folder).isEmpty());
      }
    }
  }
}

// A marker --finish and --undo cannot use is refused by a new restore and by a start on the folder alike,
// each saying what the lab can check and do by hand rather than naming those two commands.
TEST(RestoreBackupScript, AnEmptyMarkerIsRefusedByEveryStartSayingWhatToDoByHand) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_TRUE(twoBackupRuns(folder));
  const QString marker = folder + "/restore-under-way";
  ASSERT_TRUE(writeText(marker, QByteArray()));
  const QMap<QString, QByteArray> cut = filesOf(folder);
  const struct {
    const char* door;
    Finished refused;
  } doors[] = {
      {"a restore", restoreWith({}, withSettingsOf(folder))},
      {"the host's check", run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--check-only"}, withSettingsOf(folder))},
      {"vl-maindb", run(QStringLiteral(VL_BUILD_FOLDER "/tools/maindb/vl-maindb"), {"--summary"}, withSettingsOf(folder))},
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.door);
    EXPECT_NE(door.refused.exitCode, 0);
    for (const QString& said : {QStringLiteral("--finish and --undo"), QStringLiteral("before-restore-<time> folder in %1").arg(folder),
                                QStringLiteral("Move each file in it back into %1").arg(folder), QStringLiteral("rm -r -- ")})
      EXPECT_TRUE(door.refused.errors.contains(said)) << door.refused.errors.toStdString();
    EXPECT_FALSE(door.refused.errors.contains("Finish it with:")) << door.refused.errors.toStdString();
  }
  EXPECT_TRUE(filesOf(folder) == cut);
}

// A folder at the path of a data folder whose runs are in the backup folder, but not that folder (moved
// to another drive and back, or put in its place): a run of the folder that was there is refused naming
// what differs, the id, not the one path twice, and without guessing why. The folder's path holds spaces and [ ] * ?, taken as text.
TEST(RestoreBackupScript, ARunOfTheFolderThatWasAtThisPathIsRefusedNamingWhatDiffers) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("lab [1] *?");
  const QString backups = dir.filePath("backups outside");
  const QString firstRun = preparedWithARunIn(folder, backups);
  ASSERT_FALSE(firstRun.isEmpty());
  const QString firstId = folderIdOf(folder);
  ASSERT_FALSE(firstId.isEmpty());
  // Another folder at that path, as the folder's id file has it.
  ASSERT_TRUE(QFile::remove(folder + "/VARENLUX1000.folder"));
  ASSERT_EQ(backupRunInto(folder, backups), 0);
  const QString secondId = folderIdOf(folder);
  ASSERT_FALSE(secondId.isEmpty());
  ASSERT_NE(secondId, firstId);

  const QMap<QString, QByteArray> before = filesOf(folder);
  const Finished refused = restoreWith({"--from", firstRun}, withSettingsOf(folder));
  EXPECT_EQ(refused.exitCode, 1) << refused.errors.toStdString();
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("was made by a data folder of another id (%1) at this same path, not by this data "
                                                     "folder (its id is %2)")
                                          .arg(firstId, secondId)))
      << refused.errors.toStdString();
  // It guesses no cause.
  EXPECT_FALSE(refused.errors.contains(QStringLiteral("move"))) << refused.errors.toStdString();
  EXPECT_FALSE(refused.errors.contains(QStringLiteral("not this data folder"))) << refused.errors.toStdString();
  EXPECT_TRUE(filesOf(folder) == before);
  const Finished listed = restoreWith({"--list"}, withSettingsOf(folder));
  EXPECT_TRUE(listed.output.contains(QStringLiteral("of a data folder of another id (%1) at this same path, not this one").arg(firstId)))
      << listed.output.toStdString();
}

// A data folder's path is taken as text where the script decides whether the backup folder lies inside
// it: a backup folder in another data folder that the path matches as a pattern is not this folder's,
// and that folder's runs there are not restored here.
TEST(RestoreBackupScript, ABackupFolderInAFolderTheDataFoldersPathMatchesAsAPatternIsNotItsOwn) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("lab [1]*?");
  const QString other = dir.filePath("lab 1xyz");
  ASSERT_FALSE(preparedWithARunIn(other, other + "/backups").isEmpty());
  ASSERT_FALSE(preparedStore(folder).second.isEmpty());
  ASSERT_TRUE(setStoreValue(folder, QStringLiteral("PATH_TO_BACKUPS"), other + "/backups"));
  const QMap<QString, QByteArray> before = filesOf(folder);
  const Finished refused = restoreWith({}, withSettingsOf(folder));
  EXPECT_EQ(refused.exitCode, 1) << refused.errors.toStdString();
  EXPECT_TRUE(refused.errors.contains(QStringLiteral("no backup run of the data folder %1 in %2/backups").arg(folder, other)))
      << refused.errors.toStdString();
  EXPECT_TRUE(filesOf(folder) == before);
}

namespace {

// The folder's store keeps one backup run (MAX_BACKUPS=1), as a lab may set it.
bool keepOneRun(const QString& folder) {
  QFile store(folder + QStringLiteral("/VARENLUX1000.ini"));
  return store.open(QIODevice::Append) && store.write("\n[Safekeep]\nMAX_BACKUPS=1\n") > 0 && store.flush();
}

// The restore on the folder's settings, with those of the environment given added.
Finished restoreOn(const QString& folder, const QStringList& arguments = {}, const QProcessEnvironment& extra = {}) {
  QProcessEnvironment environment = withSettingsOf(folder);
  for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
  return restoreWith(arguments, environment);
}

}  // namespace

// A training copy's backups go into the lab folder's own backup folder (named so, or through a link to
// it): each folder's rotation lets only its own runs go, the lab folder's restore takes its own run, never
// the copy's newer one, and its list names the copy's runs as that folder's, not as the one it was copied
// from. A cp -a copy of the lab folder, which brings the backup folder along, restores the lab folder's
// run it carries as its own, not the training copy's.
TEST(RestoreBackupScript, ABackupFolderInsideADataFolderThatAnotherFolderWritesToKeepsEachFoldersRuns) {
  for (const bool throughALink : {false, true}) {
    SCOPED_TRACE(throughALink ? "named through a link" : "named as it is");
    QTemporaryDir dir;
    const QString lab = dir.filePath("L");
    const QString training = dir.filePath("T");
    const QString labBackups = lab + "/backups";
    ASSERT_FALSE(preparedStore(lab).second.isEmpty());
    ASSERT_TRUE(setStoreValue(lab, QStringLiteral("PATH_TO_BACKUPS"), labBackups) && keepOneRun(lab));
    ASSERT_TRUE(QDir().mkpath(labBackups));
    QString trainingBackups = labBackups;
    if (throughALink) {
      trainingBackups = dir.filePath("to the lab's backups");
      ASSERT_TRUE(QFile::link(labBackups, trainingBackups));
    }
    ASSERT_FALSE(preparedStore(training).second.isEmpty());
    ASSERT_TRUE(setStoreValue(training, QStringLiteral("PATH_TO_BACKUPS"), trainingBackups) && keepOneRun(training));
    QStringList made;  // the runs' moments: the lab's, the copy's, the lab's, the copy's
    for (const QString& folder : {lab, training, lab, training}) {
      ASSERT_EQ(backupRunInto(folder, labBackups), 0);
      made << runMoments(labBackups).back();
      // The lab folder's second run lets its first go, not the copy's.
      if (made.size() == 3) {
        EXPECT_EQ(runMoments(labBackups), QStringList({made[1], made[2]}));
      }
    }
    EXPECT_EQ(runMoments(labBackups), QStringList({made[2], made[3]}));

    const Finished restored = restoreOn(lab);
    EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
    EXPECT_TRUE(restored.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(labBackups, made[2])))
        << restored.output.toStdString();
    const Finished listed = restoreOn(lab, {"--list"});
    EXPECT_TRUE(listed.output.contains(QStringLiteral("%1: VARENLUX1000Errors %1; VARENLUX1000Languages %1; of the data folder %2, not this one")
                                           .arg(made[3], training)))
        << listed.output.toStdString();
    EXPECT_FALSE(listed.output.contains(QStringLiteral("copied from"))) << listed.output.toStdString();

    const QString copy = dir.filePath("L copy");
    ASSERT_EQ(run(QStringLiteral("cp"), {"-a", lab, copy}).exitCode, 0);
    const Finished carried = restoreOn(copy);
    EXPECT_EQ(carried.exitCode, 0) << carried.errors.toStdString();
    EXPECT_TRUE(carried.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/backups/VARENLUX1000%2.bak").arg(copy, made[2])))
        << carried.output.toStdString();
  }
}

// A second workstation set up from the first one's data folder: the folder unpacked at the same path on
// another machine (played here by the first's folder moved into another parent folder and a copy of it
// put at its path, each run as a machine of its own), both backing up into the backup folder their
// settings name. With machine ids of their own the second's folder takes an id of its own; cloned from
// the first's disk (the same machine id, so at first the same folder id) the list of the runs each folder
// made tells them apart, and the first to find a run of the other under its id takes an id of its own. Either way, round after round, each rotation leaves
// the other's runs, each restore takes its own, and a run of the other named with --from is refused as
// a data folder's on another machine.
TEST(RestoreBackupScript, ASecondWorkstationSetUpFromTheFirstsFolderKeepsItsRunsApart) {
  const struct {
    const char* what;
    bool sameMachineId;
  } cases[] = {{"machine ids of their own", false}, {"a cloned disk: one machine id, two host names", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString second = dir.filePath("L");
    const QString first = dir.filePath("machine 1/L");
    const QString backups = dir.filePath("shared backups");
    const auto machine = [&](const char* id, const char* host) {
      const QString file = dir.filePath(QStringLiteral("machine-id ") + QLatin1String(host));
      QProcessEnvironment environment;
      environment.insert(QStringLiteral("VL_MACHINE_ID_FILE"), file);
      environment.insert(QStringLiteral("VL_HOST_NAME"), QLatin1String(host));
      return writeText(file, QByteArray(id) + "\n") ? environment : QProcessEnvironment();
    };
    const QProcessEnvironment firstMachine = machine("11111111111111111111111111111111", "lab-pc-1");
    const QProcessEnvironment secondMachine =
        machine(c.sameMachineId ? "11111111111111111111111111111111" : "22222222222222222222222222222222", "lab-pc-2");
    ASSERT_FALSE(firstMachine.isEmpty() || secondMachine.isEmpty());
    const auto backupOn = [&](const QString& folder, const QProcessEnvironment& on) {
      if (!runMoments(backups).isEmpty()) waitPastSecond(runMoments(backups).back());
      QProcessEnvironment environment = withSettingsOf(folder);
      environment.insert(QStringLiteral("TMPDIR"), dir.path());
      for (const QString& key : on.keys()) environment.insert(key, on.value(key));
      const Finished made = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, environment);
      EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
      return runMoments(backups).isEmpty() ? QString() : runMoments(backups).back();
    };
    ASSERT_FALSE(preparedStore(second).second.isEmpty());
    ASSERT_TRUE(setStoreValue(second, QStringLiteral("PATH_TO_BACKUPS"), backups) && keepOneRun(second));
    ASSERT_FALSE(backupOn(second, firstMachine).isEmpty());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("machine 1")) && QDir().rename(second, first));
    ASSERT_EQ(run(QStringLiteral("cp"), {"-a", first, second}).exitCode, 0);

    QString secondRun;
    QString firstRun;
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      secondRun = backupOn(second, secondMachine);
      firstRun = backupOn(first, firstMachine);
      ASSERT_FALSE(secondRun.isEmpty() || firstRun.isEmpty());
      // Each keeps its one run (MAX_BACKUPS=1); neither lets the other's go.
      EXPECT_EQ(runMoments(backups), QStringList({secondRun, firstRun}));
    }
    // Cloned from the first's disk, the second's folder came with the first's id; the first, finding a run
    // under that id it did not make, took an id of its own.
    EXPECT_NE(folderIdOf(second), folderIdOf(first));
    for (const auto& [folder, on, own, other, otherHost] :
         {std::tuple{first, firstMachine, firstRun, secondRun, "lab-pc-2"}, std::tuple{second, secondMachine, secondRun, firstRun, "lab-pc-1"}}) {
      const Finished restored = restoreOn(folder, {}, on);
      EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
      EXPECT_TRUE(restored.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(backups, own)))
          << restored.output.toStdString();
      const Finished refused = restoreOn(folder, {"--from", other}, on);
      EXPECT_EQ(refused.exitCode, 1) << refused.errors.toStdString();
      EXPECT_TRUE(refused.errors.contains(QStringLiteral("on another machine (host %1, id ").arg(QLatin1String(otherHost))))
          << refused.errors.toStdString();
      EXPECT_TRUE(refused.errors.contains(QStringLiteral("restore it on that machine"))) << refused.errors.toStdString();
    }
  }
}


// A workstation set up from a disk image of this one: its data folder is this one as the image holds it
// (the same path, the same device and inode, the same id file), on a machine of the same machine id and
// boot id, with the same host name or another; one backup folder for both, MAX_BACKUPS=2. Played on one
// folder, so that both have its inode: each machine's files are moved into it for its turn. Nothing the
// machines share tells their runs apart, only each folder's list of the runs it made: before the clone's
// first run its --list names the original's runs as another folder's of its id, and its restore refuses
// them; its first run takes an id of its own and says so, once; round after round each rotation leaves
// the other's runs, each restore takes its own run made last and refuses a --from of the other's.
TEST(RestoreBackupScript, AWorkstationMadeFromADiskImageOfThisOneKeepsToItsOwnRuns) {
  const struct {
    const char* what;
    const char* cloneHost;
  } cases[] = {{"the same host name", "lab-pc"}, {"another host name", "lab-pc-2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString folder = dir.filePath("L");
    const QString backups = dir.filePath("shared backups");
    const QString originalDisk = dir.filePath("original's disk");
    const QString cloneDisk = dir.filePath("clone's disk");
    const QString machineId = dir.filePath("machine-id");
    ASSERT_TRUE(QDir().mkpath(originalDisk) && QDir().mkpath(cloneDisk));
    ASSERT_TRUE(writeText(machineId, "11111111111111111111111111111111\n"));
    const auto machine = [&](const char* host) {
      QProcessEnvironment environment = withSettingsOf(folder);
      environment.insert(QStringLiteral("VL_MACHINE_ID_FILE"), machineId);
      environment.insert(QStringLiteral("VL_HOST_NAME"), QLatin1String(host));
      environment.insert(QStringLiteral("TMPDIR"), dir.path());
      return environment;
    };
    const QProcessEnvironment original = machine("lab-pc");
    const QProcessEnvironment clone = machine(c.cloneHost);
    QString said;  // what the last run said
    const auto backupOn = [&](const QProcessEnvironment& on) {
      if (!runMoments(backups).isEmpty()) waitPastSecond(runMoments(backups).back());
      const Finished made = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, on);
      EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
      said = made.output + made.errors;
      return runMoments(backups).isEmpty() ? QString() : runMoments(backups).back();
    };
    const auto restore = [&](const QProcessEnvironment& on, const QStringList& arguments) {
      return restoreWith(arguments, on);
    };
    const auto swapDisks = [&](const QString& outTo, const QString& inFrom) {
      return moveEntries(folder, outTo) && moveEntries(inFrom, folder);
    };
    ASSERT_FALSE(preparedStore(folder).second.isEmpty());
    ASSERT_TRUE(setStoreValue(folder, QStringLiteral("PATH_TO_BACKUPS"), backups));
    {
      QFile store(folder + QStringLiteral("/VARENLUX1000.ini"));
      ASSERT_TRUE(store.open(QIODevice::Append) && store.write("\n[Safekeep]\nMAX_BACKUPS=2\n") > 0 && store.flush());
    }
    const QString imaged = backupOn(original);
    ASSERT_FALSE(imaged.isEmpty());
    const QString sharedId = folderIdOf(folder);
    // The image of the original's disk, taken after its first run.
    ASSERT_EQ(run(QStringLiteral("cp"), {"-a", folder + "/.", cloneDisk}).exitCode, 0);
    const QString original1 = backupOn(original);
    const QString original2 = backupOn(original);
    ASSERT_EQ(runMoments(backups), QStringList({original1, original2}));

    ASSERT_TRUE(swapDisks(originalDisk, cloneDisk));
    EXPECT_EQ(folderIdOf(folder), sharedId);
    const Finished listed = restore(clone, {"--list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
    for (const QString& run : {original1, original2}) {
      EXPECT_TRUE(listed.output.contains(QRegularExpression(QRegularExpression::escape(run) +
                                                            QStringLiteral(":[^\\n]* of another data folder with this folder's id %1 ")
                                                                .arg(sharedId))))
          << listed.output.toStdString();
    }
    EXPECT_FALSE(listed.output.contains(QStringLiteral("of this folder"))) << listed.output.toStdString();
    const Finished none = restore(clone, {});
    EXPECT_EQ(none.exitCode, 1) << none.output.toStdString();
    EXPECT_TRUE(none.errors.contains(QStringLiteral("no backup run of the data folder %1 in %2").arg(folder, backups)))
        << none.errors.toStdString();
    const Finished refusedBefore = restore(clone, {"--from", original2});
    EXPECT_EQ(refusedBefore.exitCode, 1) << refusedBefore.output.toStdString();
    EXPECT_TRUE(refusedBefore.errors.contains(QStringLiteral("made by another data folder with this folder's id %1").arg(sharedId)))
        << refusedBefore.errors.toStdString();

    QStringList cloneRuns;
    QStringList originalRuns{original1, original2};
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      for (int turn = 0; turn < 2; ++turn) {
        cloneRuns << backupOn(clone);
        // Said at the clone's first run, which takes an id of its own, and never again.
        EXPECT_EQ(said.contains(QStringLiteral("under this data folder's id %1 that this folder did not make (%2, %3)")
                                    .arg(sharedId, original1, original2)),
                  round == 1 && turn == 0)
            << said.toStdString();
      }
      EXPECT_NE(folderIdOf(folder), sharedId);
      while (cloneRuns.size() > 2) cloneRuns.removeFirst();
      // The clone's rotation keeps two of its own and lets none of the original's go.
      EXPECT_EQ(runMoments(backups), QStringList(originalRuns + cloneRuns)) << runMoments(backups).join(' ').toStdString();
      const Finished restored = restore(clone, {});
      EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
      EXPECT_TRUE(restored.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(backups, cloneRuns.back())))
          << restored.output.toStdString();
      const Finished refused = restore(clone, {"--from", originalRuns.back()});
      EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();

      ASSERT_TRUE(swapDisks(cloneDisk, originalDisk));
      originalRuns << backupOn(original);
      originalRuns.removeFirst();
      QStringList both = originalRuns.mid(0, 1) + cloneRuns + originalRuns.mid(1);
      EXPECT_EQ(runMoments(backups), both) << runMoments(backups).join(' ').toStdString();
      const Finished own = restore(original, {});
      EXPECT_EQ(own.exitCode, 0) << own.errors.toStdString();
      EXPECT_TRUE(own.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(backups, originalRuns.back())))
          << own.output.toStdString();
      const Finished refusedOwn = restore(original, {"--from", cloneRuns.back()});
      EXPECT_EQ(refusedOwn.exitCode, 1) << refusedOwn.output.toStdString();
      const Finished originalList = restore(original, {"--list"});
      for (const QString& run : cloneRuns)
        EXPECT_TRUE(originalList.output.contains(QRegularExpression(QRegularExpression::escape(run) + QStringLiteral(":[^\\n]*, not this one\\n"))))
            << originalList.output.toStdString();
      EXPECT_EQ(folderIdOf(folder), sharedId);
      ASSERT_TRUE(swapDisks(originalDisk, cloneDisk));
    }
  }
}

namespace {

// Restores the data folder `folder` with each of `restores` (the restore script's arguments) in turn;
// answers the list of the work taken away each names (none after a restore that failed or named none).
QStringList workListsOf(const QString& folder, const std::vector<QStringList>& restores) {
  QStringList lists;
  for (const QStringList& arguments : restores) {
    const Finished restored = restoreWith(arguments, withSettingsOf(folder));
    const QRegularExpressionMatch list =
        QRegularExpression(QStringLiteral("the list is in (\\S+work-after-backup\\.txt)")).match(restored.output);
    if (restored.exitCode != 0 || !list.hasMatch()) {
      ADD_FAILURE() << "exit code " << restored.exitCode << "\n" << restored.output.toStdString() << restored.errors.toStdString();
      return {};
    }
    lists << list.captured(1);
  }
  return lists;
}

// The host started after two restores, the second over what the first put back: its event log names the
// second's list once and not the first's, which the second's covers (and says so); the note goes.
void startNamesTheLastListOnly(const QString& folder, const QStringList& lists) {
  ASSERT_EQ(lists.size(), 2);
  ASSERT_NE(lists.front(), lists.back());
  EXPECT_TRUE(fileText(lists.back()).contains(QStringLiteral("so this list covers its list %1").arg(lists.front())))
      << fileText(lists.back()).toStdString();
  const Finished started = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder});
  ASSERT_EQ(started.exitCode, 0) << started.errors.toStdString();
  const QString logged = platform::db::Connection::open(folder + "/VARENLUX1000Errors.db")
                             ->scalar(QStringLiteral("SELECT group_concat(AdditionalString, '|') FROM ZEPErrors WHERE Source = 'Restore'"))
                             .toString();
  EXPECT_EQ(logged.count(lists.back()), 1) << logged.toStdString();
  EXPECT_EQ(logged.count(lists.front()), 0) << logged.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + "/restore-work-list"));
}

}  // namespace

// Two restores before the host starts again (the same run twice, or an older run after a newer one): the
// second puts its run back over what the first put back, on which no work was done, so its list is
// measured against the lab's data before the first and takes the first one's back. The start names that
// list in the event log, once, and not the first; the note goes.
TEST(RestoreBackupScript, TwoRestoresBeforeTheNextStartNameTheLastListWhichCoversTheFirst) {
  const struct {
    const char* what;
    bool olderSecond;
  } cases[] = {{"the same run restored twice", false}, {"an older run after a newer one", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString backups = folder + "/backups";
    ASSERT_FALSE(preparedStore(folder).second.isEmpty());
    ASSERT_TRUE(setStoreValue(folder, QStringLiteral("PATH_TO_BACKUPS"), backups));
    for (int made = 0; made < 2; ++made) ASSERT_EQ(backupRunInto(folder, backups), 0);
    const QStringList runs = runMoments(backups);
    ASSERT_EQ(runs.size(), 2);
    const QStringList lists =
        workListsOf(folder, {QStringList(), c.olderSecond ? QStringList({"--from", runs.front()}) : QStringList()});
    startNamesTheLastListOnly(folder, lists);
  }
}

// An older backup restored, then a newer one, before the next start: b1; a sample begun (W0) and run 2's
// samples finished (W1); b2; W0 finished and run 3's samples made (W2); --from b1, then the plain
// restore (b2). The data finally restored (b2) holds W1 finished: the start names only the list of what
// it lacks, W0's finish and W2, measured against the lab's data before both restores. Running W1 again
// would double its results.
TEST(RestoreBackupScript, AnOlderBackupRestoredThenANewerOneNamesOnlyTheWorkTheDataFinallyRestoredLacks) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const QString main = folder + "/VARENLUX1000.db";
  const QString backups = folder + "/backups";
  const auto backup = [&] {
    const Finished made = run(QStringLiteral(VL_BACKUP_PROGRAM), {"--run"}, withSettingsOf(folder));
    EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
  };
  const auto highestSample = [&] { return scalarOf(main, "SELECT max(Sam_ID) FROM Samples"); };
  ASSERT_EQ(runMainJob(folder).exitCode, 0);
  backup();
  const int b1Highest = highestSample();
  ASSERT_EQ(runMainJob(folder).exitCode, 0);
  // W0: a sample begun, its result not yet measured, as a host leaves it between two measurements.
  int w0 = 0;
  {
    const auto db = platform::db::Connection::open(main);
    db->Execute(QStringLiteral("INSERT INTO Samples (Sam_Status, Sam_AccessionNum, Sam_TimeCreated) "
                               "SELECT 10, 'W0-BEGUN', max(Sam_TimeCreated) FROM Samples"));
    w0 = db->scalar(QStringLiteral("SELECT max(Sam_ID) FROM Samples")).toInt();
    db->Execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status, Res_Type, Res_TimeCreated) "
                               "SELECT ?1, Res_KitsID, 0, 1, Res_TimeCreated FROM Results ORDER BY Res_ID DESC LIMIT 1"),
                {w0});
  }
  ASSERT_GT(w0, b1Highest + 1);
  backup();
  const QStringList runs = runMoments(backups);
  ASSERT_EQ(runs.size(), 2);
  {
    const auto db = platform::db::Connection::open(main);
    db->Execute(QStringLiteral("UPDATE Results SET Res_Status = 20 WHERE Res_SamplesID = ?1"), {w0});
    db->Execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?1"), {w0});
  }
  ASSERT_EQ(runMainJob(folder).exitCode, 0);
  const int handedOut = highestSample();
  ASSERT_GT(handedOut, w0);

  const QStringList lists = workListsOf(folder, {QStringList({"--from", runs.front()}), QStringList()});
  ASSERT_EQ(lists.size(), 2);
  ASSERT_EQ(highestSample(), w0);
  const QString last = fileText(lists.back());
  // W0 finished after b2, and W2 begun after it; W1 is in b2 as it was finished.
  EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("sample %1, accession W0-BEGUN: [^\n]+ \\(run on after the backup; finished\\)\n").arg(w0))))
      << last.toStdString();
  for (int sample = b1Highest + 1; sample <= handedOut; ++sample) {
    if (sample == w0) continue;
    const bool w2 = sample > w0;
    EXPECT_EQ(last.contains(QStringLiteral("sample %1, accession ").arg(sample)), w2) << sample << "\n" << last.toStdString();
  }
  EXPECT_TRUE(last.contains(QStringLiteral("was made, which the restore took away (their reports and what the LIS was sent stay as "
                                           "they were): %1\n")
                                .arg(handedOut - w0 + 1)))
      << last.toStdString();

  startNamesTheLastListOnly(folder, lists);
}

// A restore over a database whose engine's record of the keys it handed out was lowered or removed since
// (an sqlite3 shell, a repair by hand): the keys of the database put back still go on after the highest
// key the replaced database holds, never handing one of its numbers out again.
TEST(RestoreBackupScript, KeysGoOnAfterTheReplacedDatabasesHighestEvenWhenItsSequenceWasLoweredOrRemoved) {
  const struct {
    const char* what;
    const char* sql;
  } cases[] = {{"its sequence lowered", "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'Errors'"},
               {"its sequence removed", "DELETE FROM sqlite_sequence WHERE name = 'Errors'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString languages = folder + "/VARENLUX1000Languages.db";
    ASSERT_FALSE(preparedStore(folder).second.isEmpty());
    ASSERT_EQ(backupRunInto(folder, folder + "/backups"), 0);
    qlonglong handedOut = 0;
    {
      const auto db = platform::db::Connection::open(languages);
      db->executeScript(QStringLiteral("INSERT INTO Errors (English) VALUES ('entered after the backup')"));
      handedOut = db->scalar(QStringLiteral("SELECT max(ID) FROM Errors")).toLongLong();
      db->executeScript(QString::fromLatin1(c.sql));
    }
    const Finished restored = restoreWith({}, withSettingsOf(folder));
    ASSERT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
    const auto db = platform::db::Connection::open(languages);
    ASSERT_LT(db->scalar(QStringLiteral("SELECT max(ID) FROM Errors")).toLongLong(), handedOut);
    db->executeScript(QStringLiteral("INSERT INTO Errors (English) VALUES ('entered after the restore')"));
    EXPECT_GT(db->scalar(QStringLiteral("SELECT ID FROM Errors WHERE English = 'entered after the restore'")).toLongLong(), handedOut);
  }
}

// The main job's runs folder follows the rule of what the programs write, as the programs apply it: with
// PATHS/DATA_GROUP set after a first run, the runs folder and everything in it (also a file a shell left
// open to all) end as the host leaves its reports folder and a printed report, the group's to read and no
// one else's.
TEST(RunMainScript, TheRunsFolderFollowsTheAccessRuleOfThePrograms) {
  const std::optional<unsigned> group = platform::testing::otherGroup();
  if (!group) GTEST_SKIP() << "this account has no second group to give files to";
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  ASSERT_EQ(runMainJob(folder).exitCode, 0);
  QSettings(folder + "/VARENLUX1000.ini", QSettings::IniFormat).setValue(QStringLiteral("PATHS/DATA_GROUP"), QString::number(*group));
  const QString left = folder + "/runs/notes.txt";
  ASSERT_TRUE(writeText(left, "a note\n"));
  const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                 QFile::WriteOther;
  ASSERT_TRUE(QFile::setPermissions(left, all));
  ASSERT_TRUE(QFile::setPermissions(folder + "/runs", all | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
  const Finished second = runMainJob(folder);
  ASSERT_EQ(second.exitCode, 0) << second.output.toStdString() << second.errors.toStdString();
  using platform::testing::accessOf;
  // A report of the second run (those printed before the group was named stay the owner's).
  const QStringList reports = QDir(folder + "/reports").entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
  ASSERT_FALSE(reports.isEmpty());
  const auto programs = [](const platform::testing::Access& access) { return std::pair(access.mode, access.gid); };
  const auto folderRule = programs(accessOf(folder + "/reports"));
  const auto fileRule = programs(accessOf(folder + "/reports/" + reports.front()));
  EXPECT_EQ(folderRule, std::pair(02750u, *group));
  EXPECT_EQ(fileRule, std::pair(0640u, *group));
  EXPECT_EQ(programs(accessOf(folder + "/runs")), folderRule);
  const QStringList runs = QDir(folder + "/runs").entryList(QDir::Files);
  EXPECT_TRUE(runs.contains(QStringLiteral("run-2-host.log"))) << runs.join(' ').toStdString();
  for (const QString& name : runs) EXPECT_EQ(programs(accessOf(folder + "/runs/" + name)), fileRule) << name.toStdString();
}

// SIGTERM once the host has put the run's worklist in, before the simulators start: the job says that the
// worklist and the run's log stay (so the next run is numbered after it), in its output and in that log.
TEST(RunMainScript, AStopAfterTheWorklistWasInSaysWhatItKept) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  // The script's first read of the main database after the worklist is in (vl-maindb --summary, before
  // this run's first result is known) waits for the test; every other program is this build's.
  const QString build = dir.filePath("build");
  for (const char* program : {"host/varenlux-host", "tools/simulator/vl-analyser-sim", "tools/lissim/vl-lis-sim",
                              "tools/paths/vl-paths"}) {
    const QString target = QDir(build).filePath(QLatin1String(program));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    ASSERT_TRUE(QFile::link(QDir(QStringLiteral(VL_BUILD_FOLDER)).filePath(QLatin1String(program)), target));
  }
  const QString maindb = build + "/tools/maindb/vl-maindb";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(maindb).path()));
  QFile fake(maindb);
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  const QByteArray text = QStringLiteral("#!/bin/sh\ncase \" $* \" in *' --after-result '*) ;; *)\n"
                                         "  : >\"$0.reached\"; until [ -e \"$0.go\" ]; do sleep 0.05; done ;;\nesac\n"
                                         "exec '%1' \"$@\"\n")
                              .arg(QDir(QStringLiteral(VL_BUILD_FOLDER)).filePath(QStringLiteral("tools/maindb/vl-maindb")))
                              .toUtf8();
  ASSERT_EQ(fake.write(text), text.size());
  fake.close();
  ASSERT_TRUE(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  QProcessEnvironment environment = mainJobEnvironment(folder);
  environment.insert(QStringLiteral("VL_BUILD_DIR"), build);
  QProcess job;
  start(job, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
  ASSERT_TRUE(job.waitForStarted(kPatienceMs));
  for (int waited = 0; waited < kPatienceMs && job.state() == QProcess::Running && !QFileInfo::exists(maindb + ".reached");
       waited += 50)
    job.waitForFinished(50);
  ASSERT_EQ(job.state(), QProcess::Running) << job.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(static_cast<pid_t>(job.processId()), SIGTERM), 0);
  ASSERT_TRUE(QFile(maindb + ".go").open(QIODevice::WriteOnly));
  const Finished ended = finish(job);
  EXPECT_EQ(ended.exitCode, 143) << ended.errors.toStdString();
  const QString said = QStringLiteral("the run was stopped by SIGTERM before the analyser simulator started; run 1's worklist "
                                      "stays in the data folder %1 and its log in %1/runs/run-1-host.log")
                           .arg(folder);
  EXPECT_TRUE(ended.errors.contains(said)) << ended.errors.toStdString();
  EXPECT_FALSE(ended.errors.contains("nothing was run")) << ended.errors.toStdString();
  EXPECT_TRUE(fileText(folder + "/runs/run-1-host.log").contains(said));
  EXPECT_EQ(scalarOf(folder + "/VARENLUX1000.db", "SELECT COUNT(*) FROM Samples"), demoSamples());
}

// A signal sent to the host of a main job, not to the job: a SIGINT the job was started with ignored (a
// background job of a script, cron, nohup) stays ignored and the run goes on to its end; a SIGTERM stops
// the host, and the job learns of it from the host and says so.
TEST(RunMainScript, ASignalToTheHostItselfIsIgnoredAsTheJobWasOrReportedAsAStop) {
  const struct {
    const char* name;
    int signal;
    int exitCode;
    const char* said;  // nullptr: the run went on to its end
  } cases[] = {
      {"SIGINT ignored by the job", SIGINT, 0, nullptr},
      {"SIGTERM", SIGTERM, 143, "the host was stopped by a signal sent to it, not through this script"},
      {"SIGHUP", SIGHUP, 129,
       "the host was stopped by a signal sent to it, not through this script\n"
       "\\S+ \\S+  the run was stopped by a hang-up \\(SIGHUP: the terminal or the connection closed\\); the host "
       "ended with exit code \\d+; exit code 129\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    QProcess job;
    job.setProcessEnvironment(mainJobEnvironment(folder));
    job.start(QStringLiteral("setsid"), {QStringLiteral("bash"), QStringLiteral("-c"),
                                         QStringLiteral("trap '' INT; exec bash \"$0\""), QStringLiteral(VL_RUN_MAIN_SCRIPT)});
    ASSERT_TRUE(job.waitForStarted(kPatienceMs));
    const QString log = folder + QStringLiteral("/runs/run-1-host.log");
    const QRegularExpression midRun(QStringLiteral("cycle 4 of \\d+:"));
    for (int waited = 0; waited < kPatienceMs && job.state() == QProcess::Running && !fileText(log).contains(midRun); waited += 50)
      job.waitForFinished(50);
    ASSERT_EQ(job.state(), QProcess::Running) << job.readAllStandardError().toStdString();
    const Finished host = run(QStringLiteral("pgrep"), {"-P", QString::number(job.processId()), "-x", "varenlux-host"});
    ASSERT_EQ(host.exitCode, 0) << "no host found";
    ASSERT_EQ(::kill(static_cast<pid_t>(host.output.trimmed().toInt()), c.signal), 0);
    const Finished ended = finish(job);
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors.toStdString();
    if (c.said) {
      EXPECT_TRUE(ended.output.contains(QRegularExpression(QLatin1String(c.said)))) << ended.output.toStdString();
    } else {
      EXPECT_FALSE(fileText(log).contains("stopped by")) << fileText(log).toStdString();
      EXPECT_EQ(scalarOf(folder + "/VARENLUX1000.db", "SELECT COUNT(*) FROM Samples WHERE Sam_Status < 20"), 0);
    }
  }
}
