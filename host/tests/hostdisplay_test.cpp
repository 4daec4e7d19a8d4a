// The host under a display that cannot be had: one that names no X server, and one whose socket accepts
// the connection and drops it at once (an X server going away), which passes the host's check of the
// socket and then fails Qt's own connection. The host never aborts for a display: it runs headless, and
// the diagnostics window, which needs one, is refused with the reason and its exit code. And under an X
// server killed mid-run: without the window the host never used it and runs on; with the window it
// ends at once with its own exit code and the reason, and the next start goes on.
#include "platform/db/connection.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"
#include "tests/roadwait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPatienceMs = 120000;
constexpr int kNoDisplay = 9;
constexpr int kDisplayLost = 15;

// The socket of X display `number` in the abstract namespace, and its length.
struct DisplaySocket {
  sockaddr_un address{};
  socklen_t length = 0;
  explicit DisplaySocket(int number) {
    const QByteArray name = QStringLiteral("/tmp/.X11-unix/X%1").arg(number).toLatin1();
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(name.size()));
  }
  const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// An X display on this machine whose socket (in the abstract namespace, where X clients look first)
// accepts every connection and closes it straight away.
class DroppingDisplay {
 public:
  DroppingDisplay() {
    for (int number = 6000 + ::getpid() % 1000; number < 7100 && m_socket < 0; ++number) {
      if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) continue;
      const DisplaySocket socket(number);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd >= 0 && ::bind(fd, socket.raw(), socket.length) == 0 && ::listen(fd, 16) == 0) {
        m_socket = fd;
        m_name = QStringLiteral(":%1").arg(number);
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    if (m_socket >= 0) m_dropper = std::thread([this] { dropEveryConnection(); });
  }
  ~DroppingDisplay() {
    m_stop = true;
    if (m_dropper.joinable()) m_dropper.join();
    if (m_socket >= 0) ::close(m_socket);
  }
  bool listening() const { return m_socket >= 0; }
  const QString& name() const { return m_name; }

 private:
  void dropEveryConnection() {
    while (!m_stop) {
      pollfd waiting{m_socket, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) ::close(client);
    }
  }
  int m_socket = -1;
  QString m_name;
  std::atomic<bool> m_stop{false};
  std::thread m_dropper;
};

// A display number that nothing listens on, in either namespace.
QString silentDisplay() {
  for (int number = 7100 + ::getpid() % 1000; number < 8200; ++number) {
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) continue;
    const DisplaySocket socket(number);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered = ::connect(fd, socket.raw(), socket.length) == 0;
    ::close(fd);
    if (!answered) return QStringLiteral(":%1").arg(number);
  }
  return QString();
}

struct Ended {
  bool normally = false;
  int exitCode = -1;
  QString output;
  QString errors;
};

// A real X server (Xvfb) on a display number of its own, until it is killed.
class XServer {
 public:
  XServer() {
    for (int number = 8300 + ::getpid() % 1000; number < 9400 && m_name.isEmpty(); ++number) {
      if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
          QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        continue;
      m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                              QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
      if (!m_server.waitForStarted(kPatienceMs)) {
        m_why = QStringLiteral("Xvfb cannot be started: %1").arg(m_server.errorString());
        return;
      }
      // Up once its socket answers; a number taken meanwhile ends it, and the next is tried.
      const DisplaySocket socket(number);
      for (QDeadlineTimer ceiling(kPatienceMs); !ceiling.hasExpired() && m_server.state() == QProcess::Running;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool answered = ::connect(fd, socket.raw(), socket.length) == 0;
        ::close(fd);
        if (answered) {
          m_name = QStringLiteral(":%1").arg(number);
          m_number = number;
          break;
        }
        m_server.waitForFinished(50);
      }
      if (m_name.isEmpty()) {
        m_why = QStringLiteral("Xvfb :%1 did not come up: %2").arg(number).arg(QString::fromUtf8(m_server.readAllStandardError()));
        kill();
      }
    }
  }
  ~XServer() { kill(); }
  const QString& name() const { return m_name; }
  const QString& why() const { return m_why; }
  // As a crash would: no goodbye to its clients.
  void kill() {
    if (m_server.state() == QProcess::NotRunning) return;
    m_server.kill();
    m_server.waitForFinished(kPatienceMs);
    if (m_number >= 0) {
      QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(m_number));
      QFile::remove(QStringLiteral("/tmp/.X%1-lock").arg(m_number));
    }
  }

 private:
  QProcess m_server;
  QString m_name;
  QString m_why;
  int m_number = -1;
};

// The host as it runs: its output read as it comes.
class RunningHost {
 public:
  RunningHost(const QProcessEnvironment& environment, const QStringList& arguments) {
    m_host.setProcessEnvironment(environment);
    m_host.start(QStringLiteral(VL_HOST_PROGRAM), arguments);
  }
  ~RunningHost() {
    if (m_host.state() != QProcess::NotRunning) {
      m_host.kill();
      m_host.waitForFinished(kPatienceMs);
    }
  }
  // Waits until the host has written `count` lines holding `text`, for as long as it writes (false: it
  // ended, or wrote nothing for the stall time).
  bool waitForLines(const QString& text, int count) {
    roadtest::waitWhileMoving(
        [&] {
          m_output += QString::fromUtf8(m_host.readAllStandardOutput());
          return m_output.count(text) >= count || m_host.state() == QProcess::NotRunning;
        },
        [&] { return std::vector<qint64>{m_output.size()}; }, [&] { m_host.waitForReadyRead(roadtest::kLookMs); });
    return m_output.count(text) >= count;
  }
  int linesWith(const QString& text) {
    m_output += QString::fromUtf8(m_host.readAllStandardOutput());
    return static_cast<int>(m_output.count(text));
  }
  void terminate() { m_host.terminate(); }
  Ended end() {
    Ended ended;
    if (m_host.state() != QProcess::NotRunning && !m_host.waitForFinished(kPatienceMs)) return ended;
    ended.normally = m_host.exitStatus() == QProcess::NormalExit;
    ended.exitCode = m_host.exitCode();
    ended.output = m_output + QString::fromUtf8(m_host.readAllStandardOutput());
    ended.errors = QString::fromUtf8(m_host.readAllStandardError());
    return ended;
  }

 private:
  QProcess m_host;
  QString m_output;
};

Ended runHost(const QString& display, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("DISPLAY"), display);
  QProcess host;
  host.setProcessEnvironment(environment);
  host.start(QStringLiteral(VL_HOST_PROGRAM), arguments);
  Ended ended;
  if (!host.waitForFinished(kPatienceMs)) {
    host.kill();
    host.waitForFinished();
  }
  ended.normally = host.exitStatus() == QProcess::NormalExit;
  ended.exitCode = host.exitCode();
  ended.output = QString::fromUtf8(host.readAllStandardOutput());
  ended.errors = QString::fromUtf8(host.readAllStandardError());
  return ended;
}

}  // namespace

TEST(HostDisplay, ADisplayThatCannotBeHadLeavesTheHostHeadlessAndRefusesTheDiagnosticsWindowWithItsReason) {
  DroppingDisplay dropping;
  ASSERT_TRUE(dropping.listening());
  const QString silent = silentDisplay();
  ASSERT_FALSE(silent.isEmpty());
  analysersim::AnalyserSimulator simulator(analysersim::DemoRun::quickOptions(40));
  const struct {
    const char* name;
    QString display;
    bool diagnostics;
    int exitCode;
    QString said;  // on standard error
  } cases[] = {
      {"a display that drops the connection", dropping.name(), false, 0, QString()},
      {"a display that drops the connection, the diagnostics window asked for", dropping.name(), true, kNoDisplay,
       QStringLiteral("the diagnostics window cannot be shown: the display %1 did not accept the connection.").arg(dropping.name())},
      {"a display nobody answers", silent, false, 0, QString()},
      {"a display nobody answers, the diagnostics window asked for", silent, true, kNoDisplay,
       QStringLiteral("the diagnostics window cannot be shown: the display %1 does not answer").arg(silent)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("--data"), dir.filePath(QStringLiteral("data"))};
    if (c.diagnostics)
      arguments << QStringLiteral("--device") << simulator.devicePath() << QStringLiteral("--diagnostics") << QStringLiteral("temps");
    const Ended host = runHost(c.display, arguments);
    ASSERT_TRUE(host.normally) << "the host did not end by itself (signal or code " << host.exitCode << ")\n" << host.errors.toStdString();
    EXPECT_EQ(host.exitCode, c.exitCode) << host.errors.toStdString();
    if (!c.said.isEmpty()) {
      EXPECT_TRUE(host.errors.contains(c.said)) << host.errors.toStdString();
    }
    // Headless, the host prepared its data folder as it does with a display.
    if (!c.diagnostics) {
      EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("data/VARENLUX1000.db"))));
    }
  }
}

TEST(HostDisplay, AnXServerKilledMidRunNeverEndsAHeadlessHostAndEndsTheDiagnosticsWindowsHostCleanly) {
  const QString lines = QStringLiteral("nothing finished");  // an idle cycle's line
  const struct {
    const char* name;
    bool diagnostics;
  } cases[] = {{"headless", false}, {"the diagnostics window open", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XServer display;
    if (display.name().isEmpty()) GTEST_SKIP() << display.why().toStdString();
    analysersim::SimulatorOptions options = analysersim::DemoRun::quickOptions(100);
    options.idleCycles = true;
    analysersim::AnalyserSimulator simulator(options);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    QStringList arguments{QStringLiteral("--data"), data, QStringLiteral("--device"), simulator.devicePath(),
                          QStringLiteral("--cycle-ms"), QStringLiteral("100")};
    if (c.diagnostics) arguments << QStringLiteral("--diagnostics") << QStringLiteral("temps");
    RunningHost host(environment, arguments);
    ASSERT_TRUE(host.waitForLines(lines, 5)) << host.end().errors.toStdString();
    display.kill();
    if (!c.diagnostics) {
      // It goes on answering the analyser, and stops when asked.
      const int before = host.linesWith(lines);
      EXPECT_TRUE(host.waitForLines(lines, before + 5));
      host.terminate();
    }
    const Ended ended = host.end();
    SCOPED_TRACE(ended.errors.toStdString());
    if (!ended.normally) {
      ADD_FAILURE() << "the host did not end by itself (signal or code " << ended.exitCode << ")";
      continue;
    }
    EXPECT_FALSE(ended.errors.contains(QStringLiteral("corrupted")));
    if (c.diagnostics) {
      EXPECT_EQ(ended.exitCode, kDisplayLost);
      EXPECT_TRUE(ended.errors.contains(QStringLiteral("the display %1 went away (The X11 connection broke").arg(display.name())));
    } else {
      EXPECT_EQ(ended.exitCode, 0);
      EXPECT_TRUE(ended.output.contains(QStringLiteral("stopped by SIGTERM")));
    }
    // What was stored is whole, and the next start goes on.
    EXPECT_EQ(platform::db::Connection::open(data + QStringLiteral("/VARENLUX1000.db"))->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    environment.remove(QStringLiteral("DISPLAY"));
    RunningHost next(environment, {QStringLiteral("--data"), data, QStringLiteral("--device"), simulator.devicePath(),
                                   QStringLiteral("--cycle-ms"), QStringLiteral("100"), QStringLiteral("--cycles"), QStringLiteral("3")});
    const Ended again = next.end();
    EXPECT_TRUE(again.normally);
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
  }
}
