// Every way of starting on a data folder, each the real binary (the host and its --check-only, the main
// job's script, every program with a window, the bus servers, the backup run, the database maker):
// - on a copy made with cp -a (its store still naming the original's files), with a group setting that
//   names no group, or with everything open to others (0755 folders, 0644 files): the original folder is
//   left as it was, every entry's bytes, mode, size and times;
// - on a folder whose restore was cut short (the restore script's marker still there, a database set
//   aside): refused with the exit code of the door's other store refusals, naming the folder, the
//   databases set aside and the commands that finish or undo the restore, and nothing there made or
//   changed.
#include "platform/core/settingsstore.h"
#include "platform/core/testing/cutrestore.h"
#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/foldersnapshot.h"
#include "tests/scratchenvironment.h"
#include "platform/core/testing/defaultsignals.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

using platform::testing::stateChanges;
using platform::testing::stateOf;

namespace {

// How a door is given its data folder.
enum class Given {
  HostFolder,    // --data FOLDER, the folder's own store
  MainJob,       // VL_DATA_DIR, the main job's script on this build
  Store,         // VARENLUX1000_SETTINGS naming the folder's store
  DatabasePath,  // a database's path in the folder on the command line
};

struct Door {
  const char* name;
  const char* program;  // empty: the main job's script
  QStringList arguments;
  Given given;
  bool endsByItself;  // else it stays up once started (a window, a server): ended by a signal
  int refusedWith;    // the exit code of a refused store, and so of a restore cut short
};

const Door kDoors[] = {
    {"host --check-only", VL_HOST_PROGRAM, {"--check-only"}, Given::HostFolder, true, 2},
    {"host preparing the folder", VL_HOST_PROGRAM, {}, Given::HostFolder, true, 1},
    // Refused by the script after the host's check (the 45 s cycle), before anything else is made.
    {"the main job", "", {"--mode", "2"}, Given::MainJob, true, 2},
    {"vl-export", VL_EXPORT_PROGRAM, {}, Given::Store, false, 4},
    {"vl-export --server", VL_EXPORT_PROGRAM, {"--server"}, Given::Store, false, 4},
    {"vl-qcgraph", VL_QCGRAPH_PROGRAM, {}, Given::Store, false, 4},
    {"vl-logview", VL_LOGVIEW_PROGRAM, {}, Given::Store, false, 4},
    {"vl-batchprint", VL_BATCHPRINT_PROGRAM, {}, Given::Store, false, 4},
    {"vl-layouteditor", VL_LAYOUTEDITOR_PROGRAM, {}, Given::Store, false, 4},
    {"vl-layouteditor --server", VL_LAYOUTEDITOR_PROGRAM, {"--server"}, Given::Store, false, 4},
    {"vl-backup", VL_BACKUP_PROGRAM, {}, Given::Store, false, 4},
    {"vl-backup --run", VL_BACKUP_PROGRAM, {"--run"}, Given::Store, true, 4},
    {"vl-backup --server", VL_BACKUP_PROGRAM, {"--server"}, Given::Store, false, 4},
    {"vl-paths", VL_PATHS_PROGRAM, {}, Given::Store, true, 4},
    // The scripts' door to the main database (switch-lis.sh, the main job's summary).
    {"vl-maindb --summary", VL_MAINDB_PROGRAM, {"--summary"}, Given::Store, true, 4},
    {"vl-createdb", VL_CREATEDB_PROGRAM, {"--main"}, Given::DatabasePath, true, 1},
};

struct Ended {
  int exitCode = -1;
  bool normal = false;
  QString said;  // standard error, then standard output
};

// A ceiling far beyond any start on a loaded machine: only a door that never says it gets there.
constexpr int kSaysItWithinMs = 240000;

class StartDoors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    environment = scratchEnvironment(scratch.path());
    environment.remove(QString::fromLatin1(platform::SettingsStore::kLocationVariable));
    // A server that no client calls ends soon by itself.
    environment.insert(QStringLiteral("VL_DBUS_UNCLAIMED_MS"), QStringLiteral("2000"));
    // A data folder as the host prepares it: the store, the three databases, the layouts.
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), original});
    ASSERT_TRUE(host.waitForFinished(kSaysItWithinMs));
    ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
  }

  // Starts the door on `folder` and waits until it ends, or until one of `until` (when given) is on what
  // it says and then ends it with `endSignal` when it stays up.
  Ended start(const Door& door, const QString& folder, const QStringList& until, int endSignal = SIGTERM) {
    QProcessEnvironment env = environment;
    QString program = QString::fromLatin1(door.program);
    QStringList arguments = door.arguments;
    switch (door.given) {
      case Given::HostFolder:
        arguments << QStringLiteral("--data") << folder;
        break;
      case Given::MainJob:
        arguments.prepend(QStringLiteral(VL_SCRIPTS_FOLDER "/run-main.sh"));
        program = QStringLiteral("bash");
        env.insert(QStringLiteral("VL_DATA_DIR"), folder);
        env.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
        break;
      case Given::Store:
        env.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), folder + QStringLiteral("/VARENLUX1000.ini"));
        break;
      case Given::DatabasePath:
        arguments << folder + QStringLiteral("/VARENLUX1000.db");
        break;
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(scratch.path());
    platform::testing::startsWithDefaultSignals(process);
    process.start(program, arguments);
    Ended ended;
    if (!process.waitForStarted(60000)) return ended;
    const QDeadlineTimer ceiling(kSaysItWithinMs);
    const auto saidOne = [&] {
      return until.isEmpty() || std::any_of(until.begin(), until.end(), [&](const QString& line) {
               return ended.said.contains(line, Qt::CaseInsensitive);
             });
    };
    while (!saidOne() && process.state() == QProcess::Running && !ceiling.hasExpired()) {
      process.waitForReadyRead(1000);
      ended.said += QString::fromLocal8Bit(process.readAllStandardError());
    }
    if (door.endsByItself) process.waitForFinished(kSaysItWithinMs);
    if (process.state() == QProcess::Running) ::kill(static_cast<pid_t>(process.processId()), endSignal);
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
    }
    ended.said += QString::fromLocal8Bit(process.readAllStandardError()) + QString::fromLocal8Bit(process.readAllStandardOutput());
    ended.normal = process.exitStatus() == QProcess::NormalExit;
    ended.exitCode = process.exitCode();
    return ended;
  }

  // What a start that points a copy's store at the copy says.
  static QString movedTo(const QString& copy) {
    return QStringLiteral("the places it named inside that folder now name the same places in %1").arg(copy);
  }

  // A copy of the original made as a lab makes one.
  QString copied() {
    const QString copy = scratch.filePath(QStringLiteral("copy %1").arg(++copies));
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), original, copy});
    return cp.waitForFinished(60000) && cp.exitCode() == 0 ? copy : QString();
  }

  // Every door on a fresh copy of the original as it is now: the original stays as it was.
  void everyDoorOnACopyLeavesTheOriginalAlone() {
    const QMap<QString, QString> before = stateOf(original);
    ASSERT_TRUE(before.contains(QStringLiteral("VARENLUX1000Errors.db")));
    for (const Door& door : kDoors) {
      // The database maker is given databases to make, no folder's store.
      if (door.given == Given::DatabasePath) continue;
      SCOPED_TRACE(door.name);
      const QString copy = copied();
      ASSERT_FALSE(copy.isEmpty());
      // A door that takes the copy's store points it at the copy and says so; the host's check only reads it.
      const QString moved = movedTo(copy);
      const Ended ended = start(door, copy, door.endsByItself ? QStringList() : QStringList{moved});
      EXPECT_TRUE(ended.normal) << ended.said.toStdString();
      if (door.endsByItself) {
        EXPECT_EQ(ended.exitCode, door.given == Given::MainJob ? 2 : 0) << ended.said.toStdString();
      } else {
        EXPECT_TRUE(ended.said.contains(moved)) << ended.said.toStdString();
      }
      const QString changes = stateChanges(before, stateOf(original));
      EXPECT_TRUE(changes.isEmpty()) << changes.toStdString() << ended.said.toStdString();
    }
  }

  QTemporaryDir scratch;
  const QString original = scratch.filePath(QStringLiteral("data"));
  QProcessEnvironment environment;
  int copies = 0;
};

// PATHS/DATA_GROUP names a group this machine does not have: every start notes it, and the note of a start
// on the copy never goes into the original's event log.
TEST_F(StartDoors, EveryStartOnACopyWhoseGroupIsNotThereLeavesTheOriginalAsItWas) {
  {
    const platform::testing::EnvironmentVariable store(platform::SettingsStore::kLocationVariable,
                                                       QFile::encodeName(original + QStringLiteral("/VARENLUX1000.ini")));
    platform::SettingsStore::setValue("PATHS", "DATA_GROUP", "vl-no-such-group");
  }
  everyDoorOnACopyLeavesTheOriginalAlone();
}

// Everything open to others, as an archive or a careless copy leaves it: every start on the copy narrows
// the copy, says so, and never into the original's event log.
TEST_F(StartDoors, EveryStartOnACopyOpenToOthersLeavesTheOriginalAsItWas) {
  ASSERT_EQ(::chmod(QFile::encodeName(original).constData(), 0755), 0);
  QDirIterator it(original, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644), 0) << path.toStdString();
  }
  everyDoorOnACopyLeavesTheOriginalAlone();
}

// A restore killed after it set the main database aside, in a folder copied with cp -a once it was cut
// short (the lab keeping what was left), one such folder for each door: every door refuses it, says how
// to finish or undo the restore, and makes, writes and opens nothing there nor in the original. The
// copy's store still names the original's files, so a start that went on would say at once that it
// points it at the copy.
TEST_F(StartDoors, EveryStartRefusesAFolderWhoseRestoreWasCutShortAndLeavesItAsItWas) {
  const QMap<QString, QString> originalBefore = stateOf(original);
  for (const Door& door : kDoors) {
    // The scripts read the store through vl-paths, the restore's own commands too: it makes nothing there.
    if (QLatin1String(door.name) == QLatin1String("vl-paths")) continue;
    SCOPED_TRACE(door.name);
    const QString folder = copied();
    ASSERT_FALSE(folder.isEmpty());
    const QString store = folder + QStringLiteral("/VARENLUX1000.ini");
    const platform::testing::CutRestore cut = platform::testing::cutRestoreIn(folder, store, folder + QStringLiteral("/backups"));
    ASSERT_FALSE(cut.marker.isEmpty());
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/VARENLUX1000.db"), cut.aside + QStringLiteral("/VARENLUX1000.db")));
    const QMap<QString, QString> before = stateOf(folder);
    const Ended ended = start(door, folder, {QStringLiteral("restore-backup.sh --undo"), movedTo(folder)});
    EXPECT_TRUE(ended.normal) << ended.said.toStdString();
    EXPECT_EQ(ended.exitCode, door.refusedWith) << ended.said.toStdString();
    const QString command = QStringLiteral("VARENLUX1000_SETTINGS='%1' scripts/restore-backup.sh").arg(store);
    for (const QString& named : {QStringLiteral("restore of the databases in %1 was cut short").arg(folder), cut.aside,
                                 command + QStringLiteral(" --finish"), command + QStringLiteral(" --undo")})
      EXPECT_TRUE(ended.said.contains(named, Qt::CaseInsensitive)) << named.toStdString() << "\n" << ended.said.toStdString();
    const QString changes = stateChanges(before, stateOf(folder)) + stateChanges(originalBefore, stateOf(original));
    EXPECT_TRUE(changes.isEmpty()) << changes.toStdString() << ended.said.toStdString();
  }
}

// A hang-up (SIGHUP: the terminal or SSH session that started it closed) ends every door that stays up
// as SIGTERM does: a normal end with the same exit code, saying the same (each on a copy of its own,
// whose name and the time stamps aside).
TEST_F(StartDoors, AHangUpEndsEveryDoorThatStaysUpAsSigtermDoes) {
  // A server stays up until the signal comes, whatever the load.
  environment.insert(QStringLiteral("VL_DBUS_UNCLAIMED_MS"), QStringLiteral("600000"));
  static const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d[ T]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?"));
  for (const Door& door : kDoors) {
    if (door.endsByItself) continue;
    SCOPED_TRACE(door.name);
    Ended ends[2];
    const int endSignals[2] = {SIGTERM, SIGHUP};
    for (int i = 0; i < 2; ++i) {
      const QString copy = copied();
      ASSERT_FALSE(copy.isEmpty());
      ends[i] = start(door, copy, {movedTo(copy)}, endSignals[i]);
      ends[i].said.replace(copy, QStringLiteral("<copy>")).replace(stamp, QStringLiteral("<time>"));
      ASSERT_TRUE(ends[i].said.contains(movedTo(QStringLiteral("<copy>")))) << ends[i].said.toStdString();
    }
    EXPECT_TRUE(ends[1].normal) << ends[1].said.toStdString();
    EXPECT_EQ(ends[1].normal, ends[0].normal);
    EXPECT_EQ(ends[1].exitCode, ends[0].exitCode) << ends[1].said.toStdString();
    EXPECT_EQ(ends[1].said.toStdString(), ends[0].said.toStdString());
  }
}

}  // namespace
