// The host as a program killed and started again while the analyser goes on: across the wrap of the
// message numbers (255 to 0), and after the analyser was switched off and on and began a new run whose
// numbers happen to continue the stopped one's, or whose first message proves nothing. Each host waits on what it must reach (the messages
// answered, the results stored) and is stopped with SIGTERM once it got there. And a host that runs on
// while the analyser behind its open line is switched off and on, or another analyser takes its place:
// it takes the analyser up as a start does.
#include "host/datafolder.h"
#include "host/demoworklist.h"
#include "tests/roadwait.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"
#include "tools/lissim/lissimulator.h"

#include "platform/core/testing/namedstore.h"
#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "tests/roadwait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using analysersim::AnalyserSimulator;
using analysersim::DemoRun;
using analysersim::SimulatorState;

constexpr int kCycleMs = 60;
constexpr int kWaitMs = roadtest::kCeilingMs;  // for one line of the host's, never the expected time

class RestartRoadTest : public ::testing::Test {
 protected:
  RestartRoadTest() {
    platform::testing::nameEmptyStore(m_dir.filePath(QStringLiteral("settings.ini")));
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
  AnalyserSimulator& analyser(const DemoRun& run, int first) { return analyser(run.statusMessages(), first); }
  // The analyser sending `messages`, an unanswered one again after `ackTimeoutMs`.
  AnalyserSimulator& analyser(const QList<analysersim::StatusContent>& messages, int first, int ackTimeoutMs = 300) {
    analysersim::SimulatorOptions options;
    options.cycleMs = kCycleMs;
    options.ackTimeoutMs = ackTimeoutMs;
    options.maxSendAttempts = 5;
    options.firstSequence = first;
    options.carousel = DemoRun::carousel();
    if (m_analyserKind) m_analyserKind(options);
    m_simulator = std::make_unique<AnalyserSimulator>(options);
    for (const auto& content : messages) m_simulator->queueStatus(content);
    return *m_simulator;
  }

  QProcess* startHost(const QStringList& extra) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(VL_HOST_PROGRAM),
                   QStringList{QStringLiteral("--data"), QFileInfo(m_data.mainDatabasePath()).absolutePath(),
                               QStringLiteral("--device"), m_simulator->devicePath(), QStringLiteral("--cycle-ms"),
                               QString::number(kCycleMs), QStringLiteral("--silence-seconds"), m_silenceSeconds} +
                       extra);
    m_hosts.push_back(std::move(process));
    return m_hosts.back().get();
  }
  // Waits until the main database answers `condition` (the host writes it meanwhile), for as long as
  // the host goes on storing results or moving them on.
  bool waitForRows(const std::function<bool()>& condition) {
    return roadtest::waitWhileMoving(
        condition,
        [&] {
          return std::vector<qint64>{scalar(QStringLiteral("SELECT COUNT(*) FROM Results")),
                                     scalar(QStringLiteral("SELECT TOTAL(Res_Status) FROM Results"))};
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  }
  // Waits until the analyser's state answers `holds`, for as long as it sends or has messages answered.
  static bool analyserReaches(const AnalyserSimulator& simulator, const std::function<bool(const SimulatorState&)>& holds) {
    return roadtest::analyserReaches(simulator, holds, [](const SimulatorState& s) {
      return std::vector<qint64>{s.statusWrites, s.statusAcknowledged.size()};
    });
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
  // What a stopped run left: its samples in process, its results never measured, every result row and
  // those finished.
  struct AtTheStop {
    int inProcess, unmeasured, rows, finished;
  };
  AtTheStop atTheStop() {
    return {scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")),
            scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20 AND Res_Status <> 3")),
            scalar(QStringLiteral("SELECT COUNT(*) FROM Results")),
            scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20"))};
  }
  // A first host plays `run` from message `first` and is killed once message `stored` is answered:
  // every sample loaded, the tubes going round the incubator (their result rows made, none measured).
  void killedWhileTheTubesGoRound(const DemoRun& run, int first, int stored, AtTheStop& stopped, QString& log) {
    AnalyserSimulator& simulator = analyser(run, first);
    simulator.holdAfter(stored);
    QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
    ASSERT_TRUE(simulator.waitFor([&](const SimulatorState& s) { return s.statusAcknowledged.contains(stored); }, kWaitMs));
    log = kill(*host);
    stopped = atTheStop();
    ASSERT_EQ(stopped.inProcess, run.samples().size()) << log.toStdString();
    ASSERT_GT(stopped.unmeasured, 0);
  }
  // The analyser switched off and on, the run queued again as its new run numbered from 1; answers how
  // many messages were answered before.
  int switchedOffAndOn(const DemoRun& run) {
    m_simulator->powerCycle(1);
    m_simulator->holdAfter(std::nullopt);
    for (const auto& content : run.statusMessages()) m_simulator->queueStatus(content);
    return static_cast<int>(m_simulator->state().statusAcknowledged.size());
  }
  // The next start runs in no recovery mode.
  void expectNoRecoveryAtTheNextStart() {
    QProcess* later = startHost({});
    QString log;
    EXPECT_TRUE(waitForOutput(*later, log, QStringLiteral("Run mode")));
    log = stop(*later, log);
    EXPECT_FALSE(log.contains(QStringLiteral("still in process from a run that did not end"))) << log.toStdString();
  }
  // After the same tray played again as a new run, the stopped run's samples none of whose tests was
  // measured: each said, it waited again for its cup and was measured under its own name; every result
  // once, none interrupted, nothing nameless; nothing waits for ever.
  void expectPlayedAgainUnderTheirNames(const AtTheStop& stop, const DemoRun& run) {
    ASSERT_EQ(stop.finished, 0);
    EXPECT_EQ(events(0x80047C0Cu, QStringLiteral("%waits again for its cup%")), stop.inProcess);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), run.testCount());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 57")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")), run.testCount());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")), run.samples().size());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE TRIM(COALESCE(Sam_AccessionNum, '')) = ''")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
  }
  // Seconds between the stored message and the start: the stored message's time set back.
  void storedEarlier(int seconds) {
    ASSERT_EQ(platform::db::Connection::open(m_data.mainDatabasePath())
                  ->Execute(QStringLiteral("UPDATE StoredTubeModel SET STM_MessageTime = STM_MessageTime - ?"), {seconds}),
              1);
  }
  // The data folder prepared as a host prepares it, and let go again for the host to claim.
  void prepareFolder() { host::DataFolder(m_dir.filePath(QStringLiteral("data"))).prepare(); }
  static int answered(const SimulatorState& state) {
    return static_cast<int>(QSet<int>(state.statusAcknowledged.begin(), state.statusAcknowledged.end()).size());
  }

  QTemporaryDir m_dir;
  host::DataFolder m_data{m_dir.filePath(QStringLiteral("data"))};
  // How the analyser behaves beyond the options every test here gives it.
  std::function<void(analysersim::SimulatorOptions&)> m_analyserKind;
  std::unique_ptr<AnalyserSimulator> m_simulator;
  std::vector<std::unique_ptr<QProcess>> m_hosts;
  // How long a host lets the analyser be silent before it stops.
  QString m_silenceSeconds = QStringLiteral("3600");
};

// The stopped host kept message 254; while no host answered, the analyser gave 255 up and sends 0. The
// host started anew asks for 255, takes the positions up and closes nothing: every result of the run
// is stored, finished, on the run's own rows.
TEST_F(RestartRoadTest, AHostAwayPastTheAnalysersPatienceAtTheWrapLosesNothing) {
  const DemoRun run(1);
  AnalyserSimulator& simulator = analyser(run, 240);
  simulator.holdAfter(254);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(analyserReaches(simulator, [](const SimulatorState& s) { return s.statusAcknowledged.contains(254); }));
  const QString firstLog = kill(*first);
  ASSERT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")), 0) << firstLog.toStdString();

  // 255 is given up; 0 is kept until a host answers it.
  simulator.setPatience(1000, 0);
  simulator.holdAfter(std::nullopt);
  ASSERT_TRUE(analyserReaches(simulator, [](const SimulatorState& s) { return s.newestSequence == 0 && s.messagesGivenUp >= 1; }));
  QProcess* second = startHost({});
  const bool allAnswered =
      analyserReaches(simulator, [&](const SimulatorState& s) { return answered(s) >= run.statusMessages().size(); });
  const bool allStored =
      waitForRows([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")) >= run.testCount(); });
  const QString secondLog = stop(*second);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again after 255 was given up ---\n") + secondLog).toStdString());
  EXPECT_TRUE(allAnswered) << roadtest::described(simulator.state()).toStdString();
  EXPECT_TRUE(allStored);

  EXPECT_TRUE(simulator.state().retransmitRequests.contains(255));
  EXPECT_EQ(events(0x80047C0Cu), 0);  // no sample closed
  EXPECT_EQ(events(0x80047C0Au), 1);  // the positions taken up
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
}

// A host started anew on a stopped run, its analyser one that reads its carousel while it sends: at the
// run command the carousel report and the message the analyser kept come together, and that message
// shows a gap (the message before it was given up while no host answered) while the echo of the host's
// lot message is due. The ask for the missing message waits for the exchange's end, so the analyser
// takes it for no refusal of the lot message: it accepts the lot message, the tubes it loads after the
// start carry their kits' assay lots, and every result of the run finds its kit and is finished.
TEST_F(RestartRoadTest, AnAskThatWouldCrossTheLotExchangeWaitsAndEveryTubeLoadedAfterTheStartFindsItsKit) {
  const DemoRun run(1);
  m_analyserKind = [](analysersim::SimulatorOptions& options) {
    options.carouselAmidResends = true;
    options.noAssayLotWithoutLotMessage = true;
    // Its lot exchange waits for the host however long a busy machine holds the host up.
    options.lotAnswerMs = 60000;
  };
  AnalyserSimulator& simulator = analyser(run, 1);
  // Stopped while the run's tubes are still being loaded.
  simulator.holdAfter(8);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(analyserReaches(simulator, [](const SimulatorState& s) { return s.statusAcknowledged.contains(8); }));
  const QString firstLog = kill(*first);
  ASSERT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")), 0) << firstLog.toStdString();
  const int loadedBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM Results"));
  ASSERT_LT(loadedBefore, run.testCount()) << "tubes are to be loaded after the start";

  // 9 is given up while no host answers; 10 is kept until one does.
  simulator.setPatience(1000, 10);
  simulator.holdAfter(std::nullopt);
  ASSERT_TRUE(analyserReaches(simulator, [](const SimulatorState& s) { return s.newestSequence == 10 && s.messagesGivenUp >= 1; }));
  const SimulatorState before = simulator.state();
  QProcess* second = startHost({});
  const bool allAnswered =
      analyserReaches(simulator, [&](const SimulatorState& s) { return answered(s) >= run.statusMessages().size() - 1; });
  const QString secondLog = stop(*second);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again while 10 is kept ---\n") + secondLog).toStdString());
  const SimulatorState after = simulator.state();
  ASSERT_TRUE(allAnswered) << roadtest::described(after).toStdString();

  EXPECT_TRUE(after.retransmitRequests.contains(9));
  EXPECT_EQ(after.lotRefused, 0) << "an ask read as a refusal of the lot message";
  EXPECT_EQ(after.lotExchangesAbandoned, before.lotExchangesAbandoned);
  EXPECT_EQ(after.lotAccepted, before.lotAccepted + 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_KitsID = 0")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")), run.testCount());
  EXPECT_EQ(events(0x8004779Fu), 0);  // no kit adjustment looked for without a kit
  EXPECT_EQ(events(0x800477A6u), 0);  // no reading without its kit or result
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
}

// The analyser switched off and on for a moment in the middle of a run, and a run command it reads in its
// start-up monitor begins a new run at once, its messages numbered from 1 again, while the host still
// follows the interrupted run and has not found the line quiet. Number 1 is no jump of the same run: the
// host takes the analyser up as at a start, asks for the message after the last one it took, which the
// analyser no longer holds, and so knows the new run; the interrupted run's samples are ended as a new run
// ends them, the new run's tray is measured under its names, and nothing is left in process.
TEST_F(RestartRoadTest, ANumberingBegunAgainAtOneIsANewRunTakenUpAsAtAStart) {
  const DemoRun interrupted(1), next(2);
  prepareFolder();
  host::DemoWorklist::add(m_data.mainDatabasePath(), interrupted);
  host::DemoWorklist::add(m_data.mainDatabasePath(), next);
  AnalyserSimulator& simulator = analyser(interrupted, 1);
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  simulator.holdAfter(70);
  QProcess* host = startHost({});
  QString log;
  ASSERT_TRUE(roadtest::waitReading(host, log, [&] { return simulator.state().statusAcknowledged.contains(70); }))
      << log.toStdString();
  const AtTheStop off = atTheStop();
  ASSERT_GT(off.inProcess, 0) << log.toStdString();

  const int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  simulator.switchOff();
  simulator.switchOn(1);
  simulator.holdAfter(std::nullopt);
  for (const auto& content : next.statusMessages()) simulator.queueStatus(content);
  simulator.readAsTheWorkstations("G");
  const auto finished = [&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")); };
  const bool served = roadtest::waitReading(host, log, [&] {
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= next.statusMessages().size() - 1 &&
           finished() >= off.finished + next.testCount();
  });
  log = stop(*host, log);
  SCOPED_TRACE(log.toStdString());
  ASSERT_TRUE(served) << roadtest::described(simulator.state()).toStdString();

  EXPECT_TRUE(log.contains(QStringLiteral("status messages are numbered from 1 again after message 70")));
  EXPECT_EQ(events(0x80047769u), 0) << "number 1 dropped as a jump";
  EXPECT_GT(events(0x80047C0Cu), 0) << "the interrupted run's samples ended";
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE TRIM(COALESCE(Sam_AccessionNum, '')) = ''")), 0);
}

// The analyser switched off and on while the host was away, its new run numbered on from the stopped
// host's last message: the same tray played again, also where the new run's numbers pass 255 and begin
// again at 0. The cup of the new run's sample 1 proves the new run: the stopped run's samples, none
// measured, wait again for their cups and are measured under their names. Each report is printed once, in
// the run, none late, and owed no more.
struct NumberedOn {
  const char* name;
  int first;  // the stopped run's first message number; it is stopped 35 messages on
};

class NumberedOnRoadTest : public RestartRoadTest, public ::testing::WithParamInterface<NumberedOn> {};

TEST_P(NumberedOnRoadTest, ANewRunNumberedOnFromTheStoppedOneClosesItAndKeepsWhatWasOrdered) {
  const DemoRun run(1);
  AnalyserSimulator& simulator = analyser(run, GetParam().first);
  // Stopped while the tubes go round the incubator (their result rows made, none measured).
  const int last = (GetParam().first + 35) % 256;
  simulator.holdAfter(last);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(analyserReaches(simulator, [&](const SimulatorState& s) { return s.statusAcknowledged.contains(last); }));
  const QString firstLog = kill(*first);
  const AtTheStop stopped = atTheStop();
  ASSERT_GT(stopped.inProcess, 0);
  ASSERT_GT(stopped.unmeasured, 0);

  simulator.powerCycle((last + 1) % 256);
  simulator.holdAfter(std::nullopt);
  for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
  const int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  QProcess* second = startHost({});
  EXPECT_TRUE(analyserReaches(simulator, [&](const SimulatorState& s) {
    const QList<int> answers = s.statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= run.statusMessages().size();
  }));
  // Stopped once the run's last reports are printed too.
  EXPECT_TRUE(waitForRows([&] {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")) >=
               stopped.finished + run.testCount() &&
           scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")) == 0;
  }));
  const QString secondLog = stop(*second);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- switched off and on, numbered on, started again ---\n") + secondLog)
                   .toStdString());

  // Dropped at the new run's first cup, the stopped run's samples waiting again and measured.
  EXPECT_EQ(events(0x80047C0Bu, QStringLiteral("%it loads sample number 1,%")), 1);
  expectPlayedAgainUnderTheirNames(stopped, run);
  // Their reports were printed in the run played again, none said late: nothing is owed to the next start.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")), 0);
  const int printedLate = events(0x80047C08u) + events(0x80047C0Eu);
  EXPECT_EQ(printedLate, 0);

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

INSTANTIATE_TEST_SUITE_P(PowerCycles, NumberedOnRoadTest,
                         ::testing::Values(NumberedOn{"fromMessage37", 1}, NumberedOn{"acrossTheWrap", 201}),
                         [](const ::testing::TestParamInfo<NumberedOn>& info) { return std::string(info.param.name); });

// The analyser switched off and on while the host was away, in three ways whose first message does not
// follow the stored one, so the stopped run's positions are left: stored 40 and 1 heard long after, and
// stored 254 and 1 heard after the few cycles the wrap needs, where the analyser no longer holds the
// number after the stored one, and stored 01 and another run's 01, which prove nothing. The message the
// analyser no longer holds at once, or the new run's first cup (sample 1, where the stopped run had
// loaded samples up to 6), ends the stopped run: its samples, none measured, wait again for their cups and
// the tray played again measures them under their names; the next start is no recovery, and every result
// is stored once.
struct LeftRun {
  const char* name;
  int first;    // the stopped run's first message number
  int stored;   // its last one answered
  int awayS;    // how long before the start the stored message came
  const char* leftBecause;  // why the positions are left, as the event says
};

constexpr const char* kFirstIsNumber1 = "the analyser's first message is number 1, the positions follow number ";

class LeftRunRoadTest : public RestartRoadTest, public ::testing::WithParamInterface<LeftRun> {
 protected:
  // How many report files the print folder holds for each accession number.
  QMap<QString, int> reportFiles() const {
    QMap<QString, int> files;
    static const QRegularExpression name(QStringLiteral("^(?!Adjustor-)[A-Za-z]+-(.+)-\\d{8}-\\d{6}-\\d{3}\\.pdf$"));
    const QDir reports(QFileInfo(m_data.mainDatabasePath()).absoluteDir().filePath(QStringLiteral("reports")));
    for (const QString& file : reports.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
      const QRegularExpressionMatch found = name.match(file);
      if (found.hasMatch()) ++files[found.captured(1)];
    }
    return files;
  }
};

TEST_P(LeftRunRoadTest, TheNewRunsFirstCupClosesTheStoppedRunWhosePositionsWereLeft) {
  const LeftRun& c = GetParam();
  const DemoRun run(1);
  AtTheStop stopped{};
  QString firstLog;
  ASSERT_NO_FATAL_FAILURE(killedWhileTheTubesGoRound(run, c.first, c.stored, stopped, firstLog));
  AnalyserSimulator& simulator = *m_simulator;
  if (c.awayS > 0) storedEarlier(c.awayS);

  // The new run's messages are kept until a host answers them: what the host asks for that the
  // analyser no longer has costs none of them.
  const int answeredBefore = switchedOffAndOn(run);
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  QProcess* second = startHost({});
  QString secondLog;
  EXPECT_TRUE(roadtest::waitReading(second, secondLog, [&] {
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= run.statusMessages().size() &&
           scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")) >=
               stopped.finished + run.testCount() &&
           scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")) == 0;
  })) << roadtest::described(simulator.state()).toStdString();
  secondLog = stop(*second, secondLog);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- switched off and on, started again ---\n") + secondLog).toStdString());

  // Left at the first message, said once; the samples waited again and were measured.
  EXPECT_EQ(events(0x80047C0Bu, QStringLiteral("%%1%").arg(QLatin1String(c.leftBecause))), 1);
  expectPlayedAgainUnderTheirNames(stopped, run);

  // The next start runs in no recovery mode, and nothing stays owed.
  expectNoRecoveryAtTheNextStart();
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")), 0);
  EXPECT_EQ(events(0x80047A45u), 0);
  // Each sample's report once, the stopped run's samples that hold a result among them (an
  // adjustment's report aside).
  const QMap<QString, int> files = reportFiles();
  for (auto file = files.begin(); file != files.end(); ++file) EXPECT_EQ(file.value(), 1) << file.key().toStdString();
  const auto db = platform::db::Connection::open(m_data.mainDatabasePath());
  auto closed = db->prepareCached(QStringLiteral("SELECT Sam_AccessionNum FROM Samples WHERE Sam_AccessionNum NOT LIKE "
                                                 "'ADJ%' AND Sam_AccessionNum <> '' AND EXISTS (SELECT 1 FROM Results WHERE "
                                                 "Res_SamplesID = Sam_ID)"));
  int stoppedRunsReports = 0;
  while (closed->step()) {
    ++stoppedRunsReports;
    EXPECT_TRUE(files.contains(closed->value(0).toString())) << closed->value(0).toString().toStdString();
  }
  EXPECT_GT(stoppedRunsReports, 0);
}

INSTANTIATE_TEST_SUITE_P(PowerCycles, LeftRunRoadTest,
                         ::testing::Values(LeftRun{"stored40Then1", 5, 40, 25, "no longer holds the messages after them"},
                                           LeftRun{"stored254Then1", 219, 254, 6, "no longer holds the messages after them"},
                                           LeftRun{"stored01ThenAnotherRuns01", 222, 1, 0, kFirstIsNumber1}),
                         [](const ::testing::TestParamInfo<LeftRun>& info) { return std::string(info.param.name); });

// The analyser switched off and on while the host was away, the stopped host's last message 254 or 255.
// A host starts, asks once for the number after it and is killed; while no host answers, the analyser
// gives up the new run's messages 1 and 2 (2 loads the cup of sample 1) and sends 3. The next host asks
// for the number after the stored one three times, gives it up (with the numbers up to the wrap: the
// analyser numbers from 1 again) and says so, then asks for 1 and 2, which the analyser still holds. The
// number it no longer holds proves the new run: the stopped run's samples, none measured, wait again for
// their cups at the first message, and no result goes on a row of the stopped run's: each is stored on
// the sample whose cup the new run loaded or, where the host saw no cup for it (the given-up message 2
// loaded the adjustor's), kept in the event log with its counts; the adjustor waits on.
struct LostMessages {
  const char* name;
  int first;            // the stopped run's first message number
  int stored;           // its last one answered
  const char* givenUp;  // what the host gives up and takes, as its event says
};

class LostMessagesRoadTest : public RestartRoadTest, public ::testing::WithParamInterface<LostMessages> {};

TEST_P(LostMessagesRoadTest, TheMessagesTheAnalyserStillHoldsAreAskedForAndTheNumberItLostClosesTheStoppedRun) {
  const LostMessages& c = GetParam();
  const DemoRun run(1);
  AtTheStop stopped{};
  QString firstLog;
  ASSERT_NO_FATAL_FAILURE(killedWhileTheTubesGoRound(run, c.first, c.stored, stopped, firstLog));
  AnalyserSimulator& simulator = *m_simulator;

  const int answeredBefore = switchedOffAndOn(run);
  const int givenUpBefore = simulator.state().messagesGivenUp;
  const int lacking = (c.stored + 1) % 256;
  // A host that asks once for the lacking number and is killed.
  QProcess* second = startHost({});
  ASSERT_TRUE(simulator.waitFor([&](const SimulatorState& s) { return s.retransmitRequests.contains(lacking); }, kWaitMs));
  const QString secondLog = kill(*second);
  // No host answers: the analyser gives 1 and 2 up.
  ASSERT_TRUE(simulator.waitFor([&](const SimulatorState& s) { return s.messagesGivenUp >= givenUpBefore + 2; }, kWaitMs))
      << roadtest::described(simulator.state()).toStdString();
  ASSERT_EQ(simulator.state().statusAcknowledged.size(), answeredBefore) << secondLog.toStdString();

  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  const int requestsBefore = static_cast<int>(simulator.state().retransmitRequests.size());
  // The new run's results stored (on rows of the new run's), or kept in the event log with their counts.
  const auto placed = [&] {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")) - stopped.finished;
  };
  const auto kept = [&] { return events(0x800477A2u, QStringLiteral("%counts%")); };
  QProcess* third = startHost({});
  QString thirdLog;
  EXPECT_TRUE(roadtest::waitReading(third, thirdLog, [&] {
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= run.statusMessages().size() &&
           placed() + kept() >= run.testCount();
  })) << roadtest::described(simulator.state()).toStdString();
  thirdLog = stop(*third, thirdLog);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- switched off and on, a host killed while it asked ---\n") + secondLog +
                QStringLiteral("\n--- started again ---\n") + thirdLog)
                   .toStdString());

  // The new run's 1 and 2 asked for; what was given up and taken said as such, no message dropped.
  const QList<int> asked = simulator.state().retransmitRequests.mid(requestsBefore);
  EXPECT_TRUE(asked.contains(1) && asked.contains(2)) << QStringList([&] {
    QStringList numbers;
    for (const int n : asked) numbers << QString::number(n);
    return numbers;
  }()).join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(events(0x80047773u, QStringLiteral("%") + QLatin1String(c.givenUp)), 1);
  EXPECT_EQ(events(0x80047769u), 0);
  EXPECT_TRUE(thirdLog.contains(QStringLiteral("the message after them was taken [ ") + QLatin1String(c.givenUp) +
                                QLatin1Char(']')));
  EXPECT_FALSE(thirdLog.contains(QStringLiteral("the message was dropped")));
  // The stopped run ended at the first message, said why, each sample said waiting again; its rows never
  // measured gone with it, none given a result of the new run. Every result of the new run is stored or kept.
  EXPECT_EQ(events(0x80047C0Bu, QStringLiteral("%no longer holds the messages after them%")), 1);
  EXPECT_EQ(events(0x80047C0Cu, QStringLiteral("%waits again for its cup%")), stopped.inProcess);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 57")), 0);
  EXPECT_EQ(events(0x80047BFCu), 0);
  EXPECT_EQ(placed() + kept(), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status NOT IN (0, 20)")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = 0 AND Sam_CupNum <> %1")
                       .arg(run.samples().front().cup)),
            0);
  expectNoRecoveryAtTheNextStart();
}

INSTANTIATE_TEST_SUITE_P(PowerCycles, LostMessagesRoadTest,
                         ::testing::Values(LostMessages{"stored254", 219, 254, "Seq # = 255 to 0 given up, Seq # = 1 taken"},
                                           LostMessages{"stored255", 220, 255, "Seq # = 0 given up, Seq # = 1 taken"}),
                         [](const ::testing::TestParamInfo<LostMessages>& info) { return std::string(info.param.name); });

// The host stopped after the run's first cycle, nothing in process yet, and started again long after
// (the stored message's time set back an hour, longer than the numbers need to come round): the analyser
// had given up the messages no host answered, a few of them, or more than half the numbering's turn of
// idle cycles and then the run's first loads; or it was switched off and on and began the run anew. The
// host asks for the messages after the stored one and the analyser's answer decides: what it holds is
// taken, every cup of the run loaded and every result stored once; a new run is taken as it comes.
struct FirstCycleAway {
  const char* name;
  int first;         // the stopped run's first message number
  int idle;          // idle cycles the analyser ran after it, before the run's loads
  int runGivenUp;    // the run's messages after the first that the analyser gave up while no host answered
  bool switchedOffAndOn;
};

class FirstCycleAwayRoadTest : public RestartRoadTest, public ::testing::WithParamInterface<FirstCycleAway> {};

TEST_P(FirstCycleAwayRoadTest, TheMessagesAfterTheStoredOneAreAskedForAndTheAnalysersAnswerDecides) {
  const FirstCycleAway& c = GetParam();
  const DemoRun run(1);
  QList<analysersim::StatusContent> messages = run.statusMessages();
  for (int i = 0; i < c.idle; ++i) messages.insert(1, AnalyserSimulator::demoContent(i));
  // Given up quickly while no host answers: the analyser's moves cost the test little time.
  AnalyserSimulator& simulator = analyser(messages, c.first, 60);
  simulator.holdAfter(c.first);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(analyserReaches(simulator, [&](const SimulatorState& s) { return s.statusAcknowledged.contains(c.first); }));
  const QString firstLog = kill(*first);
  ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")), 0) << firstLog.toStdString();
  ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), 0);
  storedEarlier(3600);

  int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  const int expectedResults = run.testCount();
  if (c.switchedOffAndOn) {
    answeredBefore = switchedOffAndOn(run);
  } else {
    // No host answers: each message is sent once and given up, up to the one kept until a host answers it.
    const int kept = (c.first + c.idle + c.runGivenUp + 1) % 256;
    const int givenUpBefore = simulator.state().messagesGivenUp;
    simulator.setMaxSendAttempts(1);
    simulator.setPatience(roadtest::kPatientAnalyser, kept);
    simulator.holdAfter(kept);
    // What it sends goes nowhere: no host holds the line.
    simulator.unplugLine();
    ASSERT_TRUE(analyserReaches(simulator, [&](const SimulatorState& s) {
      return s.newestSequence == kept && s.messagesGivenUp >= givenUpBefore + c.idle + c.runGivenUp;
    })) << roadtest::described(simulator.state()).toStdString();
    simulator.holdAfter(std::nullopt);
    simulator.plugLineBack();
  }
  // The run's messages after the first, or the new run's every one.
  const int toAnswer = c.switchedOffAndOn ? static_cast<int>(run.statusMessages().size()) : static_cast<int>(messages.size()) - 1;
  QProcess* second = startHost({});
  QString secondLog;
  EXPECT_TRUE(roadtest::waitReading(second, secondLog, [&] {
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= toAnswer &&
           scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")) >= expectedResults;
  })) << roadtest::described(simulator.state()).toStdString();
  secondLog = stop(*second, secondLog);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again an hour later ---\n") + secondLog).toStdString());

  if (!c.switchedOffAndOn) {
    EXPECT_TRUE(secondLog.contains(QStringLiteral("The stopped host's run is at status message %1: the messages after it "
                                                  "are asked for")
                                       .arg(c.first)));
    EXPECT_TRUE(simulator.state().retransmitRequests.contains((c.first + 1) % 256));
    EXPECT_EQ(events(0x80047773u), 0);  // nothing given up
  }
  EXPECT_EQ(events(0x80047769u), 0);  // no message dropped as a jump
  // Every result of the run once, finished; nothing left in process.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), expectedResults);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")), expectedResults);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    LateReturns, FirstCycleAwayRoadTest,
    ::testing::Values(FirstCycleAway{"aFewMessagesGivenUp", 1, 0, 4, false},
                      FirstCycleAway{"moreThanHalfTheNumberingGivenUp", 1, 140, 4, false},
                      FirstCycleAway{"acrossTheWrap", 200, 100, 4, false},
                      FirstCycleAway{"switchedOffAndOnMeanwhile", 5, 0, 0, true}),
    [](const ::testing::TestParamInfo<FirstCycleAway>& info) { return std::string(info.param.name); });

// The host runs on while the analyser behind its open line is switched off after a run and on again, as a
// lab does every morning; the next run's worklist goes in meanwhile. While the analyser is off, the host
// says that it does not answer; once it answers, the host takes it up as a start does (link test, run
// command, the messages after the last one taken asked for), and the next run is served whole.
TEST_F(RestartRoadTest, AnAnalyserSwitchedOffAndOnBehindTheOpenLineIsTakenUpAndItsNextRunServed) {
  const DemoRun first(1), next(2);
  prepareFolder();
  host::DemoWorklist::add(m_data.mainDatabasePath(), first);
  AnalyserSimulator& simulator = analyser(first, 1);
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  const auto finished = [&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")); };
  QProcess* host = startHost({});
  QString log;
  ASSERT_TRUE(roadtest::waitReading(host, log, [&] {
    return answered(simulator.state()) >= first.statusMessages().size() && finished() >= first.testCount();
  })) << log.toStdString() << roadtest::described(simulator.state()).toStdString();

  simulator.switchOff();
  ASSERT_TRUE(waitForOutput(*host, log, QStringLiteral("does not answer the link test: it is switched off, or its line is cut")))
      << log.toStdString();
  host::DemoWorklist::add(m_data.mainDatabasePath(), next);
  const int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  simulator.switchOn(1);
  for (const auto& content : next.statusMessages()) simulator.queueStatus(content);
  const bool served = roadtest::waitReading(host, log, [&] {
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= next.statusMessages().size() &&
           finished() >= first.testCount() + next.testCount();
  });
  log = stop(*host, log);
  SCOPED_TRACE(log.toStdString());
  ASSERT_TRUE(served) << roadtest::described(simulator.state()).toStdString();

  EXPECT_TRUE(log.contains(QStringLiteral("The analyser is taken up again as at a start (it answers the link test but has "
                                          "sent no status message for")));
  EXPECT_TRUE(simulator.state().bytesWhileOff > 0);
  // Both runs whole, each result once on its own sample; nothing stored without its worklist entry,
  // nothing closed, no message dropped.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), first.testCount() + next.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")), first.samples().size() + next.samples().size());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE COALESCE(Sam_AccessionNum, '') = ''")), 0);
  EXPECT_EQ(events(0x80047769u), 0);
  EXPECT_EQ(events(0x80047C0Cu), 0);
}

// The analyser switched off in the middle of a run while the host runs on, and on again: the lab plays
// the same tray again, as a new run numbered from 1. The run's samples that were loaded and not measured
// wait again for their cups: the tray played again is measured under the lab's names, the adjustor as
// its adjustment, the controls as controls. A sample measured in part waits again for the tests never
// measured: its cup played again measures those under its name, and the readings of its tests measured
// before are kept in the event log with their counts, never stored twice. The cup of a sample the
// interrupted run finished is that sample played again: held and said once, never stored as a nameless
// patient, printed or sent; each of its readings is kept in the event log with its counts. No cup becomes
// a nameless patient, nothing measured is lost or changed, and every result the LIS receives names its
// specimen. Switched off with only the adjustor loaded (cycle 3), with every sample in process
// (cycle 30), and late, with some samples finished and one measured in part (cycle 69); late again with
// the host stopped and started anew while the tray is played again, the run it follows known from the
// database alone.
struct MidRunSwitchOff {
  const char* name;
  int offAfter;         // the message after which it is switched off
  bool someMeasured;    // samples finished, and one measured in part, by then
  int restartAfter = 0;  // the host is stopped and started anew once this many messages of the tray played again are answered
};

class MidRunSwitchOffRoadTest : public RestartRoadTest, public ::testing::WithParamInterface<MidRunSwitchOff> {};

TEST_P(MidRunSwitchOffRoadTest, TheTrayPlayedAgainIsMeasuredUnderTheLabsNamesAndNothingGoesToTheLisNameless) {
  const MidRunSwitchOff& c = GetParam();
  const DemoRun run(1);
  prepareFolder();
  host::DemoWorklist::add(m_data.mainDatabasePath(), run);
  const QString adjusted = QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories WHERE AdjHist_CalibrationStatus = 10");
  const QString inProgress =
      QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories WHERE AdjHist_CalibrationStatus IN (1, 2, 3, 4, 13, 14)");
  const int adjustedBefore = scalar(adjusted), inProgressBefore = scalar(inProgress);
  lissim::SimulatorOptions lisOptions;
  lisOptions.receiverId = QStringLiteral("VARENLUX1000");
  lissim::LisSimulator lis(lisOptions);
  AnalyserSimulator& simulator = analyser(run, 1);
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  simulator.holdAfter(c.offAfter);
  QProcess* host = startHost({QStringLiteral("--lis-device"), lis.devicePath()});
  QString log;
  ASSERT_TRUE(roadtest::waitReading(host, log, [&] { return simulator.state().statusAcknowledged.contains(c.offAfter); }))
      << log.toStdString();
  const AtTheStop off = atTheStop();
  ASSERT_GT(off.inProcess, 0) << log.toStdString();
  ASSERT_EQ(off.finished > 0, c.someMeasured);
  // Each of the lab's samples as the switch-off left it: in process or finished, and its results
  // measured (finished, or held for the kit's adjustment).
  struct AtOff {
    bool inProcess = false, finished = false;
    int measured = 0;
  };
  QMap<QString, AtOff> atOff;
  int partlyMeasured = 0;
  for (const DemoRun::Sample& sample : run.samples()) {
    const QString of = QStringLiteral(" FROM Samples WHERE Sam_AccessionNum = '%1'").arg(sample.accession);
    const QString results = QStringLiteral("SELECT COUNT(*) FROM Results JOIN Samples ON Sam_ID = Res_SamplesID WHERE "
                                           "Sam_AccessionNum = '%1'")
                                .arg(sample.accession);
    AtOff& now = atOff[sample.accession];
    now.inProcess = scalar(QStringLiteral("SELECT COUNT(*)") + of + QStringLiteral(" AND Sam_Status BETWEEN 1 AND 19")) > 0;
    now.finished = scalar(QStringLiteral("SELECT COUNT(*)") + of + QStringLiteral(" AND Sam_Status = 20")) > 0;
    now.measured = scalar(results + QStringLiteral(" AND (Res_Status >= 20 OR Res_Status = 3)"));
    if (now.inProcess && now.measured > 0) ++partlyMeasured;
  }
  ASSERT_EQ(partlyMeasured > 0, c.someMeasured) << log.toStdString();
  // What the tray played again must come to: the finished samples' cups held, each reading kept; the
  // readings of the tests measured before of a sample measured in part kept; every test of the run
  // measured once, under the lab's names.
  int heldCups = 0, heldReadings = 0;
  for (const DemoRun::Sample& sample : run.samples()) {
    const AtOff& was = atOff[sample.accession];
    heldCups += was.finished ? 1 : 0;
    heldReadings += was.finished ? static_cast<int>(sample.tests.size()) : was.inProcess ? was.measured : 0;
  }
  const int finishedExpected = run.testCount();

  simulator.switchOff();
  ASSERT_TRUE(waitForOutput(*host, log, QStringLiteral("does not answer the link test: it is switched off, or its line is cut")))
      << log.toStdString();
  const int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  simulator.switchOn(1);
  simulator.holdAfter(std::nullopt);
  for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
  if (c.restartAfter > 0) {
    ASSERT_TRUE(roadtest::waitReading(host, log, [&] {
      return simulator.state().statusAcknowledged.size() >= answeredBefore + c.restartAfter;
    })) << log.toStdString();
    log = stop(*host, log);
    host = startHost({QStringLiteral("--lis-device"), lis.devicePath()});
  }
  const auto finished = [&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")); };
  const QString unsent = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0");
  const bool served = roadtest::waitReading(host, log, [&] {
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= run.statusMessages().size() &&
           finished() >= finishedExpected && events(0x80047C10u) >= heldReadings && lis.state().lineQuiet &&
           scalar(unsent) == 0;
  });
  log = stop(*host, log);
  SCOPED_TRACE(log.toStdString());
  ASSERT_TRUE(served) << roadtest::described(simulator.state()).toStdString();

  // Each sample in process said once: it waits again for its cup, measured in part for what is left.
  EXPECT_EQ(events(0x80047C0Cu), off.inProcess);
  EXPECT_EQ(events(0x80047C0Cu, QStringLiteral("%waits again for its cup%")), off.inProcess);
  EXPECT_EQ(events(0x80047C0Cu, QStringLiteral("%measured in part%")), partlyMeasured);
  EXPECT_TRUE(log.contains(QStringLiteral("wait again for their cups on the worklist"))) << log.toStdString();
  // The lab's samples and no other, each under its name and kind, every test measured once; nothing
  // closed as interrupted.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")), run.samples().size());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE TRIM(COALESCE(Sam_AccessionNum, '')) = ''")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")), 0);
  EXPECT_EQ(finished(), finishedExpected);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 57")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), finishedExpected);
  for (const DemoRun::Sample& sample : run.samples()) {
    SCOPED_TRACE(sample.accession.toStdString());
    const AtOff& was = atOff[sample.accession];
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results JOIN Samples ON Sam_ID = Res_SamplesID WHERE "
                                    "Sam_AccessionNum = '%1' AND Sam_CupNum = %2 AND Sam_Type = %3 AND Res_Status BETWEEN 20 AND 39")
                         .arg(sample.accession)
                         .arg(sample.cup)
                         .arg(sample.kind == DemoRun::Kind::Adjustor  ? 3
                              : sample.kind == DemoRun::Kind::Control ? 2
                                                                      : 1)),
              sample.tests.size());
    // A cup played again whose sample was finished: held and said once, naming the sample; each of its
    // readings kept with its counts, and so those of a sample measured in part's tests measured before.
    EXPECT_EQ(events(0x80047C0Fu, QStringLiteral("cup %1,%%(%2,%%held, not stored as a new sample%%").arg(sample.cup).arg(sample.accession)),
              was.finished ? 1 : 0);
    EXPECT_EQ(events(0x80047C10u, QStringLiteral("cup %1,%%(%2,%%raw: cup %1%%").arg(sample.cup).arg(sample.accession)),
              was.finished ? static_cast<int>(sample.tests.size()) : was.inProcess ? was.measured : 0);
  }
  EXPECT_EQ(events(0x80047C0Fu), heldCups);
  EXPECT_EQ(events(0x80047C10u), heldReadings);
  // The adjustor made its adjustment once, before the switch-off or in the run played again; none begun
  // before stays in progress.
  EXPECT_EQ(scalar(adjusted), adjustedBefore + 1);
  EXPECT_EQ(scalar(inProgress), inProgressBefore);
  // What the LIS received names a specimen of the lab's; no result was held back for want of one.
  QSet<QString> accessions;
  for (const DemoRun::Sample& sample : run.samples()) accessions.insert(sample.accession);
  const QList<lissim::DeliveredResult> delivered = lis.state().results;
  for (const lissim::DeliveredResult& result : delivered)
    EXPECT_TRUE(accessions.contains(result.specimen)) << "specimen '" << result.specimen.toStdString() << "', test "
                                                      << result.test.toStdString();
  EXPECT_EQ(events(0x80047CE4u), 0);
}

INSTANTIATE_TEST_SUITE_P(TrayPlayedAgain, MidRunSwitchOffRoadTest,
                         ::testing::Values(MidRunSwitchOff{"everySampleInProcess", 30, false},
                                           MidRunSwitchOff{"onlyTheAdjustorLoaded", 3, false},
                                           MidRunSwitchOff{"someSamplesFinished", 69, true},
                                           MidRunSwitchOff{"someSamplesFinishedHostStartedAnew", 69, true, 12}),
                         [](const ::testing::TestParamInfo<MidRunSwitchOff>& info) { return std::string(info.param.name); });

// The analyser switched off late in its run for a moment and on at once, its tray played again as a new
// run, before the host noticed more than a quiet line. The host's ask for the message after the last one
// would go out as "R" and the number's byte, which the analyser in its start-up monitor reads as a
// command: 71 is "G" (it would begin its run at the host's ask, and the host would take the new run's
// message 1 for a jump), 76 is "L" (a download). The host asks only an analyser that does not answer the
// link test: this one answers, and is taken up as a start does. No message is dropped as a jump, no
// sample is left in process, and the host runs on.
// Switched off for long enough that the host sends its ask to the switched-off analyser (its line quiet,
// no answer to the link test), then on, an analyser that sends an unanswered message again only after
// 2 s, longer than the host's quiet line: the new run's first message shows a gap to the stopped run's
// number, asked for while that message comes again; the asks reach their give-up with one take-up,
// said once, and the new run is served from its first message.
struct QuickSwitchOff {
  const char* name;
  int offAfter;  // the last message answered before it is switched off; the next number is asked for
  bool offUntilAsked = false;  // on again only once the host sent something to the switched-off analyser
  int ackTimeoutMs = 300;      // the analyser's wait for an answer before it sends a message again
};

class QuickSwitchOffRoadTest : public RestartRoadTest, public ::testing::WithParamInterface<QuickSwitchOff> {};

TEST_P(QuickSwitchOffRoadTest, TheAskWhoseByteIsAMonitorCommandWaitsForTheLinkTestAndTheAnalyserIsTakenUp) {
  const QuickSwitchOff& c = GetParam();
  const DemoRun run(1);
  prepareFolder();
  host::DemoWorklist::add(m_data.mainDatabasePath(), run);
  AnalyserSimulator& simulator = analyser(run.statusMessages(), 1, c.ackTimeoutMs);
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  simulator.holdAfter(c.offAfter);
  QProcess* host = startHost({});
  QString log;
  ASSERT_TRUE(roadtest::waitReading(host, log, [&] { return simulator.state().statusAcknowledged.contains(c.offAfter); }))
      << log.toStdString();
  ASSERT_GT(atTheStop().inProcess, 0) << log.toStdString();
  const int downloadsBefore = simulator.state().downloadRequests;

  simulator.switchOff();
  if (c.offUntilAsked) {
    ASSERT_TRUE(roadtest::waitReading(host, log, [&] { return simulator.state().bytesWhileOff > 0; })) << log.toStdString();
  }
  simulator.switchOn(1);
  simulator.holdAfter(std::nullopt);
  for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
  const int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  const QString takenUp = QStringLiteral("The analyser is taken up again as at a start (");
  const bool served = roadtest::waitReading(host, log, [&] {
    if (log.count(takenUp) > 1) return true;  // taken up again and again: no need to wait for the end
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= run.statusMessages().size() &&
           scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")) == 0;
  });
  const bool running = host->state() == QProcess::Running;
  log = stop(*host, log);
  SCOPED_TRACE(log.toStdString());
  ASSERT_TRUE(served) << roadtest::described(simulator.state()).toStdString();
  ASSERT_EQ(log.count(takenUp), 1);
  EXPECT_TRUE(running);

  EXPECT_TRUE(log.contains(QStringLiteral("The analyser is taken up again as at a start (it answers the link test but has "
                                          "sent no status message for")));
  // The stopped run's numbers the new run never held were asked for a few times and given up, said once.
  if (c.offUntilAsked) {
    EXPECT_EQ(log.count(QStringLiteral("Seq # = 71 to 0 given up, Seq # = 1 taken")), 1);
  }
  EXPECT_EQ(simulator.state().downloadRequests, downloadsBefore);
  EXPECT_EQ(events(0x80047769u), 0);  // no message dropped as a jump
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")), 0);
  // What was measured before the switch-off stays; the samples not measured waited again and were
  // measured under their names.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE TRIM(COALESCE(Sam_AccessionNum, '')) <> '' AND "
                                  "Sam_Status <> 20")),
            0);
}

INSTANTIATE_TEST_SUITE_P(MonitorCommandBytes, QuickSwitchOffRoadTest,
                         ::testing::Values(QuickSwitchOff{"nextIsG71", 70}, QuickSwitchOff{"nextIsL76", 75},
                                           QuickSwitchOff{"nextIsG71OffUntilAskedSlowResends", 70, true, 2000}),
                         [](const ::testing::TestParamInfo<QuickSwitchOff>& info) { return std::string(info.param.name); });

// The analyser switched off behind the open line and left off: the host stops once it was silent as long
// as it may be, and says that the analyser does not answer, not only that it sent nothing.
TEST_F(RestartRoadTest, AnAnalyserLeftSwitchedOffStopsTheHostSayingItDoesNotAnswer) {
  AnalyserSimulator& simulator = analyser(QList<analysersim::StatusContent>{AnalyserSimulator::demoContent(0)}, 1);
  m_silenceSeconds = QStringLiteral("12");
  QProcess* host = startHost({});
  ASSERT_TRUE(analyserReaches(simulator, [](const SimulatorState& s) { return !s.statusAcknowledged.isEmpty(); }));
  simulator.switchOff();
  QString log;
  ASSERT_TRUE(roadtest::waitForEnd(host, log)) << log.toStdString();
  SCOPED_TRACE(log.toStdString());
  EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host->exitCode(), 6);
  EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(
      "Stopping: the analyser sent nothing for 12 s and has not answered the link test for \\d+ s: it is switched off, "
      "or its line is cut. Start the host again once it is on"))));
  EXPECT_FALSE(log.contains(QStringLiteral("The analyser sent nothing for 12 s: stopping")));
  EXPECT_GT(simulator.state().bytesWhileOff, 0);
}

// The analyser's line hangs up mid-run, and when the same line is back, another analyser is behind it with
// a run of its own, numbered from 1. The host takes the analyser behind the line up as a start does: it
// asks for the messages after the last one it took, which this analyser cannot send, and that proves a new
// run: the interrupted run's samples, none measured, wait again for their cups on the worklist (each in
// the event log, and said), none of the new run's readings (other cups) is booked on them, no message is
// dropped as a jump, and the new run is served.
TEST_F(RestartRoadTest, AnotherAnalyserBehindTheLineAfterAHangUpClosesTheInterruptedRunAndIsServedAsANewOne) {
  const DemoRun run(1), other(2);
  prepareFolder();
  host::DemoWorklist::add(m_data.mainDatabasePath(), run);
  AnalyserSimulator& simulator = analyser(run, 1);
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  constexpr int kHungUpAfter = 30;
  simulator.holdAfter(kHungUpAfter);
  QProcess* host = startHost({});
  QString log;
  ASSERT_TRUE(roadtest::waitReading(host, log, [&] { return simulator.state().statusAcknowledged.contains(kHungUpAfter); }))
      << log.toStdString();
  simulator.unplugLine();
  ASSERT_TRUE(waitForOutput(*host, log, QStringLiteral("went away"))) << log.toStdString();
  const AtTheStop stopped = atTheStop();
  ASSERT_GT(stopped.inProcess, 0) << log.toStdString();
  ASSERT_GT(stopped.unmeasured, 0);
  const int lastSample = scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples"));
  const QString measuredOfTheRun = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID <= %1 AND Res_Status >= 20 "
                                                  "AND Res_Status <> 57")
                                       .arg(lastSample);
  const int measuredBefore = scalar(measuredOfTheRun);

  simulator.becomeAnotherRunningAnalyser(1);
  for (const auto& content : other.statusMessages()) simulator.queueStatus(content);
  const int answeredBefore = static_cast<int>(simulator.state().statusAcknowledged.size());
  simulator.plugLineBack();
  const bool served = roadtest::waitReading(host, log, [&] {
    const QList<int> answers = simulator.state().statusAcknowledged.mid(answeredBefore);
    return QSet<int>(answers.begin(), answers.end()).size() >= other.statusMessages().size() &&
           events(0x80047C0Cu) >= stopped.inProcess;
  });
  log = stop(*host, log);
  SCOPED_TRACE(log.toStdString());
  ASSERT_TRUE(served) << roadtest::described(simulator.state()).toStdString();

  EXPECT_TRUE(log.contains(QStringLiteral("The analyser is taken up again as at a start (its line was away)")));
  EXPECT_TRUE(log.contains(QStringLiteral("the analyser began a new run before these samples of the interrupted run were "
                                          "measured whole: %1 wait again for their cups on the worklist")
                               .arg(stopped.inProcess)));
  // Each said; nothing interrupted; no message dropped as a jump.
  EXPECT_EQ(events(0x80047C0Cu, QStringLiteral("%waits again for its cup%")), stopped.inProcess);
  EXPECT_EQ(events(0x80047769u), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 57")), 0);
  // The interrupted run's samples hold no more measured results than at the hang-up: the other analyser's
  // readings went elsewhere.
  EXPECT_EQ(scalar(measuredOfTheRun), measuredBefore);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_ID <= %1 AND Sam_Status BETWEEN 1 AND 19").arg(lastSample)), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_ID <= %1 AND Sam_Status = 0 AND Sam_SeqNum = 0 AND "
                                  "NOT EXISTS (SELECT 1 FROM Results WHERE Res_SamplesID = Sam_ID)")
                       .arg(lastSample)),
            stopped.inProcess);
}

// The host and the analyser simulator as programs, the analyser's run numbered from 200 so that it passes
// 255 and goes on at 0: switched off through its commands just as its numbers wrap, and on again once the
// host found it quiet. The tray played again is a new run numbered from 1, close behind the old run's last
// number (or the same number), so nothing in its numbers tells it from the old run going on: the take-up
// proves it by its first cup. The host counts the new run's messages from its first, so that the
// demonstration's run (its --cycles) is measured to its end: every sample finished under its name, nothing
// left in process, and the host ends with its run.
TEST(WrapSwitchOffRoad, ATrayPlayedAgainRightAfterTheWrapIsMeasuredToItsEnd) {
  const struct {
    const char* name;
    int offAfterCycle;  // the message numbered 199 + this (mod 256) was the last before the switch-off
  } cases[] = {
      {"switched off after message 255", 56},
      {"switched off after message 0", 57},
      {"switched off after message 1, the number the new run begins with", 58},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), data + QStringLiteral("/VARENLUX1000.ini"));
    // The analyser's commands go in as lines written into a pipe of its own, as the main job gives them.
    const QString commandPipe = dir.filePath(QStringLiteral("commands"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(commandPipe).constData(), 0600), 0);
    const int commands = ::open(QFile::encodeName(commandPipe).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(commands, 0);
    const auto tell = [&](const char* command) {
      const std::string line = std::string(command) + '\n';
      return ::write(commands, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    QProcess analyser;
    analyser.setProcessEnvironment(environment);
    analyser.setStandardInputFile(commandPipe);
    analyser.start(QStringLiteral(VL_ANALYSER_SIM_PROGRAM),
                   {QStringLiteral("--cycle-ms"), QStringLiteral("100"), QStringLiteral("--first-number"), QStringLiteral("200"),
                    QStringLiteral("--demo-run"), QStringLiteral("1")});
    QString device;
    ASSERT_TRUE(roadtest::waitReading(&analyser, device, [&] { return device.contains(QLatin1Char('\n')); }));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(VL_HOST_PROGRAM),
               {QStringLiteral("--data"), data, QStringLiteral("--device"), device.section(QLatin1Char('\n'), 0, 0),
                QStringLiteral("--demo-run"), QStringLiteral("1"), QStringLiteral("--cycle-ms"), QStringLiteral("100"),
                QStringLiteral("--silence-seconds"), roadtest::kNeverSilentSeconds});
    QString log;
    const bool reached = roadtest::waitReading(&host, log, [&] { return log.contains(QStringLiteral("cycle %1 of 81").arg(c.offAfterCycle)); });
    EXPECT_TRUE(reached) << log.toStdString();
    if (reached) {
      EXPECT_TRUE(tell("off"));
      const qsizetype from = log.size();
      EXPECT_TRUE(roadtest::waitReading(
          &host, log, [&] { return log.indexOf(QStringLiteral("The analyser sent no status message for"), from) >= 0; }))
          << log.toStdString();
      EXPECT_TRUE(tell("on"));
      EXPECT_TRUE(roadtest::waitForEnd(&host, log));
      SCOPED_TRACE(log.toStdString());
      EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(host.exitCode(), 0);
      EXPECT_TRUE(log.contains(QStringLiteral("the analyser began a new run before these samples of the interrupted run")));
      const auto db = platform::db::Connection::open(data + QStringLiteral("/VARENLUX1000.db"));
      const auto count = [&](const char* sql) { return db->scalar(QString::fromLatin1(sql)).toInt(); };
      EXPECT_EQ(count("SELECT COUNT(*) FROM Samples WHERE Sam_Status = 20"), 8);
      EXPECT_EQ(count("SELECT COUNT(*) FROM Samples WHERE COALESCE(TRIM(Sam_AccessionNum), '') = ''"), 0);
      EXPECT_EQ(count("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39"), 15);
      EXPECT_EQ(count("SELECT COUNT(*) FROM Results"), 15);
    }
    if (host.state() != QProcess::NotRunning) {
      host.kill();
      host.waitForFinished();
    }
    tell("quit");
    if (!analyser.waitForFinished(10000)) {
      analyser.kill();
      analyser.waitForFinished();
    }
    ::close(commands);
  }
}

}  // namespace
