// The programs that open the databases, started on a data folder whose disk is full or nearly so: a
// small ext4 of 1 KiB blocks, smaller than a memory page, filled to several levels around what the
// databases' log indexes take (32 KiB each). Each program ends by itself (never a signal such as
// SIGBUS) with its work done, or with a line that says the disk is full (a window program's message
// box closed by SIGTERM, which it takes as a person closing it). A bus server (on a session bus of the
// test's own) is done once it says it serves, and ends on SIGTERM.
#include "platform/core/settingsstore.h"
#include "platform/core/testing/loopfilesystem.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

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

  // A program of the system run to its end as a lab starts it, on the data folder's settings. A window
  // program ends once its first window shows its data (the start-time probe); one that tells a full
  // disk in a message box, which stays until answered, is ended by SIGTERM as a person closing it would.
  Ending run(const char* program, const QStringList& arguments, Kind kind = Kind::Runs) {
    const bool window = kind != Kind::Runs;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable),
                       QDir(data()).filePath(QStringLiteral("VARENLUX1000.ini")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (kind == Kind::Window) environment.insert(QStringLiteral("VL_FIRST_WINDOW_PROBE"), QStringLiteral("1"));
    if (kind == Kind::Server) environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // The one-copy locks live in the temporary folder: the test's own, off the full disk.
    environment.insert(QStringLiteral("TMPDIR"), m_scratch.path());
    process.setProcessEnvironment(environment);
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
