// The host program and the main job's script started as a person would, two at a time on one data
// folder: one of them has the folder, the other says so and leaves it alone, and the folder is whole.
// The main job stopped from its terminal (Ctrl-C to the terminal's process group, the terminal's end
// of a pipe gone with it) or by SIGTERM: the host stops first, the simulators after it, nothing is
// logged as an error, the summary is kept and the job ends non-zero; the next run closes what the
// stopped one left instead of running in recovery mode.
#include "host/datafolder.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const Finished host = run(QStringLiteral(VL_HOST_PROGRAM), QStringList{"--data", folder} + c.arguments);
    EXPECT_EQ(host.exitCode, c.exitCode) << host.errors.toStdString();
    EXPECT_TRUE(host.errors.contains(QLatin1String(c.said))) << host.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
  }
}

// The demonstration's numbers come from the main database; a run whose samples are stored already is
// refused before the analyser's line is opened, and nothing is added.
TEST(HostProgram, ADemonstrationRunStoredAlreadyIsRefusedBeforeTheAnalyserLineOpens) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("data");
  const Finished first = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--demo-run", "next"});
  EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
  EXPECT_TRUE(first.output.contains("demo run 1 worklist: 6 samples added")) << first.output.toStdString();
  // Run 1 was played: its samples are finished.
  const auto main = platform::db::Connection::open(folder + "/VARENLUX1000.db");
  main->Execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20"));
  const Finished next = run(QStringLiteral(VL_HOST_PROGRAM), {"--data", folder, "--demo-run", "next"});
  EXPECT_TRUE(next.output.contains("demo run 2 worklist: 6 samples added")) << next.output.toStdString();

  analysersim::AnalyserSimulator simulator(analysersim::DemoRun::quickOptions(40));
  const Finished again = run(QStringLiteral(VL_HOST_PROGRAM),
                             {"--data", folder, "--device", simulator.devicePath(), "--demo-run", "1", "--silence-seconds", "2"});
  EXPECT_EQ(again.exitCode, 10) << again.output.toStdString();
  EXPECT_TRUE(again.errors.contains("demonstration run 1 is in the main database already (6 of its 6 samples, ADJ-CORT-1 "
                                    "(status 20) among them): its worklist cannot be put in again; the next run its "
                                    "data gives is 3"))
      << again.errors.toStdString();
  EXPECT_FALSE(again.output.contains("Opened")) << again.output.toStdString();
  EXPECT_EQ(simulator.state().linkTestsSeen, 0);
  EXPECT_EQ(main->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(), 12);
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

// Help, a wrong option and a build folder that is not one: the script says so and makes nothing, run
// from outside the checkout (where a relative build folder is looked for).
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
  } cases[] = {
      {"help", {"--help"}, nullptr, 0, true, "usage: scripts/run-main.sh"},
      {"short help after a host option", {"--cycles", "3", "-h"}, nullptr, 0, true, "usage: scripts/run-main.sh"},
      {"an unknown option", {"--no-such-option"}, nullptr, 2, false, "unknown argument '--no-such-option'"},
      {"a host option without its value", {"--cycles"}, nullptr, 2, false, "--cycles needs a value"},
      {"a build folder relative to where it is run", {}, "build", 2, false, "VL_BUILD_DIR=build"},
      {"a build folder without the programs", {}, "/", 2, false, "holds no host/varenlux-host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment environment = plainEnvironment();
    environment.insert(QStringLiteral("VL_DATA_DIR"), folder);
    if (c.buildFolder) environment.insert(QStringLiteral("VL_BUILD_DIR"), QString::fromLatin1(c.buildFolder));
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

QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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
  const struct {
    const char* name;
    bool toGroup;        // Ctrl-C: SIGINT to every process of the terminal's group; else SIGTERM to the script
    bool throughPipe;    // the reader of its standard output gone (as `| tee log` ended by the same Ctrl-C)
    int exitCode;
    const char* stopLine;
  } cases[] = {
      {"Ctrl-C", true, false, 130, "the run was stopped by Ctrl-C (SIGINT)"},
      {"Ctrl-C through a pipe", true, true, 130, "the run was stopped by Ctrl-C (SIGINT)"},
      {"SIGTERM", false, false, 143, "the run was stopped by SIGTERM"},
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
    ASSERT_EQ(::kill(c.toGroup ? -static_cast<pid_t>(job.processId()) : static_cast<pid_t>(job.processId()),
                     c.toGroup ? SIGINT : SIGTERM),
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
    EXPECT_TRUE(shown.contains(QStringLiteral("Data folder: %1").arg(folder))) << shown.toStdString();
    const QString log = fileText(folder + "/runs/run-1-host.log");
    for (const QString& line : {QStringLiteral("stopped by"), QStringLiteral("run ended after"), QString::fromLatin1(c.stopLine),
                                QStringLiteral("Data folder: %1").arg(folder),
                                QStringLiteral("VARENLUX1000_SETTINGS=%1/VARENLUX1000.ini").arg(folder)})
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
  const QString settingsPath = folder + "/VARENLUX1000.ini";
  QString settings = fileText(settingsPath);
  static const QRegularExpression printFolder(QStringLiteral("(?m)^PRINT_TO_FOLDER=.*$"));
  ASSERT_TRUE(settings.contains(printFolder)) << settings.toStdString();
  settings.replace(printFolder, QStringLiteral("PRINT_TO_FOLDER=") + printed);
  {
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(settings.toUtf8()), settings.toUtf8().size());
  }
  QProcessEnvironment environment = mainJobEnvironment(folder);
  environment.insert(QStringLiteral("VL_BUILD_DIR"), QDir(dir.path()).relativeFilePath(QStringLiteral(VL_BUILD_FOLDER)));
  QProcess secondJob;
  secondJob.setWorkingDirectory(dir.path());
  start(secondJob, QStringLiteral("bash"), {QStringLiteral(VL_RUN_MAIN_SCRIPT)}, environment);
  const Finished second = finish(secondJob);
  EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
  // The summary counts what this run printed, where it printed, and this run's results that were sent.
  const int pdfs = QDir(printed).entryList({QStringLiteral("*.pdf")}, QDir::Files).size();
  EXPECT_GT(pdfs, 0);
  EXPECT_TRUE(second.output.contains(QStringLiteral("reports this run printed (PDF) in %1: %2").arg(printed).arg(pdfs)))
      << second.output.toStdString();
  const int sent = platform::db::Connection::open(folder + "/VARENLUX1000.db")
                       ->scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID > ? AND Res_LISSendCount > 0"),
                                {lastBefore})
                       .toInt();
  EXPECT_GT(sent, 0);
  EXPECT_TRUE(second.output.contains(QStringLiteral("; %1 of this run's results sent").arg(sent))) << second.output.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("earlier demonstration runs were stopped before their end and left %1 "
                                                    "samples in process")
                                         .arg(inProcess)))
      << second.output.toStdString();
  EXPECT_FALSE(second.output.contains(QStringLiteral("recovery mode ("))) << second.output.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("stored results:"))) << second.output.toStdString();
  EXPECT_EQ(platform::db::Connection::open(folder + "/VARENLUX1000.db")
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status < 20"))
                .toInt(),
            0);
}
