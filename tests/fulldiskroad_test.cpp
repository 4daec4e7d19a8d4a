// The programs that open the databases, started on a data folder whose disk is full or nearly so: a
// small ext4 of 1 KiB blocks, smaller than a memory page, filled to several levels around what the
// databases' log indexes take (32 KiB each). Each program ends by itself (never a signal such as
// SIGBUS) with its work done, or with a line that says the disk is full (a window program's message
// box closed by SIGTERM, which it takes as a person closing it). A bus server (on a session bus of the
// test's own) is done once it says it serves, and ends on SIGTERM. The scripts reach the main database
// through the build's vl-maindb and keep the same rule.
#include "platform/core/settingsstore.h"
#include "platform/core/testing/loopfilesystem.h"
#include "platform/db/connection.h"
#include "tests/sayingbuild.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace {

using platform::testing::LoopFileSystem;

// How a program ended.
struct Ending {
  bool byItself = false;  // not by a signal
  int exitCode = -1;
  QString output;
};

constexpr int kWindowCeilingMs = 240000;

// How the test knows a program that does not end by itself is up: a window program's first window
// stands with its data (the start-time probe ends it), a bus server says it is serving (SIGTERM ends it).
enum class Kind { Runs, Window, Server };

// A session bus of the test's own for the bus servers: a dbus-daemon on the session configuration.
class SessionBus {
 public:
  SessionBus() {
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(60000)) return;
    const QDeadlineTimer ceiling(60000);
    while (!m_daemon.canReadLine() && m_daemon.state() == QProcess::Running && !ceiling.hasExpired())
      m_daemon.waitForReadyRead(1000);
    m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
  }
  ~SessionBus() {
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(30000)) m_daemon.kill();
    m_daemon.waitForFinished(30000);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  // Empty when the bus did not start.
  const QString& address() const { return m_address; }

 private:
  QProcess m_daemon;
  QString m_address;
};

// Whether a window program said that its first window stands with its data.
bool windowStood(const QString& output) { return output.contains(QStringLiteral("first window ")); }
// Whether a bus server said that it serves.
bool serving(const QString& output) { return output.contains(QStringLiteral("serving ")); }

// Whether a program's words tell a full disk: the engine's, the file layer's, the system's.
bool tellsAFullDisk(const QString& output) {
  return output.contains(QStringLiteral("disk is full")) || output.contains(QStringLiteral("not enough free space")) ||
         output.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

class FullDiskRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_scratch.isValid());
    if (!m_fs.mounted()) GTEST_SKIP() << m_fs.reason().toStdString();
    ASSERT_FALSE(m_bus.address().isEmpty()) << "no session bus for the servers (dbus-daemon)";
    // A data folder as the host makes it, with a demonstration worklist in it.
    const Ending made = run(VL_HOST_PROGRAM, {"--data", data(), "--demo-run", "1"});
    ASSERT_TRUE(made.byItself && made.exitCode == 0) << made.output.toStdString();
  }

  QString data() const { return m_fs.filePath(QStringLiteral("data")); }

  QString mainDatabase() const { return QDir(data()).filePath(QStringLiteral("VARENLUX1000.db")); }

  // The environment a lab starts a program of the kind in, on the data folder's settings, with `more`.
  QProcessEnvironment environmentOf(Kind kind, const QList<std::pair<QString, QString>>& more = {}) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable),
                       QDir(data()).filePath(QStringLiteral("VARENLUX1000.ini")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (kind == Kind::Window) environment.insert(QStringLiteral("VL_FIRST_WINDOW_PROBE"), QStringLiteral("1"));
    if (kind == Kind::Server) environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // The one-copy locks live in the temporary folder: the test's own, off the full disk.
    environment.insert(QStringLiteral("TMPDIR"), m_scratch.path());
    for (const auto& [name, value] : more) environment.insert(name, value);
    return environment;
  }

  // A program of the system run to its end as a lab starts it, on the data folder's settings. A window
  // program ends once its first window shows its data (the start-time probe); one that tells a full
  // disk in a message box, which stays until answered, is ended by SIGTERM as a person closing it would.
  Ending run(const char* program, const QStringList& arguments, Kind kind = Kind::Runs,
             const QList<std::pair<QString, QString>>& more = {}) {
    const bool window = kind != Kind::Runs;
    QProcess process;
    process.setProcessEnvironment(environmentOf(kind, more));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromLatin1(program), arguments);
    Ending ending;
    process.waitForStarted(60000);
    // Far beyond what a start takes: a window that neither stands nor tells a full disk (a message box
    // that names nothing) is closed after it, and the checks below say what it showed.
    const QDeadlineTimer ceiling(kWindowCeilingMs);
    while (window && process.state() == QProcess::Running && !tellsAFullDisk(ending.output) &&
           !(kind == Kind::Server && serving(ending.output)) && !ceiling.hasExpired()) {
      process.waitForReadyRead(1000);
      ending.output += QString::fromLocal8Bit(process.readAll());
    }
    if (window && process.state() == QProcess::Running) ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(5 * 60 * 1000)) {
      process.kill();
      process.waitForFinished();
      ending.output += QStringLiteral("did not end: ");
    }
    ending.output += QString::fromLocal8Bit(process.readAll());
    ending.byItself = process.exitStatus() == QProcess::NormalExit;
    ending.exitCode = process.exitCode();
    return ending;
  }

  QTemporaryDir m_scratch;
  LoopFileSystem m_fs{24 * 1024 * 1024};
  SessionBus m_bus;
};

TEST_F(FullDiskRoad, EachProgramStartedOnTheNearlyFullDiskEndsByItselfAndTellsAFullDisk) {
  const QString fresh = m_fs.filePath(QStringLiteral("fresh"));
  struct Program {
    const char* name;
    const char* binary;
    QStringList arguments;
    Kind kind = Kind::Runs;
  };
  const Program programs[] = {
      {"the host checking its start", VL_HOST_PROGRAM, {"--data", data(), "--check-only"}},
      {"the host putting in a worklist", VL_HOST_PROGRAM, {"--data", data(), "--demo-run", "next"}},
      {"a backup run", VL_BACKUP_PROGRAM, {"--run"}},
      {"new databases",
       VL_CREATEDB_PROGRAM,
       {"--main", fresh + "/main.db", "--errors", fresh + "/errors.db", "--languages", fresh + "/languages.db", "--demo"}},
      {"the export window", VL_EXPORT_PROGRAM, {}, Kind::Window},
      {"the QC graph", VL_QCGRAPH_PROGRAM, {}, Kind::Window},
      {"the batch print window", VL_BATCHPRINT_PROGRAM, {}, Kind::Window},
      {"the report layout editor", VL_LAYOUTEDITOR_PROGRAM, {}, Kind::Window},
      {"the event log viewer", VL_LOGVIEW_PROGRAM, {}, Kind::Window},
      {"the export server", VL_EXPORT_PROGRAM, {"--server"}, Kind::Server},
      {"the backup server", VL_BACKUP_PROGRAM, {"--server"}, Kind::Server},
      {"the layout editor server", VL_LAYOUTEDITOR_PROGRAM, {"--server"}, Kind::Server},
  };
  int refused = 0;
  int done = 0;
  // KiB left free: none, about what the engine's first byte a page of a new index takes (8 of its 32
  // KiB), a whole index, and more.
  for (const int room : {0, 8, 9, 10, 12, 24, 64, 128}) {
    for (const Program& program : programs) {
      SCOPED_TRACE(std::string(program.name) + ", " + std::to_string(room) + " KiB free");
      // What the run before made (backup copies, new databases) is cleared: each starts on the data alone.
      m_fs.free();
      QDir(QDir(data()).filePath(QStringLiteral("backups"))).removeRecursively();
      QDir(fresh).removeRecursively();
      ASSERT_TRUE(QDir().mkpath(fresh));
      m_fs.leaveRoom(room * 1024);
      const Ending ending = run(program.binary, program.arguments, program.kind);
      ASSERT_TRUE(ending.byItself) << "ended by a signal: " << ending.output.toStdString();
      if (ending.exitCode == 0) {
        // A program that ends well has done its work: a window shown, a server that served.
        if (program.kind == Kind::Window) {
          EXPECT_TRUE(windowStood(ending.output)) << ending.output.toStdString();
        } else if (program.kind == Kind::Server) {
          EXPECT_TRUE(serving(ending.output)) << ending.output.toStdString();
        }
        ++done;
        continue;
      }
      ++refused;
      EXPECT_TRUE(tellsAFullDisk(ending.output)) << ending.output.toStdString();
    }
  }
  m_fs.free();
  EXPECT_GT(refused, 0) << "no program found the disk full";
  EXPECT_GT(done, 0) << "no program did its work";
  // The data folder is whole: the host puts in the next worklist.
  const Ending after = run(VL_HOST_PROGRAM, {"--data", data(), "--demo-run", "next"});
  EXPECT_TRUE(after.byItself && after.exitCode == 0) << after.output.toStdString();
}

}  // namespace

namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)");
}

// Whether a line of the output names `file` and tells a full disk.
bool saysTheDiskIsFullFor(const QString& output, const QString& file) {
  const QStringList lines = output.split(QLatin1Char('\n'));
  return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(file) && tellsAFullDisk(line); });
}

// The LIS mode and port of the configuration row, and how many choices are on record.
QString lisOf(const QString& database) {
  return platform::db::Connection::open(database)
      ->scalar(QStringLiteral("SELECT IC_LISMode || ' ' || IC_LISComPort || ' ' || (SELECT COUNT(*) FROM LISChoices) "
                              "FROM VarenluxConfiguration"))
      .toString();
}

}  // namespace

// The scripts on a main database in write-ahead-log mode on the nearly full disk: switch-lis.sh switching
// the LIS on and off, and the main job's summary (of a build whose host stands at its run until the disk
// has been filled). Each ends by itself (no program under it ended by a signal) having done its work, or
// with a line that names the full disk and the database, nothing changed.
TEST_F(FullDiskRoad, TheScriptsOnTheNearlyFullDiskSayTheDiskIsFullAndChangeNothing) {
  const QList<std::pair<QString, QString>> thisBuild{{QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER)}};
  const QStringList switches[] = {{"on", "--port", "2"}, {"off"}};
  int refused = 0;
  int done = 0;
  // KiB left free: none, some blocks of the log index's first part, a whole index, and more.
  const int rooms[] = {0, 8, 9, 12, 19, 23, 64, 128};
  for (const int room : rooms) {
    for (const QStringList& arguments : switches) {
      SCOPED_TRACE("switch-lis.sh " + arguments.join(QLatin1Char(' ')).toStdString() + ", " + std::to_string(room) + " KiB free");
      m_fs.free();
      const QString before = lisOf(mainDatabase());
      const QByteArray bytes = bytesOf(mainDatabase());
      m_fs.leaveRoom(room * 1024);
      const Ending ending = run("bash", QStringList{QStringLiteral(VL_SCRIPTS_FOLDER "/switch-lis.sh")} + arguments,
                                Kind::Runs, thisBuild);
      m_fs.free();
      ASSERT_TRUE(ending.byItself) << ending.output.toStdString();
      EXPECT_FALSE(ending.output.contains(QStringLiteral("Bus error"))) << ending.output.toStdString();
      if (ending.exitCode == 0) {
        ++done;
        EXPECT_EQ(lisOf(mainDatabase()).section(QLatin1Char(' '), 0, 0).toStdString(),
                  arguments.front() == QLatin1String("on") ? "1" : "0");
        continue;
      }
      ++refused;
      EXPECT_EQ(ending.exitCode, 1) << ending.output.toStdString();
      EXPECT_TRUE(saysTheDiskIsFullFor(ending.output, mainDatabase())) << ending.output.toStdString();
      EXPECT_EQ(lisOf(mainDatabase()).toStdString(), before.toStdString());
      EXPECT_TRUE(bytesOf(mainDatabase()) == bytes);
    }
  }
  EXPECT_GT(refused, 0) << "switch-lis.sh never found the disk full";
  EXPECT_GT(done, 0) << "switch-lis.sh never switched the LIS";

  const QString build = m_scratch.filePath(QStringLiteral("build"));
  const QString reached = build + QStringLiteral("/host/varenlux-host.reached");
  const QString go = build + QStringLiteral("/host/varenlux-host.go");
  roadtest::makeSayingBuild(build, QStringLiteral(": >\"$0.reached\"\nuntil [ -e \"$0.go\" ]; do sleep 0.05; done\n") +
                                       roadtest::sayLines({QStringLiteral("host ended: 0 reports printed; events logged")}));
  refused = 0;
  done = 0;
  for (const int room : rooms) {
    SCOPED_TRACE("the main job's summary, " + std::to_string(room) + " KiB free");
    m_fs.free();
    QFile::remove(reached);
    QFile::remove(go);
    const QByteArray bytes = bytesOf(mainDatabase());
    QProcess job;
    job.setProcessEnvironment(environmentOf(Kind::Runs, {{QStringLiteral("VL_BUILD_DIR"), build}, {QStringLiteral("VL_DATA_DIR"), data()}}));
    job.setProcessChannelMode(QProcess::MergedChannels);
    job.start(QStringLiteral("bash"), {QStringLiteral(VL_SCRIPTS_FOLDER "/run-main.sh")});
    const QDeadlineTimer ceiling(kWindowCeilingMs);
    while (job.state() != QProcess::NotRunning && !QFile::exists(reached) && !ceiling.hasExpired()) job.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(reached)) << job.readAll().toStdString();
    // The host's run stands while the disk is filled; the summary follows on the full disk.
    m_fs.leaveRoom(room * 1024);
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    if (!job.waitForFinished(5 * 60 * 1000)) job.kill();
    job.waitForFinished();
    m_fs.free();
    const QString output = QString::fromLocal8Bit(job.readAll());
    ASSERT_EQ(job.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Bus error"))) << output.toStdString();
    EXPECT_TRUE(bytesOf(mainDatabase()) == bytes);
    if (job.exitCode() == 0) {
      ++done;
      EXPECT_TRUE(output.contains(QStringLiteral("  stored results: "))) << output.toStdString();
      continue;
    }
    ++refused;
    EXPECT_EQ(job.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(saysTheDiskIsFullFor(output.split(QLatin1Char('\n'))
                                         .filter(QStringLiteral("FAILED: the main database could not be read for this summary"))
                                         .join(QLatin1Char('\n')),
                                     mainDatabase()))
        << output.toStdString();
  }
  EXPECT_GT(refused, 0) << "the summary never found the disk full";
  EXPECT_GT(done, 0) << "the summary was never read";
}

// The same file system mounted read-only: switch-lis.sh and the summary's count of the main database
// (vl-maindb --summary) say that the file system is read-only, naming the database, and change nothing.
TEST_F(FullDiskRoad, TheScriptsOnAReadOnlyFileSystemSayItIsReadOnlyAndChangeNothing) {
  const QList<std::pair<QString, QString>> thisBuild{{QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER)}};
  const QString before = lisOf(mainDatabase());
  const QByteArray bytes = bytesOf(mainDatabase());
  ASSERT_TRUE(m_fs.setReadOnly(true)) << m_fs.reason().toStdString();
  const auto writable = qScopeGuard([this] { m_fs.setReadOnly(false); });
  const QString said = QStringLiteral("the file system is read-only: %1 cannot be written").arg(mainDatabase());
  const struct {
    const char* program;
    QStringList arguments;
  } runs[] = {
      {"bash", {QStringLiteral(VL_SCRIPTS_FOLDER "/switch-lis.sh"), QStringLiteral("on"), QStringLiteral("--port"), QStringLiteral("2")}},
      {"bash", {QStringLiteral(VL_SCRIPTS_FOLDER "/switch-lis.sh"), QStringLiteral("off")}},
      {VL_BUILD_FOLDER "/tools/maindb/vl-maindb", {QStringLiteral("--summary")}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.arguments.join(QLatin1Char(' ')).toStdString());
    const Ending ending = run(r.program, r.arguments, Kind::Runs, thisBuild);
    ASSERT_TRUE(ending.byItself) << ending.output.toStdString();
    EXPECT_NE(ending.exitCode, 0) << ending.output.toStdString();
    EXPECT_TRUE(ending.output.contains(said)) << ending.output.toStdString();
    EXPECT_FALSE(ending.output.contains(QStringLiteral("unable to open database file:"))) << ending.output.toStdString();
  }
  ASSERT_TRUE(m_fs.setReadOnly(false)) << m_fs.reason().toStdString();
  EXPECT_EQ(lisOf(mainDatabase()).toStdString(), before.toStdString());
  EXPECT_TRUE(bytesOf(mainDatabase()) == bytes);
}
