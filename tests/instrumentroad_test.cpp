// The whole instrument road: the simulated analyser plays the demonstration run on a pseudo-terminal,
// the host runs proxy and home screen layer on it, and line faults are shown along the way. Every
// sample's results must be stored once, with dose and status, the controls judged, the adjustment
// computed and the finished samples printed.
#include "host/datafolder.h"
#include "host/demoworklist.h"
#include "host/instrumentsession.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "instrument/datatype.h"
#include "instrument/iperror.h"
#include "instrument/recordbuilder.h"
#include "platform/core/testing/namedstore.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/db/tests/fulldiskvfs.h"
#include "platform/serial/pseudoterminal.h"
#include "reports/reportmanagerfactory.h"
#include "tests/hostinprocess.h"
#include "tests/roadwait.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <map>
#include <thread>
#include <vector>

namespace {

using roadtest::RequestedReports;
using analysersim::AnalyserSimulator;
using analysersim::DemoRun;
using analysersim::Fault;

constexpr double kToday = 45950.25;  // a day on which every demo kit is valid

class InstrumentRoadTest : public ::testing::Test {
 protected:
  InstrumentRoadTest() {
    platform::testing::nameEmptyStore(m_dir.filePath(QStringLiteral("settings.ini")));
    platform::Clock::setFixed(kToday);
    data.prepare();
    docuforge::ReportManagerFactory::Install([] { return std::make_shared<RequestedReports>(); });
    // Each status message counts as a whole cycle, however fast the shortened run goes.
    frontdesk::HomeMain::setCycleClock([this] { return m_cycleClock += 30.0 / 86400.0; });
  }
  ~InstrumentRoadTest() override {
    frontdesk::HomeMain::setCycleClock({});
    docuforge::ReportManagerFactory::Install({});
    platform::Clock::reset();
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  // The analyser sends an unanswered message again every 300 ms, and keeps it until a host answers it.
  static analysersim::SimulatorOptions simulatorOptions(int cycleMs = 40) { return roadtest::quickAnalyser(cycleMs); }

  // Plays the run; `faults` are shown on the status messages with those numbers (1 is the first).
  // The analyser's cycle sets the pace: a run without faults may go faster.
  host::SessionCounts play(const DemoRun& run, const std::map<int, Fault>& faults, QStringList& log, int cycleMs = 40) {
    AnalyserSimulator simulator(simulatorOptions(cycleMs));
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
    host::DemoWorklist::add(data.mainDatabasePath(), run);
    auto pending = faults;
    const int outcome = host(simulator, run, log, [&](const analysersim::SimulatorState& state) {
      if (!pending.empty() && state.statusWrites + 1 >= pending.begin()->first) {
        simulator.injectFault(pending.begin()->second);
        pending.erase(pending.begin());
      }
    });
    EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
    EXPECT_TRUE(allAnswered(simulator.state(), run)) << roadtest::described(simulator.state()).toStdString();
    return m_counts;
  }

  // Runs one host on the simulator until every message of the run is answered or the host stops;
  // `watch` sees the analyser's state between the host's slices. Answers the host's outcome.
  int host(AnalyserSimulator& simulator, const DemoRun& run, QStringList& log,
           const std::function<void(const analysersim::SimulatorState&)>& watch = {},
           std::function<void(platform::IEventChannel&)> channelReady = {}) {
    host::SessionOptions session = roadtest::sessionOn(m_linePath.isEmpty() ? simulator.devicePath() : m_linePath, data);
    session.newDataChannelReady = std::move(channelReady);
    // The run ends once the host has handled every message still to be answered and the analyser has
    // every one answered, never on a pause of the analyser's. (The analyser may count a message as
    // answered before the host has read it: an answer to a copy sent again while the host was held up
    // is taken for the next message's.)
    session.silenceSeconds = m_silenceSeconds;
    session.betweenMessages = m_betweenTurns;
    const int toHandle = run.statusMessages().size() - answeredOrTaken(simulator.state());
    host::InstrumentSession host(session, [&](const QString& line) { log << line; });
    // Given up only when neither the analyser's answered messages nor the host's handled ones move.
    const auto progress = [&](const analysersim::SimulatorState& state) {
      return std::vector<qint64>{roadtest::answeredCount(state), host.counts().statusMessages};
    };
    roadtest::StallWatch stall(progress(simulator.state()));
    const int outcome = host.run([&] {
      const analysersim::SimulatorState state = simulator.state();
      if (watch) watch(state);
      return (answeredOrTaken(state) >= run.statusMessages().size() && host.counts().statusMessages >= toHandle) ||
             stall.stalled(progress(state));
    });
    m_counts = host.counts();
    return outcome;
  }

  static bool allAnswered(const analysersim::SimulatorState& state, const DemoRun& run) {
    return roadtest::answeredCount(state) >= run.statusMessages().size();
  }
  // The run's messages the analyser has answered, or that an earlier host took before its line went away
  // (m_takenBeforeTheLineWent: the run's first ones, whose answer may have been lost with the line; the
  // analyser gave such a message up, and no host asks for it again).
  int answeredOrTaken(const analysersim::SimulatorState& state) const {
    QSet<int> numbers(state.statusAcknowledged.begin(), state.statusAcknowledged.end());
    for (int number = 1; number <= m_takenBeforeTheLineWent; ++number) numbers.insert(number);
    return static_cast<int>(numbers.size());
  }

  // Result rows of the run: how many, how many finished, and whether any tube has two.
  void expectEachResultOnce(const DemoRun& run) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), run.testCount());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM Results GROUP BY Res_SamplesID, Res_KitsID, "
                                    "Res_ReplicateNum HAVING COUNT(*) > 1)"))
                  .toInt(),
              0);
  }
  int finishedResults() { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")).toInt(); }

  QVariant scalar(const QString& sql, const QVariantList& parameters = {}) {
    return database().scalar(sql, parameters);
  }
  platform::db::Connection& database() {
    if (!m_db) m_db = platform::db::Connection::open(data.mainDatabasePath());
    return *m_db;
  }

  QTemporaryDir m_dir;
  host::DataFolder data{m_dir.filePath(QStringLiteral("data"))};
  // The path the host opens as the analyser's line (empty: the simulator's own), and how long it lets the
  // analyser be silent (or its line be away).
  QString m_linePath;
  int m_silenceSeconds = roadtest::kNeverSilentSeconds.toInt();
  // Runs between two turns of the host at the line.
  std::function<void()> m_betweenTurns;
  // How many of the run's messages a host took before its line went away (see answeredOrTaken).
  int m_takenBeforeTheLineWent = 0;
  double m_cycleClock = kToday;
  std::shared_ptr<platform::db::Connection> m_db;
  host::SessionCounts m_counts;
};

TEST_F(InstrumentRoadTest, TheDemoRunReachesStoredJudgedAndPrintedResultsThroughLineFaults) {
  const DemoRun run(1);
  // Faults while the results are read (from message 60 on) and while tubes are loaded.
  const std::map<int, Fault> faults{{9, Fault::Split},         {12, Fault::Noise},      {61, Fault::Repeat},
                                    {63, Fault::Lose},         {65, Fault::BadChecksum}, {67, Fault::Joined},
                                    {70, Fault::SequenceGap}, {73, Fault::Noise}};
  QStringList log;
  const host::SessionCounts counts = play(run, faults, log);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());

  // Every tube has exactly one result row, finished with a dose.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20 OR Res_Status >= 40")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Type <> 3 AND Res_CalcAnswer = -999")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(), run.samples().size());
  // The controls are judged, the adjustment accepted, the ratios paired.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QCEvaluation")).toInt(), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT AdjHist_CalibrationStatus FROM AdjustmentHistories WHERE AdjHist_KitsID = 5 "
                                  "ORDER BY AdjHist_ID DESC LIMIT 1"))
                .toInt(),
            10);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults")).toInt(), 3);
  // Screen events: every result and sample once; each sample's report prints (the adjustor's, two controls' and
  // five patients').
  EXPECT_EQ(counts.resultsCreated, run.testCount());
  EXPECT_EQ(counts.resultsFinished, run.testCount());
  EXPECT_EQ(counts.samplesFinished, run.samples().size());
  EXPECT_EQ(counts.adjustmentsFinished, 1);
  EXPECT_EQ(counts.reportsPrinted, run.samples().size());
  // Every status message is stored raw (a refused one as it came, before it was sent again).
  EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM RawData")).toInt(), run.statusMessages().size());
  // The faults did reach the proxy: a message that failed its check and a gap were asked again.
  EXPECT_FALSE(log.filter(QStringLiteral("warning 0x80047761")).isEmpty());
  EXPECT_FALSE(log.filter(QStringLiteral("warning 0x80047768")).isEmpty());
  // The result list shows each result with its own test's units.
  const QStringList tpsa = log.filter(QStringLiteral("result finished: TPSA "));
  EXPECT_EQ(tpsa.size(), 3);
  for (const QString& line : tpsa) EXPECT_TRUE(line.contains(QStringLiteral("ug/L for sample PAT-"))) << line.toStdString();
  // The analyser's plan never leaves a cup at the transfer point nor interrupts the adjustor's replicates.
  EXPECT_TRUE(log.filter(QStringLiteral(" 0x80047C02 ")).isEmpty());
  EXPECT_TRUE(log.filter(QStringLiteral(" 0x80047BFF ")).isEmpty());
  // The error events went into the event log.
  const auto errors = platform::db::Connection::open(data.errorsDatabasePath());
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors")).toInt(), counts.events.total());
}

TEST_F(InstrumentRoadTest, ASecondRunAddsItsOwnSamplesAndKeepsTheFirst) {
  QStringList log;
  const DemoRun first(1), second(2);
  const host::SessionCounts firstCounts = play(first, {}, log, 30);
  const int afterFirst = scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt();
  const host::SessionCounts secondCounts = play(second, {}, log, 30);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  // Runs without a fault log notices (cups loaded, the adjustment accepted), never errors, and warnings
  // only where the second host asked the analyser (switched off and on since) for the messages after the
  // first run's last one: three requests, then the numbers it no longer holds given up.
  for (const host::SessionCounts& counts : {firstCounts, secondCounts}) {
    EXPECT_GT(counts.events.notices, 0);
    EXPECT_EQ(counts.events.errors, 0);
  }
  EXPECT_EQ(firstCounts.events.warnings, 0);
  EXPECT_EQ(secondCounts.events.warnings, 4);
  EXPECT_EQ(log.filter(QStringLiteral("warning 0x80047768")).size(), 3);
  EXPECT_EQ(log.filter(QStringLiteral("warning 0x80047773")).size(), 1);
  EXPECT_FALSE(log.filter(QStringLiteral("notice 0x80047C06 HomeMain|RetrieveTubeData: Sample cup loaded")).isEmpty());
  EXPECT_FALSE(log.filter(QStringLiteral("notice 0x800477B3 Main|AdjustKit: Kit adjustment accepted")).isEmpty());
  EXPECT_EQ(afterFirst, first.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), first.testCount() + second.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT Res_SamplesID) FROM Results")).toInt(),
            first.samples().size() + second.samples().size());
}

// A host held up for longer than the analyser's silence allowed (its own work, a slow disk, its process not
// run on a busy machine), the analyser sending all along: the time the host did not read the line is no
// silence of the analyser's, and the run completes.
TEST_F(InstrumentRoadTest, AHostHeldUpLongerThanTheSilenceAllowedIsNotStoppedForTheAnalysersSilence) {
  const DemoRun run(1);
  AnalyserSimulator simulator(simulatorOptions());
  for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
  host::DemoWorklist::add(data.mainDatabasePath(), run);
  m_silenceSeconds = 3;
  bool heldUp = false;
  m_betweenTurns = [&] {
    if (heldUp || roadtest::answeredCount(simulator.state()) < 12) return;
    heldUp = true;
    std::this_thread::sleep_for(std::chrono::seconds(m_silenceSeconds + 1));
  };
  QStringList log;
  const int outcome = host(simulator, run, log);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  ASSERT_TRUE(heldUp);
  EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
  EXPECT_TRUE(allAnswered(simulator.state(), run)) << roadtest::described(simulator.state()).toStdString();
  EXPECT_TRUE(log.filter(QStringLiteral("sent nothing for")).isEmpty());
  expectEachResultOnce(run);
  EXPECT_EQ(finishedResults(), run.testCount());
}

// The analyser's line reached through a path (a link here, as a lab names a USB adapter's device), its
// cable pulled mid-run while tubes are loaded: the host's line reads the end of the line, and while no
// host answers, the analyser gives up the messages it sends.
class LineAwayRoadTest : public InstrumentRoadTest {
 protected:
  LineAwayRoadTest() {
    m_linePath = m_dir.filePath(QStringLiteral("analyser-line"));
    pointLineAt(simulator.devicePath());
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
    host::DemoWorklist::add(data.mainDatabasePath(), run);
  }
  void pointLineAt(const QString& target) {
    QFile::remove(m_linePath);
    ASSERT_TRUE(QFile::link(target, m_linePath));
  }
  // Once `answered` messages are answered: the cable pulled, `atPath` put at the line's path (empty:
  // nothing), and the analyser gives up each message it sends until it keeps the one `givenUp` numbers on.
  // Answers whether it did it now.
  bool pullTheCable(const analysersim::SimulatorState& state, int answered, const QString& atPath) {
    if (m_kept >= 0 || static_cast<int>(state.statusAcknowledged.size()) < answered) return false;
    m_kept = (state.newestSequence + kGivenUp + 1) % 256;
    m_givenUpBefore = state.messagesGivenUp;
    simulator.setMaxSendAttempts(1);
    simulator.setPatience(roadtest::kPatientAnalyser, m_kept);
    simulator.holdAfter(m_kept);
    QFile::remove(m_linePath);
    const bool linked = atPath.isEmpty() || QFile::link(atPath, m_linePath);
    EXPECT_TRUE(linked) << atPath.toStdString();
    simulator.unplugLine();
    return true;
  }
  // The analyser has given up what it sent while the cable was out, and keeps the last one.
  bool analyserGaveUp(const analysersim::SimulatorState& state) const {
    return m_kept >= 0 && state.newestSequence == m_kept && state.messagesGivenUp >= m_givenUpBefore + kGivenUp;
  }
  // Waits until the analyser has given up what it sent while the cable was out.
  bool analyserReachesGivenUp() const {
    return roadtest::analyserReaches(simulator, [&](const analysersim::SimulatorState& state) { return analyserGaveUp(state); },
                                     [](const analysersim::SimulatorState& state) {
                                       return std::vector<qint64>{state.statusWrites, state.messagesGivenUp};
                                     });
  }
  void plugTheCableBack() {
    simulator.holdAfter(std::nullopt);
    pointLineAt(simulator.devicePath());
    simulator.plugLineBack();
  }

  static constexpr int kGivenUp = 3;
  static constexpr int kPulledAfter = 12;  // messages answered: the run's first cups loaded
  const DemoRun run{1};
  AnalyserSimulator simulator{simulatorOptions()};
  int m_kept = -1;
  int m_givenUpBefore = 0;
};

// The same device back at its path: the host opens it again, asks for the messages the analyser gave
// up meanwhile, and the run completes with every result stored once.
TEST_F(LineAwayRoadTest, TheSameDeviceBackAtItsPathIsOpenedAgainAndTheRunCompletesWithNothingLost) {
  QStringList log;
  bool pulled = false, back = false;
  const int outcome = host(simulator, run, log, [&](const analysersim::SimulatorState& state) {
    if (!pulled) {
      pulled = pullTheCable(state, kPulledAfter, QString());
    } else if (!back && analyserGaveUp(state) && !log.filter(QStringLiteral("is not opened again")).isEmpty()) {
      plugTheCableBack();
      back = true;
    }
  });
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  ASSERT_TRUE(back);
  EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
  EXPECT_TRUE(allAnswered(simulator.state(), run)) << roadtest::described(simulator.state()).toStdString();
  EXPECT_FALSE(log.filter(QStringLiteral("The analyser's line %1 went away").arg(m_linePath)).isEmpty());
  EXPECT_FALSE(log.filter(QStringLiteral("The analyser's line %1 is back, the same device").arg(m_linePath)).isEmpty());
  // What the analyser gave up while the cable was out was asked for.
  for (int missed = 1; missed <= kGivenUp; ++missed) {
    EXPECT_TRUE(simulator.state().retransmitRequests.contains((m_kept + 256 - missed) % 256)) << missed;
  }
  expectEachResultOnce(run);
  EXPECT_EQ(finishedResults(), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")).toInt(), 0);
}

// The line stays away: nothing at its path, or another device there, which is never opened (it reads
// nothing from the host). Once the analyser's silence allowed has passed, the host stops, naming the line,
// why, and that a restart finishes the run; started again once the line is back, it does.
struct StaysAway {
  const char* name;
  bool anotherDevice;
  const char* why;  // in what the host says of the line, after its path
};

class LineStaysAwayRoadTest : public LineAwayRoadTest, public ::testing::WithParamInterface<StaysAway> {};

TEST_P(LineStaysAwayRoadTest, TheHostStopsSayingTheLineWentAwayAndARestartFinishesTheRun) {
  const StaysAway& c = GetParam();
  platform::serial::PseudoTerminal other;
  m_silenceSeconds = 2;
  QStringList log;
  const int outcome = host(simulator, run, log, [&](const analysersim::SimulatorState& state) {
    pullTheCable(state, kPulledAfter, c.anotherDevice ? other.slavePath() : QString());
  });
  const QString said = log.join(QLatin1Char('\n'));
  SCOPED_TRACE(said.toStdString());
  ASSERT_GE(m_kept, 0);
  EXPECT_EQ(outcome, host::InstrumentSession::kLineGone);
  EXPECT_TRUE(said.contains(QStringLiteral("The analyser's line %1 is not opened again: ").arg(m_linePath) +
                            QString::fromLatin1(c.why).arg(m_linePath)));
  const QStringList stop = log.filter(QStringLiteral("Stopping: the analyser's line %1 went away").arg(m_linePath));
  ASSERT_EQ(stop.size(), 1);
  EXPECT_TRUE(stop.front().contains(QString::fromLatin1(c.why).arg(m_linePath))) << stop.front().toStdString();
  EXPECT_TRUE(stop.front().contains(QStringLiteral("start the host again once the line is back, and the restart asks the "
                                                   "analyser for what it missed and finishes the run")))
      << stop.front().toStdString();
  EXPECT_TRUE(other.readAvailable().isEmpty());

  // Started again once the line is back: the run completes, every result once. The message the host took
  // as the cable went may have lost its answer with it: the analyser gave it up, and the host that stored
  // it does not ask for it.
  ASSERT_TRUE(analyserReachesGivenUp());
  plugTheCableBack();
  m_takenBeforeTheLineWent = m_counts.statusMessages;
  QStringList again;
  EXPECT_EQ(host(simulator, run, again), host::InstrumentSession::kFinished);
  SCOPED_TRACE(again.join(QLatin1Char('\n')).toStdString());
  EXPECT_EQ(answeredOrTaken(simulator.state()), run.statusMessages().size()) << roadtest::described(simulator.state()).toStdString();
  expectEachResultOnce(run);
  EXPECT_EQ(finishedResults(), run.testCount());
}

INSTANTIATE_TEST_SUITE_P(Lines, LineStaysAwayRoadTest,
                         ::testing::Values(StaysAway{"nothingAtItsPath", false, "Cannot open %1: No such file or directory"},
                                           StaysAway{"anotherDeviceAtItsPath", true, "%1 is now another device"}),
                         [](const ::testing::TestParamInfo<StaysAway>& info) { return std::string(info.param.name); });

// The demonstration run on a disk that fills up on cue.
class FullDiskRunTest : public InstrumentRoadTest {
 protected:
  // The analyser numbers the run's first message `firstNumber`.
  explicit FullDiskRunTest(int first = 1) : firstNumber(first), simulator(optionsFrom(first)) {
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
    host::DemoWorklist::add(data.mainDatabasePath(), run);
    // Opened again through the disk that can fill.
    m_db.reset();
  }
  static analysersim::SimulatorOptions optionsFrom(int firstNumber) {
    analysersim::SimulatorOptions options = simulatorOptions();
    options.firstSequence = firstNumber;
    return options;
  }
  const DemoRun run{1};
  const int firstNumber;
  platform::db::testing::FullDiskVfs disk;
  AnalyserSimulator simulator;
};

TEST_F(FullDiskRunTest, AFullDiskStopsTheHostWithTheMessageUnansweredAndTheRunGoesOnOnceThereIsRoom) {

  // The disk fills up while the results are read.
  constexpr int kFullFrom = 64;
  QStringList log;
  int answeredWhenFull = 0;
  const int outcome = host(simulator, run, log, [&](const analysersim::SimulatorState& state) {
    if (answeredWhenFull == 0 && state.statusAcknowledged.size() >= kFullFrom) {
      answeredWhenFull = static_cast<int>(state.statusAcknowledged.size());
      disk.setFull(true);
    }
  });
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  ASSERT_GT(answeredWhenFull, 0);
  EXPECT_EQ(outcome, host::InstrumentSession::kNotStored);
  EXPECT_FALSE(log.filter(QStringLiteral("could not be stored")).isEmpty());
  // Nothing that could not be stored was answered: once every answer the host gave has reached the
  // analyser, it still holds the message the host refused. (The host may have taken in the next message
  // before the disk filled: the analyser's count of answers runs behind the host.)
  static const QRegularExpression refusedLine(QStringLiteral("0x8004776A [^\\n]*Seq # = (\\d+)\\]"));
  const QRegularExpressionMatch refused = refusedLine.match(log.join(QLatin1Char('\n')));
  ASSERT_TRUE(refused.hasMatch());
  const int refusedNumber = refused.captured(1).toInt();
  EXPECT_TRUE(roadtest::analyserReaches(
      simulator, [&](const analysersim::SimulatorState& s) { return s.statusAcknowledged.contains((refusedNumber + 255) % 256); },
      [](const analysersim::SimulatorState& s) { return std::vector<qint64>{s.statusAcknowledged.size()}; }));
  const analysersim::SimulatorState stopped = simulator.state();
  EXPECT_FALSE(allAnswered(stopped, run));
  EXPECT_FALSE(stopped.statusAcknowledged.contains(refusedNumber)) << roadtest::described(stopped).toStdString();
  EXPECT_GE(stopped.statusAcknowledged.size(), answeredWhenFull);
  EXPECT_EQ(stopped.unanswered, 1);

  disk.setFull(false);
  QStringList again;
  EXPECT_EQ(host(simulator, run, again), host::InstrumentSession::kFinished);
  SCOPED_TRACE(again.join(QLatin1Char('\n')).toStdString());
  EXPECT_TRUE(allAnswered(simulator.state(), run));
  expectEachResultOnce(run);
  EXPECT_EQ(finishedResults(), run.testCount());
}

// A store of the analyser's message that the disk or the system refuses mid-run, each cause in turn: the
// host stops with the message unanswered, and its stop line names the cause the engine or the system gave
// and the setting or limit to look at, never a guess between causes.
struct StoreRefused {
  const char* name;
  int resultCode;
  int systemError;
  const char* named;  // in the stop line
};

class StoreRefusedRunTest : public FullDiskRunTest, public ::testing::WithParamInterface<StoreRefused> {};

TEST_P(StoreRefusedRunTest, TheStopLineNamesTheCauseTheEngineOrTheSystemGave) {
  constexpr int kRefusedFrom = 20;
  QStringList log;
  bool refusing = false;
  const int outcome = host(simulator, run, log, [&](const analysersim::SimulatorState& state) {
    if (!refusing && state.statusAcknowledged.size() >= kRefusedFrom) {
      refusing = true;
      disk.failWith(GetParam().resultCode, GetParam().systemError);
    }
  });
  disk.failNothing();
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  ASSERT_TRUE(refusing);
  EXPECT_EQ(outcome, host::InstrumentSession::kNotStored);
  const QStringList stop = log.filter(QStringLiteral("Stopping: what the analyser sent could not be stored in "));
  ASSERT_EQ(stop.size(), 1);
  EXPECT_TRUE(stop.front().contains(QString::fromLatin1(GetParam().named))) << stop.front().toStdString();
  EXPECT_FALSE(stop.front().contains(QStringLiteral("or did another program"))) << stop.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StoreRefusedRunTest,
    ::testing::Values(StoreRefused{"DiskIoError", SQLITE_IOERR_WRITE, EIO, "the disk answered with an I/O error to a write: look at the disk"},
                      StoreRefused{"DiskFull", SQLITE_FULL, ENOSPC, "the disk is full: free room on the file system of "},
                      StoreRefused{"NoMemory", SQLITE_NOMEM, ENOMEM, "out of memory: the system gave no more memory"},
                      StoreRefused{"TooManyOpenFiles", SQLITE_CANTOPEN, EMFILE, "too many open files: this program reached its limit of open files"}),
    [](const ::testing::TestParamInfo<StoreRefused>& info) { return std::string(info.param.name); });

// Fills the disk once the status message with this number has stored its tube load, before its reading
// is stored: the host stops between the two, as a kill there would stop it.
class DiskFullBeforeTheReading : public platform::ISubscriber {
 public:
  DiskFullBeforeTheReading(platform::db::testing::FullDiskVfs& disk, int number) : m_disk(disk), m_number(number) {}
  bool OnPublisherEvent(int32_t event, QVariant& data) override {
    if (event == instrument::RawMessage)
      m_current = instrument::RecordBuilder::byteAt(data.toString(), instrument::RecordBuilder::kSequencePosition);
    // The temperatures come between the message's tube load and its reading.
    if (event == instrument::TempInfo && m_current == m_number && !filled) {
      m_disk.setFull(true);
      filled = true;
    }
    return true;
  }
  bool filled = false;

 private:
  platform::db::testing::FullDiskVfs& m_disk;
  const int m_number;
  int m_current = -1;
};

// A host stopped after a message's tube load was stored and before its reading was, and away longer
// than the analyser keeps that message: the tube positions stand after the message, its reading is
// not stored. The host started again asks for that message itself, not only for the ones after it,
// and stores its reading on its own tube: every result holds the count measured for it, none is left
// in process and none holds another tube's count.
// The run numbered from 1, and numbered so that the message whose reading is left is number 0 (the one
// before it, which the host resumes after, is 255).
class UnstoredReadingTest : public FullDiskRunTest, public ::testing::WithParamInterface<bool> {
 protected:
  UnstoredReadingTest() : FullDiskRunTest(GetParam() ? (256 - readingOf(DemoRun(1)) % 256) % 256 : 1) {}
  static int readingOf(const DemoRun& run) {
    int reading = 0;
    while (run.statusMessages().at(reading).sampleNumber == 0) ++reading;
    return reading;
  }
};
INSTANTIATE_TEST_SUITE_P(Numbering, UnstoredReadingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ReadingNumberedZero" : "FromOne"; });

TEST_P(UnstoredReadingTest, AReadingAStopLeftUnstoredIsAskedForAgainAndStoredOnItsOwnTube) {
  const int reading = readingOf(run);
  const int readingNumber = (reading + firstNumber) % 256;
  if (GetParam()) {
    ASSERT_EQ(readingNumber, 0);
  }
  DiskFullBeforeTheReading fill(disk, readingNumber);

  QStringList log;
  const int outcome = host(simulator, run, log, {}, [&](platform::IEventChannel& channel) {
    channel.Subscribe(&fill, instrument::RawMessage);
    channel.Subscribe(&fill, instrument::TempInfo);
  });
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  ASSERT_TRUE(fill.filled);
  EXPECT_EQ(outcome, host::InstrumentSession::kNotStored);
  disk.setFull(false);

  // No host answers: the analyser gives that message and the next ones up.
  simulator.setMaxSendAttempts(5);
  ASSERT_TRUE(roadtest::analyserReaches(
      simulator, [](const analysersim::SimulatorState& s) { return s.messagesGivenUp >= 3; },
      [](const analysersim::SimulatorState& s) { return std::vector<qint64>{s.messagesGivenUp, s.statusWrites}; }));
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);

  QStringList again;
  EXPECT_EQ(host(simulator, run, again), host::InstrumentSession::kFinished);
  SCOPED_TRACE(again.join(QLatin1Char('\n')).toStdString());
  EXPECT_FALSE(again.filter(QStringLiteral("whose result it did not store: that message and the messages after it are asked for"))
                   .isEmpty());
  EXPECT_TRUE(simulator.state().retransmitRequests.contains(readingNumber));
  expectEachResultOnce(run);
  EXPECT_EQ(finishedResults(), run.testCount());
  // Result rows are made as the tubes are loaded, in the run's order.
  QStringList measured, expected;
  auto counts = database().prepareCached(QStringLiteral("SELECT Res_CorrectedCPS FROM Results ORDER BY Res_ID"));
  while (counts->step()) measured << counts->value(0).toString();
  for (const DemoRun::Sample& sample : run.samples())
    for (const DemoRun::Test& test : sample.tests) expected << QString::number(test.count);
  EXPECT_EQ(measured.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
}

// The host as a program, killed and started again on the same line while the analyser goes on.
class HostRestartTest : public InstrumentRoadTest {
 protected:
  // A host that does not end on the analyser's silence: the test ends it once it has what it needs.
  QProcess* startHost(QStringList extra, int cycleMs = kCycleMs) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Each case's data folder keeps its own settings store: the fixture's names the fixture's folder,
    // and a host refuses a store that names another folder's databases.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), data.settingsPath());
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(VL_HOST_PROGRAM),
                   QStringList{QStringLiteral("--data"), QFileInfo(data.mainDatabasePath()).absolutePath(), QStringLiteral("--device"), m_device,
                               QStringLiteral("--cycle-ms"), QString::number(cycleMs), QStringLiteral("--silence-seconds"),
                               roadtest::kNeverSilentSeconds} +
                       extra);
    m_hosts.push_back(std::move(process));
    return m_hosts.back().get();
  }
  ~HostRestartTest() override {
    for (auto& process : m_hosts) {
      if (process->state() != QProcess::NotRunning) process->kill();
      process->waitForFinished(10000);
    }
  }
  // A data folder in `folder`, an analyser for `run` and a host with run 1's worklist on it.
  std::unique_ptr<AnalyserSimulator> analyserAndHost(const QTemporaryDir& folder, const DemoRun& run, QProcess*& host) {
    // The host makes the data folder itself, its demo catalogue dated for its own today.
    data = host::DataFolder(folder.filePath(QStringLiteral("data")));
    m_db.reset();
    auto options = simulatorOptions();
    options.cycleMs = kCycleMs;
    auto simulator = std::make_unique<AnalyserSimulator>(options);
    for (const auto& content : run.statusMessages()) simulator->queueStatus(content);
    m_device = simulator->devicePath();
    host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
    return simulator;
  }
  // Until the analyser had `answered` messages answered by `host`, whose output joins `log`.
  static bool waitAnswered(AnalyserSimulator& simulator, QProcess* host, QString& log, int answered) {
    const bool reached =
        roadtest::waitReading(host, log, [&] { return simulator.state().statusAcknowledged.size() >= answered; },
                              [&] { return std::vector<qint64>{simulator.state().statusAcknowledged.size()}; });
    EXPECT_TRUE(reached) << roadtest::described(simulator.state()).toStdString() << "\n" << log.toStdString();
    return reached;
  }
  // A data folder in `folder`, the analyser playing `run` (demonstration run 1) and a host with run 1's
  // worklist, killed (SIGKILL) once `answered` messages were answered; answers the analyser (none when
  // the host never got there), and the host's log in `log`.
  std::unique_ptr<AnalyserSimulator> killedHost(const QTemporaryDir& folder, const DemoRun& run, int answered,
                                                QString& log) {
    QProcess* host = nullptr;
    auto simulator = analyserAndHost(folder, run, host);
    const bool reached = waitAnswered(*simulator, host, log, answered);
    host->kill();
    roadtest::waitForEnd(host, log);
    if (!reached) return nullptr;
    return simulator;
  }
  // Waits until the analyser has what `done` asks answered by the host started again and the main
  // database holds `finished` finished results, then stops the host (SIGTERM): the host never ends on a
  // pause of the analyser's, however long a busy machine holds either up. Answers the host's log.
  QString stopOnceDone(QProcess* host, const AnalyserSimulator& simulator,
                       const std::function<bool(const analysersim::SimulatorState&)>& done, int finished) {
    QString log;
    EXPECT_TRUE(roadtest::waitReading(host, log, [&] { return done(simulator.state()); },
                                      [&] { return std::vector<qint64>{roadtest::answeredCount(simulator.state())}; }))
        << roadtest::described(simulator.state()).toStdString() << "\n" << log.toStdString();
    // What the analyser counts as answered may run one message ahead of the host: an answer to a copy
    // sent again while the host was held up is taken for the next message's.
    EXPECT_TRUE(roadtest::waitReading(host, log, [&] { return finishedResults() >= finished; },
                                      [&] { return std::vector<qint64>{finishedResults()}; }))
        << finishedResults() << " of " << finished << " results finished";
    // A demonstration run's host may have ended with the run's last message.
    roadtest::signalHost(host, SIGTERM);
    EXPECT_TRUE(roadtest::waitForEnd(host, log));
    EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host->exitCode(), 0) << log.toStdString();
    return log;
  }
  static constexpr int kCycleMs = 60;
  QString m_device;
  std::vector<std::unique_ptr<QProcess>> m_hosts;
};

TEST_F(HostRestartTest, AHostKilledMidRunAndStartedAgainTakesUpTheTubesAndStoresEveryResult) {
  // Killed while tubes are loaded (tubes on the load chain without their result rows yet), while they
  // go round the incubator, and while the results are read.
  for (const int killAfter : {5, 12, 40, 66}) {
    SCOPED_TRACE(killAfter);
    QTemporaryDir folder;
    const DemoRun run(1);
    QString firstLog;
    const std::unique_ptr<AnalyserSimulator> analyser = killedHost(folder, run, killAfter, firstLog);
    ASSERT_TRUE(analyser);
    AnalyserSimulator& simulator = *analyser;

    QProcess* second = startHost({});
    const QString secondLog = stopOnceDone(
        second, simulator, [&](const analysersim::SimulatorState& s) { return allAnswered(s, run); }, run.testCount());
    SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + secondLog).toStdString());
    EXPECT_TRUE(secondLog.contains(QStringLiteral("recovery mode")));
    // The analyser reads its carousel again for the host that joined it: tubes loaded from now on are placed.
    EXPECT_TRUE(secondLog.contains(QStringLiteral("the reagent carousel was read again")));

    // The host started anew took up where the stopped one had left the tubes: every tube once, every
    // result stored and finished, none left in the event log with only what the analyser measured.
    const int stored = finishedResults();
    const auto errors = platform::db::Connection::open(data.errorsDatabasePath());
    const int logged =
        errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE AdditionalString LIKE '%| raw: %'")).toInt();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), run.testCount());
    EXPECT_EQ(stored, run.testCount()) << stored << " stored, " << logged << " logged";
    EXPECT_EQ(logged, 0);
    // The event log says so once (the tubes taken up).
    EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?"),
                             {platform::objectError(0x80047C0Au)})
                  .toInt(),
              1);
    // No number is asked for again and again.
    const QList<int> requests = simulator.state().retransmitRequests;
    for (const int number : QSet<int>(requests.begin(), requests.end())) EXPECT_LE(requests.count(number), 3) << number;
  }
}

// A host held up in the middle of the run (stopped, as a disk that stalls for seconds on a busy machine
// holds it) while the analyser sends its unanswered message again and again, longer than the analyser
// waits between two sends many times over: once it runs again it answers the message and the copies,
// takes the rest of the run, and stores every result once.
TEST_F(HostRestartTest, AHostHeldUpMidRunAnswersWhatTheAnalyserKeptSendingAndStoresEveryResult) {
  QTemporaryDir folder;
  const DemoRun run(1);
  QProcess* host = nullptr;
  const std::unique_ptr<AnalyserSimulator> analyser = analyserAndHost(folder, run, host);
  AnalyserSimulator& simulator = *analyser;
  QString log;
  // Held up while the results are read.
  ASSERT_TRUE(waitAnswered(simulator, host, log, 62));
  ASSERT_TRUE(roadtest::signalHost(host, SIGSTOP));
  const int resentBefore = simulator.state().resendsAfterTimeout;
  // Twenty sends of the message in hand: six seconds of the analyser's pace.
  const bool resent = roadtest::analyserReaches(
      simulator, [&](const analysersim::SimulatorState& s) { return s.resendsAfterTimeout >= resentBefore + 20; },
      [](const analysersim::SimulatorState& s) { return std::vector<qint64>{s.resendsAfterTimeout}; });
  ASSERT_TRUE(roadtest::signalHost(host, SIGCONT));
  ASSERT_TRUE(resent);

  log += stopOnceDone(host, simulator, [&](const analysersim::SimulatorState& s) { return allAnswered(s, run); }, run.testCount());
  SCOPED_TRACE(log.toStdString());
  EXPECT_EQ(simulator.state().messagesGivenUp, 0);
  expectEachResultOnce(run);
  EXPECT_EQ(finishedResults(), run.testCount());
}

// The analyser switched off and on while the host was away: it numbers its messages from 1 again and
// plays a new run, with the sample numbers and cups of the stopped one (run 1 again: the tray played
// again) or with others. The host started anew leaves the stopped run's positions; its samples in
// process, none measured, wait again for their cups: the tray played again measures them under their
// names, another run's cups are its own samples, and no result goes on a row the stopped run made.
TEST_F(HostRestartTest, ANewAnalyserRunAfterAStopNeverMeetsTheStoppedRunsRows) {
  for (const int newRun : {1, 2}) {
    SCOPED_TRACE(newRun);
    QTemporaryDir folder;
    const DemoRun stopped(1), next(newRun);
    // Killed while the stopped run's tubes go round the incubator (their result rows made, none measured).
    QString firstLog;
    const std::unique_ptr<AnalyserSimulator> analyser = killedHost(folder, stopped, 36, firstLog);
    ASSERT_TRUE(analyser);
    AnalyserSimulator& simulator = *analyser;
    const int inProcess = scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")).toInt();
    const int finishedBefore = finishedResults();
    ASSERT_GT(inProcess, 0);

    simulator.powerCycle();
    if (newRun != 1) host::DemoWorklist::add(data.mainDatabasePath(), next);
    for (const auto& content : next.statusMessages()) simulator.queueStatus(content);
    const qsizetype answeredBefore = simulator.state().statusAcknowledged.size();
    const auto newRunAnswered = [&](const analysersim::SimulatorState& s) {
      const QList<int> answered = s.statusAcknowledged.mid(answeredBefore);
      return QSet<int>(answered.begin(), answered.end()).size() >= next.statusMessages().size();
    };
    // The new run is proved by the analyser's answer: asked for the messages after the stopped host's
    // last one, it no longer holds them. No time decides.
    QProcess* second = startHost({});
    const QString secondLog = stopOnceDone(second, simulator, newRunAnswered, finishedBefore + next.testCount());
    SCOPED_TRACE((firstLog + QStringLiteral("\n--- analyser switched off and on, host started again ---\n") + secondLog)
                     .toStdString());

    const auto errors = platform::db::Connection::open(data.errorsDatabasePath());
    const auto events = [&](uint32_t number) {
      return errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?"), {platform::objectError(number)})
          .toInt();
    };
    // The positions are left for the numbering begun again, and the stopped run's samples wait again, each said.
    EXPECT_EQ(events(0x80047C0Au), 0);
    EXPECT_EQ(events(0x80047C0Bu), 1);
    EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ? AND AdditionalString LIKE "
                                            "'%no longer holds the messages after them%'"),
                             {platform::objectError(0x80047C0Bu)})
                  .toInt(),
              1);
    EXPECT_EQ(events(0x80047C0Cu), inProcess);
    // Every result of the new run finished on a row of its own, nothing interrupted, none waits for ever;
    // the stopped run's samples, measured in the tray played again or still waiting for their cups.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 57")).toInt(), 0);
    EXPECT_EQ(finishedResults(), finishedBefore + next.testCount());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = 0")).toInt(), newRun == 1 ? 0 : inProcess);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE TRIM(COALESCE(Sam_AccessionNum, '')) = ''")).toInt(), 0);
    EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE AdditionalString LIKE '%| raw: %'")).toInt(),
              0);
    // No new sample's number was corrected onto the stopped run's.
    EXPECT_EQ(events(0x80047C07u), 0);
    // No report was late: none of the stopped run's was owed (what the stop at the run's end leaves of
    // its last prints is the next start's, as any stop's).
    EXPECT_EQ(events(0x80047C08u) + events(0x80047C0Eu), 0);
  }
}

// A host away longer than the analyser keeps an unanswered message: the analyser gave messages up, but
// still answers a request for them. The host started anew asks for those after the stored number and
// then takes the positions up: no result is lost.
TEST_F(HostRestartTest, AHostAwayLongerThanTheAnalysersPatienceAsksForWhatItGaveUpAndLosesNoResult) {
  QTemporaryDir folder;
  const DemoRun run(1);
  // Killed while the results are read; with no host there the analyser sends an unanswered message
  // five times, 300 ms apart, then gives it up. It keeps the next host's messages again until answered.
  QString firstLog;
  const std::unique_ptr<AnalyserSimulator> analyser = killedHost(folder, run, 64, firstLog);
  ASSERT_TRUE(analyser);
  AnalyserSimulator& simulator = *analyser;
  simulator.setMaxSendAttempts(5);
  ASSERT_TRUE(roadtest::analyserReaches(
      simulator, [](const analysersim::SimulatorState& s) { return s.messagesGivenUp >= 3; },
      [](const analysersim::SimulatorState& s) { return std::vector<qint64>{s.messagesGivenUp, s.statusWrites}; }));
  simulator.setMaxSendAttempts(roadtest::kPatientAnalyser);
  const int givenUp = simulator.state().messagesGivenUp;
  // The last message whose answer reached the analyser before the kill: the killed host may have stored
  // later ones whose answers it never sent, which the analyser gave up too.
  const int lastAnswered = simulator.state().statusAcknowledged.last();

  // The messages given up count as answered only when the host asked for them before it read a copy
  // the analyser had sent while no host was there: the run is over when the analyser has nothing left.
  QProcess* second = startHost({});
  const QString secondLog = stopOnceDone(second, simulator, roadtest::runPlayed, run.testCount());
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again after %1 messages were given up ---\n").arg(givenUp) +
                secondLog)
                   .toStdString());
  EXPECT_TRUE(secondLog.contains(QStringLiteral("the messages after it are asked for")));
  // What was given up was asked for and sent again, but for what the killed host had stored already.
  const QRegularExpressionMatch stored =
      QRegularExpression(QStringLiteral("tube positions follow status message (\\d+)")).match(secondLog);
  ASSERT_TRUE(stored.hasMatch());
  const int storedUnanswered = (stored.captured(1).toInt() - lastAnswered + 256) % 256;
  const QList<int> asked = simulator.state().retransmitRequests;
  EXPECT_GE(QSet<int>(asked.begin(), asked.end()).size() + storedUnanswered, givenUp)
      << "given up " << givenUp << ", stored unanswered " << storedUnanswered;

  const auto errors = platform::db::Connection::open(data.errorsDatabasePath());
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?"), {platform::objectError(0x80047C0Au)})
                .toInt(),
            1);
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE AdditionalString LIKE '%| raw: %'")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), run.testCount());
  EXPECT_EQ(finishedResults(), run.testCount());
}

}  // namespace
