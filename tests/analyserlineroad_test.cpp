// The analyser's line as labs plug it: a USB adapter named by /dev/serial/by-id, a kernel node such as
// /dev/ttyUSB0, or a link of the lab's own, unplugged mid-run and plugged back. The host runs as a program
// on the analyser simulator; a folder of the test's own plays /dev (the adapter's name, the node) and
// another plays /sys (the adapter's serial number as the kernel lists it). The adapter's name back is the
// same line whatever tty it points to now, and so is a lab's link back on a tty of the same adapter's
// serial number; a kernel node or a link given to another adapter is not; and the event log has one event
// when the line goes and one when it is back or given up, each naming the line and why.
#include "host/datafolder.h"
#include "tests/roadwait.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "platform/core/error.h"
#include "platform/core/testing/namedstore.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/serialerror.h"
#include "platform/serial/testing/adapterinsysfs.h"
#include "platform/serial/usbadapter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using analysersim::AnalyserSimulator;
using analysersim::DemoRun;
using platform::serial::SerialError;

constexpr int kCycleMs = 60;
constexpr int kPulledAfter = 12;  // messages answered: the run's first cups loaded

// An adapter plugged back under another kernel node: a new terminal whose far side is joined to the
// analyser's line, bytes copied both ways on a thread of its own.
class AdapterOnAnotherTerminal {
 public:
  explicit AdapterOnAnotherTerminal(const QString& analyserLine)
      : m_analyser(::open(QFile::encodeName(analyserLine).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    m_copying = std::thread([this] { copy(); });
  }
  ~AdapterOnAnotherTerminal() {
    m_stop = true;
    m_copying.join();
    if (m_analyser >= 0) ::close(m_analyser);
  }
  AdapterOnAnotherTerminal(const AdapterOnAnotherTerminal&) = delete;
  AdapterOnAnotherTerminal& operator=(const AdapterOnAnotherTerminal&) = delete;

  bool joined() const { return m_analyser >= 0; }
  QString path() const { return m_terminal.slavePath(); }

 private:
  void copy() {
    while (!m_stop) {
      pollfd ends[2] = {{m_terminal.masterDescriptor(), POLLIN, 0}, {m_analyser, POLLIN, 0}};
      if (::poll(ends, 2, 50) <= 0) continue;
      // A side that hung up has nothing more to give.
      if ((ends[0].revents | ends[1].revents) & (POLLHUP | POLLERR | POLLNVAL)) return;
      if (ends[0].revents & POLLIN) forward(m_terminal.masterDescriptor(), m_analyser);
      if (ends[1].revents & POLLIN) forward(m_analyser, m_terminal.masterDescriptor());
    }
  }
  // What the far side does not take is lost, as on a cable whose far end nobody reads.
  static void forward(int from, int to) {
    char chunk[4096];
    const ssize_t n = ::read(from, chunk, sizeof chunk);
    for (ssize_t done = 0; n > 0 && done < n;) {
      const ssize_t written = ::write(to, chunk + done, static_cast<size_t>(n - done));
      if (written > 0)
        done += written;
      else if (errno != EINTR)
        return;
    }
  }

  platform::serial::PseudoTerminal m_terminal;
  int m_analyser;
  std::atomic<bool> m_stop{false};
  std::thread m_copying;
};

// How the lab named the line (a link of its own: a udev rule's name that follows the adapter's tty), and
// what is plugged back.
enum class Named { AdapterById, KernelNode, OwnLink };
enum class Back { SameAdapterOnAnotherTty, SameAdapterOnItsNode, AnotherAdapterOnItsNode, AnotherAdapterOnAnotherTty };

struct Plugging {
  const char* name;
  Named named;
  Back back;
  bool sameLine;  // the host takes it up again
};

class AnalyserLineRoadTest : public ::testing::TestWithParam<Plugging> {
 protected:
  AnalyserLineRoadTest() {
    platform::testing::nameEmptyStore(m_dir.filePath(QStringLiteral("settings.ini")));
    analysersim::SimulatorOptions options;
    options.cycleMs = kCycleMs;
    options.ackTimeoutMs = 300;
    options.maxSendAttempts = roadtest::kPatientAnalyser;  // what it sends while unplugged waits for a host
    options.carousel = DemoRun::carousel();
    m_analyser = std::make_unique<AnalyserSimulator>(options);
    for (const auto& content : m_run.statusMessages()) m_analyser->queueStatus(content);
  }
  ~AnalyserLineRoadTest() override {
    if (m_host && m_host->state() != QProcess::NotRunning) m_host->kill();
    if (m_host) m_host->waitForFinished(10000);
    m_adapterBack.reset();
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  QString systemFolder() const { return m_dir.filePath(QStringLiteral("sys")); }
  // The line's name in the test's /dev, made to point at `target`.
  void pointLineAt(const QString& target) {
    QFile::remove(m_line);
    ASSERT_TRUE(QFile::link(target, m_line)) << m_line.toStdString();
  }

  void startHost(int silenceSeconds) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::serial::UsbAdapter::kSystemFolderVariable), systemFolder());
    m_host = std::make_unique<QProcess>();
    m_host->setProcessChannelMode(QProcess::MergedChannels);
    m_host->setProcessEnvironment(environment);
    m_host->start(QStringLiteral(VL_HOST_PROGRAM),
                  {QStringLiteral("--data"), m_data.path(), QStringLiteral("--device"), m_line, QStringLiteral("--cycle-ms"),
                   QString::number(kCycleMs), QStringLiteral("--demo-run"), QString::number(m_run.number()),
                   QStringLiteral("--silence-seconds"), QString::number(silenceSeconds)});
  }

  int scalar(const QString& sql) { return platform::db::Connection::open(m_data.mainDatabasePath())->scalar(sql).toInt(); }
  // The event log's rows of `number`, by what they say.
  QStringList events(int32_t number) {
    const QString rows = platform::db::Connection::open(m_data.errorsDatabasePath())
                             ->scalar(QStringLiteral("SELECT group_concat(Source || ': ' || AdditionalString, char(10)) "
                                                     "FROM ZEPErrors WHERE Number = ?"),
                                      {number})
                             .toString();
    return rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir m_dir;
  host::DataFolder m_data{m_dir.filePath(QStringLiteral("data"))};
  const DemoRun m_run{1};
  std::unique_ptr<AnalyserSimulator> m_analyser;
  std::unique_ptr<AdapterOnAnotherTerminal> m_adapterBack;
  std::unique_ptr<QProcess> m_host;
  QString m_line;
};

TEST_P(AnalyserLineRoadTest, TheLineIsTakenUpAgainAsTheLabNamedItWithOneEventWhenItGoesAndOneWhenItIsBackOrGivenUp) {
  const Plugging& c = GetParam();
  const QString folder = m_dir.filePath(c.named == Named::AdapterById ? QStringLiteral("dev/serial/by-id") : QStringLiteral("dev"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString name = c.named == Named::AdapterById ? QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KZ3F1-if00-port0")
                       : c.named == Named::OwnLink   ? QStringLiteral("varenlux-analyser")
                                                     : QStringLiteral("ttyUSB0");
  m_line = QDir(folder).filePath(name);
  pointLineAt(m_analyser->devicePath());
  platform::serial::testing::AdapterInSysfs adapter(systemFolder(), m_analyser->devicePath(), QStringLiteral("A10KZ3F1"));
  ASSERT_TRUE(adapter.laidOut());
  // Away long enough for the host to try its line again many times; back well within it when it is the line.
  const int silenceSeconds = c.sameLine ? 60 : 6;
  startHost(silenceSeconds);
  QString log;
  const auto answered = [&] { return roadtest::answeredCount(m_analyser->state()); };
  const roadtest::Progress progress = [&] {
    const analysersim::SimulatorState state = m_analyser->state();
    return std::vector<qint64>{state.statusWrites, roadtest::answeredCount(state)};
  };
  ASSERT_TRUE(roadtest::waitReading(m_host.get(), log, [&] { return answered() >= kPulledAfter; }, progress)) << log.toStdString();

  // Unplugged: the host's tty reads the end of the line. The adapter's name goes with it, as udev takes it
  // away; another adapter plugged in meanwhile is given the node.
  const bool onAnotherTty = c.back == Back::SameAdapterOnAnotherTty || c.back == Back::AnotherAdapterOnAnotherTty;
  if (onAnotherTty) {
    ASSERT_TRUE(QFile::remove(m_line));
  }
  if (c.back == Back::AnotherAdapterOnItsNode) {
    ASSERT_TRUE(adapter.plugIn(QStringLiteral("B20QX7M9")));
  }
  m_analyser->unplugLine();
  ASSERT_TRUE(roadtest::waitReading(m_host.get(), log, [&] { return log.contains(QStringLiteral("went away")); }))
      << log.toStdString();
  const int answeredWhenPulled = answered();
  std::optional<platform::serial::testing::AdapterInSysfs> otherAdapter;
  if (onAnotherTty) {
    // Back while the old node is still held: the kernel lists the new tty under the adapter plugged in
    // (the same one, or another in another socket), and udev points the name at it.
    m_adapterBack = std::make_unique<AdapterOnAnotherTerminal>(m_analyser->devicePath());
    ASSERT_TRUE(m_adapterBack->joined());
    if (c.back == Back::SameAdapterOnAnotherTty) {
      ASSERT_TRUE(adapter.addTty(m_adapterBack->path(), QStringLiteral("ttyUSB1")));
    } else {
      otherAdapter.emplace(systemFolder(), m_adapterBack->path(), QStringLiteral("B20QX7M9"), QStringLiteral("1-3"));
      ASSERT_TRUE(otherAdapter->laidOut());
    }
    pointLineAt(m_adapterBack->path());
  }
  m_analyser->plugLineBack();

  ASSERT_TRUE(roadtest::waitForEnd(m_host.get(), log, progress)) << log.toStdString();
  SCOPED_TRACE(log.toStdString());
  EXPECT_EQ(m_host->exitStatus(), QProcess::NormalExit);
  const QStringList went = events(SerialError::ReadFailed);
  ASSERT_EQ(went.size(), 1) << went.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(went.front().contains(QStringLiteral("line %1 went away: Reading the line failed: the line was hung up").arg(m_line)))
      << went.front().toStdString();
  if (c.sameLine) {
    EXPECT_EQ(m_host->exitCode(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("The analyser's line %1 is back").arg(m_line)));
    const QStringList back = events(SerialError::LineBack);
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back.front().contains(QStringLiteral("line %1 is back after ").arg(m_line))) << back.front().toStdString();
    EXPECT_TRUE(events(SerialError::OpenFailed).isEmpty()) << events(SerialError::OpenFailed).join(QLatin1Char('\n')).toStdString();
    // The run went on to its end: every tube one result, each finished.
    EXPECT_TRUE(roadtest::runPlayed(m_analyser->state())) << roadtest::described(m_analyser->state()).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), m_run.testCount());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")), m_run.testCount());
  } else {
    EXPECT_EQ(m_host->exitCode(), 16);
    const QString refusal = QStringLiteral("%1 is now another adapter (").arg(m_line);
    EXPECT_TRUE(log.contains(QStringLiteral("Stopping: the analyser's line %1 went away").arg(m_line)));
    const QStringList givenUp = events(SerialError::OpenFailed);
    ASSERT_EQ(givenUp.size(), 1) << givenUp.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(givenUp.front().contains(QStringLiteral("line %1 was not back within ").arg(m_line))) << givenUp.front().toStdString();
    EXPECT_TRUE(givenUp.front().contains(refusal)) << givenUp.front().toStdString();
    EXPECT_TRUE(events(SerialError::LineBack).isEmpty());
    // The other adapter was never opened: nothing it sent was answered.
    EXPECT_EQ(answered(), answeredWhenPulled);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AnalyserLineRoadTest,
    ::testing::Values(Plugging{"AdapterNameBackOnAnotherTty", Named::AdapterById, Back::SameAdapterOnAnotherTty, true},
                      Plugging{"KernelNodeBackWithItsAdapter", Named::KernelNode, Back::SameAdapterOnItsNode, true},
                      Plugging{"KernelNodeGivenToAnotherAdapter", Named::KernelNode, Back::AnotherAdapterOnItsNode, false},
                      Plugging{"OwnLinkBackOnAnotherTtyWithItsAdapter", Named::OwnLink, Back::SameAdapterOnAnotherTty, true},
                      Plugging{"OwnLinkBackOnAnotherAdapter", Named::OwnLink, Back::AnotherAdapterOnAnotherTty, false}),
    [](const ::testing::TestParamInfo<Plugging>& info) { return std::string(info.param.name); });

}  // namespace
