// The six programs of the workstation walked as a newcomer and a lab meet them, each the real binary:
// --help names the settings variable; a first start without a settings store names the file, the keys
// it lacks and how to point at the demonstration's data, and ends with exit code 4; a settings path that
// is a folder is said with the file and ends with exit code 4 (the host: 1), never an abort; a second
// copy says why and ends with exit code 3. A window program shows each of these in a message box and
// is ended by SIGTERM while the box is open, which must end it normally (the second copy's notice also
// closes itself after a few seconds).
#include "platform/core/testing/foldersnapshot.h"
#include "tests/scratchenvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

struct Program {
  const char* binary;
  QStringList arguments;
  bool window;          // its messages stand in a box until answered
  QStringList needs;    // the keys of [PATHS] it cannot start without
  const char* lockName; // its per-user lock, or null (none, or the layout's own)
};

const QString kLayoutEditor = QStringLiteral(VL_LAYOUTEDITOR_PROGRAM);

const Program kPrograms[] = {
    {VL_EXPORT_PROGRAM, {}, true, {"PATH_TO_MAINDB"}, nullptr},
    {VL_EXPORT_PROGRAM, {"--server"}, false, {"PATH_TO_MAINDB"}, nullptr},
    {VL_QCGRAPH_PROGRAM, {}, true, {"PATH_TO_MAINDB"}, nullptr},
    {VL_LOGVIEW_PROGRAM, {}, true, {"PATH_TO_MAINDB", "PATH_TO_ERRORSDB", "PATH_TO_LANGDB"}, "vl-logview"},
    {VL_BATCHPRINT_PROGRAM, {}, true, {"PATH_TO_MAINDB"}, "vl-batchprint"},
    {VL_LAYOUTEDITOR_PROGRAM, {}, true, {"PATH_TO_MAINDB", "PATH_TO_REPORTS"}, nullptr},
    {VL_LAYOUTEDITOR_PROGRAM, {"--server"}, false, {"PATH_TO_MAINDB", "PATH_TO_REPORTS"}, nullptr},
    // The window opens without a backup folder (and says so); it cannot without the main database.
    {VL_BACKUP_PROGRAM, {}, true, {"PATH_TO_MAINDB"}, "vl-backup"},
    {VL_BACKUP_PROGRAM, {"--run"}, false, {"PATH_TO_MAINDB", "PATH_TO_BACKUPS"}, "vl-backup"},
};

QString lineOf(const Program& program) {
  return (QDir(QString::fromLatin1(program.binary)).dirName() + QLatin1Char(' ') + program.arguments.join(QLatin1Char(' '))).trimmed();
}

struct Ended {
  bool normal = false;
  int exitCode = -1;
  bool signalled = false;  // SIGTERM was sent while the message stood open
  QString errors;
};

// A ceiling far beyond any start on a loaded machine: only a program that never says it gets there.
constexpr int kSaysItWithinMs = 240000;

// Starts the program and, unless it `endsByItself`, ends it once `marker` is on its standard error
// (SIGTERM when it still runs); the ceiling only for a program that never says it.
Ended startUntil(const QString& binary, const QStringList& arguments, const QProcessEnvironment& environment,
                 const QString& marker, bool endsByItself) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(binary, arguments);
  Ended ended;
  if (!process.waitForStarted(60000)) return ended;
  const QDeadlineTimer ceiling(kSaysItWithinMs);
  while (!ended.errors.contains(marker) && process.state() == QProcess::Running && !ceiling.hasExpired()) {
    process.waitForReadyRead(1000);
    ended.errors += QString::fromLocal8Bit(process.readAllStandardError());
  }
  if (endsByItself) process.waitForFinished(240000);
  if (process.state() == QProcess::Running) {
    ended.signalled = true;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  }
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
  }
  ended.errors += QString::fromLocal8Bit(process.readAllStandardError());
  ended.normal = process.exitStatus() == QProcess::NormalExit;
  ended.exitCode = process.exitCode();
  return ended;
}

// Starts the program, waits for `marker` on standard error; a window program still running then (its
// message box open) gets SIGTERM; any other is waited for until it ends.
Ended walk(const QString& binary, const QStringList& arguments, const QProcessEnvironment& environment,
           const QString& marker, bool window) {
  return startUntil(binary, arguments, environment, marker, !window);
}

class ProgramWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    environment = scratchEnvironment(scratch.path());
  }
  void useSettings(const QString& path) { environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), path); }

  QTemporaryDir scratch;
  QProcessEnvironment environment;
};

TEST_F(ProgramWalk, EveryHelpNamesTheSettingsVariable) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(lineOf(program).toStdString());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(program.binary), program.arguments + QStringList{QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_TRUE(help.contains(QStringLiteral("VARENLUX1000_SETTINGS"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("4 the settings file"))) << help.toStdString();
  }
}

TEST_F(ProgramWalk, AFirstStartWithoutSettingsNamesTheFileTheMissingKeysAndTheWayToTheDemonstration) {
  // Nothing named, and no personal store yet.
  const QString settings = scratch.filePath(QStringLiteral("config/VARENLUX1000/VARENLUX1000.ini"));
  environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(lineOf(program).toStdString());
    const Ended ended = walk(QString::fromLatin1(program.binary), program.arguments, environment,
                             QStringLiteral("lacks in section [PATHS]"), program.window);
    EXPECT_TRUE(ended.normal) << ended.errors.toStdString();
    EXPECT_EQ(ended.exitCode, 4) << ended.errors.toStdString();
    EXPECT_EQ(ended.signalled, program.window) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(settings)) << ended.errors.toStdString();
    for (const QString& key : program.needs) EXPECT_TRUE(ended.errors.contains(key)) << key.toStdString();
    EXPECT_TRUE(ended.errors.contains(QStringLiteral("VARENLUX1000_SETTINGS=")));
    EXPECT_FALSE(ended.errors.contains(QStringLiteral("-2147"))) << ended.errors.toStdString();
    EXPECT_FALSE(ended.errors.contains(QLatin1Char('|'))) << ended.errors.toStdString();
    // The program took the runtime folder before Qt looked for one: Qt had nothing to warn about.
    EXPECT_FALSE(ended.errors.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << ended.errors.toStdString();
    // Nothing was made where the settings were looked for.
    EXPECT_FALSE(QFile::exists(settings));
  }
}

namespace {

using platform::testing::snapshotOf;

}  // namespace

// A store named by VARENLUX1000_SETTINGS that is not there (a mistyped name) is said with the file and
// the reason and never made; so does the host for a store other than the data folder's own.
TEST_F(ProgramWalk, ANamedStoreThatIsNotThereIsRefusedAndNotMade) {
  const QString settings = scratch.filePath(QStringLiteral("data/VARENLUX100.ini"));
  useSettings(settings);
  const QString said = QStringLiteral("The settings file %1 cannot be read: it is not there (VARENLUX1000_SETTINGS names it").arg(settings);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(lineOf(program).toStdString());
    const Ended ended = walk(QString::fromLatin1(program.binary), program.arguments, environment, said, program.window);
    EXPECT_TRUE(ended.normal) << ended.errors.toStdString();
    EXPECT_EQ(ended.exitCode, 4) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(said)) << ended.errors.toStdString();
    EXPECT_FALSE(QFile::exists(settings));
  }
  const Ended host = walk(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), scratch.filePath(QStringLiteral("data"))},
                          environment, QStringLiteral("it is not there"), false);
  EXPECT_EQ(host.exitCode, 1) << host.errors.toStdString();
  EXPECT_TRUE(host.errors.contains(said.mid(4))) << host.errors.toStdString();
  EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("data"))));
  // The data folder's own store, named for a new folder's first start (as the main job may): made with it.
  const QString own = scratch.filePath(QStringLiteral("data/VARENLUX1000.ini"));
  useSettings(own);
  const Ended first = walk(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), scratch.filePath(QStringLiteral("data"))},
                           environment, QStringLiteral("(none expected)"), false);
  EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
  EXPECT_TRUE(QFile::exists(own));
}

TEST_F(ProgramWalk, ASettingsPathThatIsAFolderIsSaidWithTheFileAndEndsWithItsExitCode) {
  const QString folder = scratch.filePath(QStringLiteral("settings-folder"));
  ASSERT_TRUE(QDir().mkpath(folder));
  useSettings(folder);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(lineOf(program).toStdString());
    const Ended ended = walk(QString::fromLatin1(program.binary), program.arguments, environment,
                             QStringLiteral("it is a folder"), program.window);
    EXPECT_TRUE(ended.normal) << ended.errors.toStdString();
    EXPECT_EQ(ended.exitCode, 4) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(QStringLiteral("The settings file %1 cannot be read: it is a folder").arg(folder)))
        << ended.errors.toStdString();
    EXPECT_FALSE(ended.errors.contains(QStringLiteral("terminate called"))) << ended.errors.toStdString();
  }
  const Ended host = walk(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), scratch.filePath(QStringLiteral("data"))},
                          environment, QStringLiteral("it is a folder"), false);
  EXPECT_TRUE(host.normal) << host.errors.toStdString();
  EXPECT_EQ(host.exitCode, 1) << host.errors.toStdString();
  EXPECT_TRUE(host.errors.contains(folder)) << host.errors.toStdString();
}

TEST_F(ProgramWalk, ASecondCopySaysWhyAndEndsWithExitCodeThree) {
  environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
  for (const Program& program : kPrograms) {
    if (!program.lockName) continue;
    SCOPED_TRACE(lineOf(program).toStdString());
    QLockFile running(scratch.filePath(QStringLiteral("%1-%2.lock").arg(QLatin1String(program.lockName)).arg(::getuid())));
    ASSERT_TRUE(running.tryLock(0));
    const Ended ended = walk(QString::fromLatin1(program.binary), program.arguments, environment,
                             QStringLiteral("another copy holds"), program.window);
    EXPECT_TRUE(ended.normal) << ended.errors.toStdString();
    EXPECT_EQ(ended.exitCode, 3) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(running.fileName())) << ended.errors.toStdString();
  }
}

// Started by a user without a display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM), every start
// that makes windows ends with the reason and its exit code instead of Qt's abort, before it reads any
// settings; the host refuses its diagnostics window so (exit code 9, its 5 being the home screen layer's;
// checked alone, 2).
TEST_F(ProgramWalk, AWindowStartWithoutADisplaySaysWhyAndEndsWithItsExitCode) {
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  useSettings(scratch.filePath(QStringLiteral("nowhere/VARENLUX1000.ini")));
  const QString data = scratch.filePath(QStringLiteral("data"));
  const struct {
    const char* binary;
    QStringList arguments;
    int exitCode;
  } starts[] = {
      {VL_EXPORT_PROGRAM, {}, 5},
      {VL_EXPORT_PROGRAM, {"--server"}, 5},
      {VL_QCGRAPH_PROGRAM, {}, 5},
      {VL_LOGVIEW_PROGRAM, {}, 5},
      {VL_BATCHPRINT_PROGRAM, {}, 5},
      {VL_LAYOUTEDITOR_PROGRAM, {}, 5},
      {VL_LAYOUTEDITOR_PROGRAM, {"--server"}, 5},
      {VL_BACKUP_PROGRAM, {}, 5},
      {VL_HOST_PROGRAM, {"--data", data, "--device", "/dev/null", "--diagnostics", "TEMPS"}, 9},
      // Checked alone: a command line this start cannot use, as --check-only ends for every refusal.
      {VL_HOST_PROGRAM, {"--data", data, "--check-only", "--device", "/dev/null", "--diagnostics", "TEMPS"}, 2},
  };
  for (const auto& start : starts) {
    const QString binary = QString::fromLatin1(start.binary);
    SCOPED_TRACE((QDir(binary).dirName() + QLatin1Char(' ') + start.arguments.join(QLatin1Char(' '))).toStdString());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binary, start.arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), start.exitCode) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("no display: DISPLAY is not set"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("lacks in section [PATHS]"))) << errors.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(data));
}


// A data folder copied with cp -a (its store still naming the original's files) and each program started
// on the copy's store: the program points the store at the copy before it reads anything, works on the
// copy (the backup run writes into the copy's backups), and the original folder stays byte for byte as
// it was. A copy whose store cannot be pointed at it (another program holds the store's lock) is refused
// naming both folders, nothing of either changed.
TEST_F(ProgramWalk, EveryProgramOnACopiedFoldersStoreUsesTheCopyAndLeavesTheOriginalAlone) {
  const QString original = scratch.filePath(QStringLiteral("data"));
  QProcess host;
  host.setProcessEnvironment(environment);
  host.start(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), original});
  ASSERT_TRUE(host.waitForFinished(240000));
  ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
  const QMap<QString, QByteArray> before = snapshotOf(original);
  ASSERT_TRUE(before.contains(QStringLiteral("VARENLUX1000.db")));
  const QString moved = QStringLiteral("the data folder was moved or copied: the store named the databases of %1; ").arg(original);
  int copies = 0;
  const auto copied = [&] {
    const QString copy = scratch.filePath(QStringLiteral("copy %1").arg(++copies));
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), original, copy});
    return cp.waitForFinished(60000) && cp.exitCode() == 0 ? copy : QString();
  };
  const auto storeOf = [](const QString& folder) {
    QFile file(folder + QStringLiteral("/VARENLUX1000.ini"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(lineOf(program).toStdString());
    const QString copy = copied();
    ASSERT_FALSE(copy.isEmpty());
    useSettings(copy + QStringLiteral("/VARENLUX1000.ini"));
    const bool backupRun = program.arguments == QStringList{QStringLiteral("--run")};
    const Ended ended = startUntil(QString::fromLatin1(program.binary), program.arguments, environment, moved, backupRun);
    EXPECT_TRUE(ended.errors.contains(moved + QStringLiteral("the places it named inside that folder now name the same "
                                                              "places in %1: ").arg(copy)))
        << ended.errors.toStdString();
    const QString store = storeOf(copy);
    EXPECT_TRUE(store.contains(copy + QStringLiteral("/VARENLUX1000.db"))) << store.toStdString();
    EXPECT_FALSE(store.contains(original + QLatin1Char('/'))) << store.toStdString();
    EXPECT_TRUE(snapshotOf(original) == before) << ended.errors.toStdString();
    if (backupRun) {
      EXPECT_EQ(ended.exitCode, 0) << ended.errors.toStdString();
      EXPECT_EQ(QDir(copy + QStringLiteral("/backups")).entryList({QStringLiteral("*.bak")}, QDir::Files).size(), 3)
          << ended.errors.toStdString();
    }
  }

  environment.insert(QStringLiteral("VL_SETTINGS_LOCK_WAIT_MS"), QStringLiteral("0"));
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(lineOf(program).toStdString());
    const QString copy = copied();
    ASSERT_FALSE(copy.isEmpty());
    const QString path = copy + QStringLiteral("/VARENLUX1000.ini");
    useSettings(path);
    QLockFile busy(path + QStringLiteral(".lock"));
    ASSERT_TRUE(busy.tryLock(0));
    const QString refused = QStringLiteral("The settings store %1 lies in the data folder %2 and names the databases of the data "
                                           "folder %3 (the folder was moved or copied): it could not be pointed at %2")
                                .arg(path, copy, original);
    // A program without a window is waited for until it ends by itself, never stopped while it is still
    // on its way out after saying why.
    const Ended ended = walk(QString::fromLatin1(program.binary), program.arguments, environment, refused, program.window);
    EXPECT_TRUE(ended.normal) << ended.errors.toStdString();
    EXPECT_EQ(ended.exitCode, 4) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(refused)) << ended.errors.toStdString();
    EXPECT_TRUE(storeOf(copy).contains(original + QStringLiteral("/VARENLUX1000.db")));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/backups")));
    EXPECT_TRUE(snapshotOf(original) == before);
  }
}

// One editor of the layout at a time, whichever way it starts: the user's editor and the host's
// EditReport (--server) hold the same lock beside the layout file.
TEST_F(ProgramWalk, TheLayoutEditorAndItsServerShareOneLockOnTheLayoutFile) {
  const QString reports = scratch.filePath(QStringLiteral("reports"));
  ASSERT_TRUE(QDir().mkpath(reports));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VL_REPORT_LAYOUTS "/PatientLong.rpx"), reports + QStringLiteral("/PatientLong.rpx")));
  const QString settings = scratch.filePath(QStringLiteral("VARENLUX1000.ini"));
  {
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[PATHS]\nPATH_TO_MAINDB=%1\nPATH_TO_REPORTS=%2/\n")
                   .arg(scratch.filePath(QStringLiteral("VARENLUX1000.db")), reports)
                   .toUtf8());
  }
  useSettings(settings);
  QLockFile editing(reports + QStringLiteral("/PatientLong.rpx.lock"));
  ASSERT_TRUE(editing.tryLock(0));
  const QStringList starts[] = {{}, {QStringLiteral("--server")}};
  for (const QStringList& arguments : starts) {
    SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
    const Ended ended = walk(kLayoutEditor, arguments, environment, QStringLiteral("another copy holds"), arguments.isEmpty());
    EXPECT_TRUE(ended.normal) << ended.errors.toStdString();
    EXPECT_EQ(ended.exitCode, 3) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(reports + QStringLiteral("/PatientLong.rpx open"))) << ended.errors.toStdString();
  }
}

}  // namespace
