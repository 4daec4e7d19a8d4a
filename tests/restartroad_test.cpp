// The host as a program killed and started again while the analyser goes on: across the wrap of the
// message numbers (255 to 0), and after the analyser was switched off and on and began a new run whose
// numbers happen to continue the stopped one's. Each host waits on what it must reach (the messages
// answered, the results stored) and is stopped with SIGTERM once it got there.
#include "host/datafolder.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using analysersim::AnalyserSimulator;
using analysersim::DemoRun;
using analysersim::SimulatorState;

constexpr int kCycleMs = 60;
constexpr int kWaitMs = 180000;  // a ceiling for a loaded machine, never the expected time

class RestartRoadTest : public ::testing::Test {
 protected:
  RestartRoadTest() {
    qputenv(platform::SettingsStore::kLocationVariable, m_dir.filePath(QStringLiteral("settings.ini")).toUtf8());
  }
  ~RestartRoadTest() override {
    for (auto& process : m_hosts) {
      if (process->state() != QProcess::NotRunning) process->kill();
      process->waitForFinished(10000);
    }
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  // The analyser playing `run`, its first message numbered `first`; an unanswered message is sent five
  // times, 300 ms apart, then given up.
  AnalyserSimulator& analyser(const DemoRun& run, int first) {
    analysersim::SimulatorOptions options;
    options.cycleMs = kCycleMs;
    options.ackTimeoutMs = 300;
    options.maxSendAttempts = 5;
    options.firstSequence = first;
    options.carousel = DemoRun::carousel();
    m_simulator = std::make_unique<AnalyserSimulator>(options);
    for (const auto& content : run.statusMessages()) m_simulator->queueStatus(content);
    return *m_simulator;
  }

  QProcess* startHost(const QStringList& extra) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(VL_HOST_PROGRAM),
                   QStringList{QStringLiteral("--data"), QFileInfo(m_data.mainDatabasePath()).absolutePath(),
                               QStringLiteral("--device"), m_simulator->devicePath(), QStringLiteral("--cycle-ms"),
                               QString::number(kCycleMs), QStringLiteral("--silence-seconds"), QStringLiteral("3600")} +
                       extra);
    m_hosts.push_back(std::move(process));
    return m_hosts.back().get();
  }
  // Waits until the main database answers `condition` (the host writes it meanwhile).
  bool waitForRows(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Waits until the host's output holds `text`.
  static bool waitForOutput(QProcess& host, QString& log, const QString& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!log.contains(text)) {
      if (std::chrono::steady_clock::now() > deadline || host.state() == QProcess::NotRunning) return false;
      host.waitForReadyRead(200);
      log += QString::fromLocal8Bit(host.readAll());
    }
    return true;
  }
  // Stops the host as a person does (SIGTERM) and answers everything it said.
  static QString stop(QProcess& host, QString log = QString()) {
    host.terminate();
    EXPECT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    return log + QString::fromLocal8Bit(host.readAll());
  }
  static QString kill(QProcess& host) {
    host.kill();
    EXPECT_TRUE(host.waitForFinished(10000));
    return QString::fromLocal8Bit(host.readAll());
  }

  int scalar(const QString& sql) {
    // A connection of its own each time: the host writes between the reads.
    return platform::db::Connection::open(m_data.mainDatabasePath())->scalar(sql).toInt();
  }
  int events(uint32_t number, const QString& like = QStringLiteral("%")) {
    return platform::db::Connection::open(m_data.errorsDatabasePath())
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ? AND AdditionalString LIKE ?"),
                 {platform::objectError(number), like})
        .toInt();
  }
  static int answered(const SimulatorState& state) {
    return static_cast<int>(QSet<int>(state.statusAcknowledged.begin(), state.statusAcknowledged.end()).size());
  }

  QTemporaryDir m_dir;
  host::DataFolder m_data{m_dir.filePath(QStringLiteral("data"))};
  std::unique_ptr<AnalyserSimulator> m_simulator;
  std::vector<std::unique_ptr<QProcess>> m_hosts;
};

// The stopped host kept message 254; while no host answered, the analyser gave 255 up and sends 0. The
// host started anew asks for 255, takes the positions up and closes nothing: every result of the run
// is stored, finished, on the run's own rows.
TEST_F(RestartRoadTest, AHostAwayPastTheAnalysersPatienceAtTheWrapLosesNothing) {
  const DemoRun run(1);
  AnalyserSimulator& simulator = analyser(run, 240);
  simulator.holdAfter(254);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(simulator.waitFor([](const SimulatorState& s) { return s.statusAcknowledged.contains(254); }, kWaitMs));
  const QString firstLog = kill(*first);
  ASSERT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")), 0) << firstLog.toStdString();

  // 255 is given up; 0 is kept until a host answers it.
  simulator.setPatience(1000, 0);
  simulator.holdAfter(std::nullopt);
  ASSERT_TRUE(simulator.waitFor([](const SimulatorState& s) { return s.newestSequence == 0 && s.messagesGivenUp >= 1; },
                                kWaitMs));
  QProcess* second = startHost({});
  EXPECT_TRUE(simulator.waitFor([&](const SimulatorState& s) { return answered(s) >= run.statusMessages().size(); }, kWaitMs));
  EXPECT_TRUE(waitForRows([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")) >= run.testCount(); }));
  const QString secondLog = stop(*second);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again after 255 was given up ---\n") + secondLog).toStdString());

  EXPECT_TRUE(simulator.state().retransmitRequests.contains(255));
  EXPECT_EQ(events(0x80047C0Cu), 0);  // no sample closed
  EXPECT_EQ(events(0x80047C0Au), 1);  // the positions taken up
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
}

// The analyser switched off and on while the host was away, its new run numbered on from the stopped
// host's last message. The cup of the new run's sample 1 proves the new run: the stopped run's samples
// are closed, their tests kept as interrupted; the new run's results are stored on rows of their own.
// The closed samples' reports are printed once, during the new run, and owed no more.
TEST_F(RestartRoadTest, ANewRunNumberedOnFromTheStoppedOneClosesItAndKeepsWhatWasOrdered) {
  const DemoRun run(1);
  AnalyserSimulator& simulator = analyser(run, 1);
  // Stopped while the tubes go round the incubator (their result rows made, none measured).
  simulator.holdAfter(36);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(simulator.waitFor([](const SimulatorState& s) { return s.statusAcknowledged.contains(36); }, kWaitMs));
  const QString firstLog = kill(*first);
  const int inProcess = scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19"));
  const int unmeasured = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20 AND Res_Status <> 3"));
  const int rowsBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM Results"));
  const int finishedBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20"));
  ASSERT_GT(inProcess, 0);
  ASSERT_GT(unmeasured, 0);

  simulator.powerCycle(37);
  simulator.holdAfter(std::nullopt);
  for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
  const int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  QProcess* second = startHost({});
  EXPECT_TRUE(simulator.waitFor(
      [&](const SimulatorState& s) {
        const QList<int> answers = s.statusAcknowledged.mid(answeredBefore);
        return QSet<int>(answers.begin(), answers.end()).size() >= run.statusMessages().size();
      },
      kWaitMs));
  EXPECT_TRUE(waitForRows([&] {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")) >=
           finishedBefore + run.testCount();
  }));
  const QString secondLog = stop(*second);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- switched off and on, numbered on, started again ---\n") + secondLog)
                   .toStdString());

  // Dropped at the new run's first cup, the stopped run closed, each sample said.
  EXPECT_EQ(events(0x80047C0Bu, QStringLiteral("%it loads sample number 1,%")), 1);
  EXPECT_EQ(events(0x80047C0Cu), inProcess);
  // What was ordered is kept, closed as interrupted; nothing waits for ever.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), rowsBefore + run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 57")), unmeasured);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")),
            finishedBefore + run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
  // The closed samples' reports were printed with what they hold during the new run, each once and said
  // late: nothing is owed to the next start.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")), 0);
  const int printedLate = events(0x80047C08u);
  EXPECT_GT(printedLate, 0);

  // The next starts print nothing more, and no print failed.
  for (const char* start : {"the first start after", "the second start after"}) {
    SCOPED_TRACE(start);
    QProcess* later = startHost({});
    QString log;
    EXPECT_TRUE(waitForOutput(*later, log, QStringLiteral("Run mode")));
    log = stop(*later, log);
    EXPECT_FALSE(log.contains(QStringLiteral("automatic reports printed late"))) << log.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")), 0);
    EXPECT_EQ(events(0x80047C08u), printedLate);
    EXPECT_EQ(events(0x80047A45u), 0);
  }
}

}  // namespace
