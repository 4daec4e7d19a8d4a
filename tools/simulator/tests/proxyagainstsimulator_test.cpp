// The instrument proxy against the simulated analyser over a pseudo-terminal: link test, program
// download, run mode, status messages turned into records, and every fault the analyser can show.
#include "tools/simulator/analysersimulator.h"

#include "instrument/datatype.h"
#include "instrument/iperror.h"
#include "instrument/ipfactory.h"
#include "instrument/tests/proxywiring.h"
#include "platform/serial/commwrapperfactory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <set>

using namespace analysersim;
using namespace instrument;
using instrument::testing::ProxyWiring;
using instrument::testing::Published;

namespace {
constexpr int kPatienceMs = 10000;
const QString kLot = QStringLiteral("0AA40BA2").repeated(6);

StatusContent numbered(int sampleNumber) {
  StatusContent c;
  c.sampleNumber = sampleNumber;
  c.sampleSequence = 100 + sampleNumber;
  c.assayNumber = 12;
  c.preCount = 1000 + sampleNumber;
  for (int k = 0; k < 12; ++k) c.pmtCounts[k] = sampleNumber * 100 + k;
  c.loadChain[0] = {12, 12, 7};
  c.reagentLocation = sampleNumber % 12;
  c.reagentLevel = 1500 - sampleNumber;
  return c;
}

// A short cycle; an answer is given up for lost only after a generous wait, so that a slow test
// machine does not make the analyser send messages again.
SimulatorOptions quickAnalyser() {
  SimulatorOptions o;
  o.cycleMs = 20;
  o.ackTimeoutMs = 1500;
  return o;
}

class ProxyAgainstSimulator : public ::testing::Test {
 protected:
  void start(const SimulatorOptions& options = quickAnalyser()) {
    sim = std::make_unique<AnalyserSimulator>(options);
    wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(platform::serial::CommWrapper::kModeSerialPort);
    wrapper->setPortMode(1);
    wrapper->PortSettings().setDevicePath(sim->devicePath());
    wrapper->PortSettings().setSettingsText(QStringLiteral("9600,N,8,1"));
    ASSERT_TRUE(wrapper->OpenPort()) << wrapper->lastError().toStdString();
    proxy = std::make_unique<ProxyWiring>(wrapper);
    manager = proxy->manager;
    command = proxy->command;
    // Stands in for the home screen layer, which hands in the lot message inside the publication.
    proxy->records.hook = [this](int32_t id, QVariant&) {
      if (id == ReagentInfo) command->LotMessage(kLot);
      return true;
    };
    IPTimings patient;
    patient.linkAnswerWait = std::chrono::milliseconds(kPatienceMs);
    patient.downloadReadyWait = std::chrono::milliseconds(kPatienceMs);
    patient.downloadLineWait = std::chrono::milliseconds(kPatienceMs);
    IPFactory::setTimings(patient);
  }

  void TearDown() override {
    command.reset();
    manager.reset();
    proxy.reset();
    wrapper.reset();
    sim.reset();
  }

  bool pumpUntil(const std::function<bool()>& done) { return wrapper->processUntil(done, kPatienceMs); }

  void enterRunAndExchangeLots() {
    ASSERT_TRUE(command->SetIPMode(RUN));
    ASSERT_TRUE(pumpUntil([&] { return sim->state().lotAccepted == 1; }));
  }

  QList<int32_t> numbers() const {
    QList<int32_t> out;
    for (const Published& e : proxy->log) {
      if (e.isError) out.append(e.errorNumber());
    }
    return out;
  }
  QList<int> publishedIds() const {
    QList<int> out;
    for (const Published& e : proxy->log) {
      if (!e.isError) out.append(e.id);
    }
    return out;
  }
  // Sample numbers of the results published, in order.
  QList<int> resultSamples() const {
    QList<int> out;
    for (const Published& e : proxy->log) {
      if (!e.isError && e.id == ResultInfo) out.append(e.data.value<typeTestResults>().nSampleNumber);
    }
    return out;
  }
  // Sequence numbers of the status messages that were applied (their records published).
  std::multiset<int> appliedSequences() const {
    std::multiset<int> out;
    int lastRaw = -1;
    for (const Published& e : proxy->log) {
      if (e.isError) continue;
      if (e.id == RawMessage) lastRaw = e.data.toString().mid(2, 2).toInt(nullptr, 16);
      if (e.id == ResultInfo) out.insert(lastRaw);
    }
    return out;
  }

  QString writeProgram(int lines) {
    const QString path = dir.filePath(QStringLiteral("program%1.hex").arg(lines));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 1; i <= lines; ++i) f.write(QStringLiteral(":10%1000102030405060708090A0B0C0D0E0F\r\n").arg(i, 4, 16, QLatin1Char('0')).toLatin1());
    return path;
  }

  QTemporaryDir dir;
  std::unique_ptr<AnalyserSimulator> sim;
  std::shared_ptr<platform::serial::CommWrapper> wrapper;
  std::unique_ptr<ProxyWiring> proxy;
  std::shared_ptr<IIPManager> manager;
  std::shared_ptr<IIPCommand> command;
};
}  // namespace

TEST_F(ProxyAgainstSimulator, LinkTestDownloadRunAndStatusRecordsInOrder) {
  start();
  ASSERT_TRUE(manager->InitIPComm());
  const QString program = writeProgram(8);
  ASSERT_TRUE(command->DownloadFile(program));
  QFile f(program);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QByteArray> expectedLines = f.readAll().split('\n');
  expectedLines.removeLast();
  for (QByteArray& line : expectedLines) line.chop(1);
  EXPECT_EQ(sim->state().downloadedLines, expectedLines);
  QList<int> progress;
  for (const Published& e : proxy->log) {
    if (!e.isError && e.id == DownloadFileProgress) progress.append(e.data.toInt());
  }
  EXPECT_EQ(progress, (QList<int>{12, 25, 38, 50, 62, 75, 88, 100}));
  EXPECT_TRUE(numbers().isEmpty());
  proxy->log.clear();

  enterRunAndExchangeLots();
  EXPECT_EQ(sim->state().lotMessages, QList<QByteArray>{kLot.toLatin1()});
  for (int sample = 1; sample <= 3; ++sample) sim->queueStatus(numbered(sample));
  ASSERT_TRUE(pumpUntil([&] { return sim->state().statusAcknowledged.size() == 3; }));

  EXPECT_EQ(publishedIds(), (QList<int>{ReagentInfo, RawMessage, ReagentVolume, ScreenInfo, TempInfo, ResultInfo,
                                        RawMessage, ReagentVolume, ScreenInfo, TempInfo, ResultInfo, RawMessage,
                                        ReagentVolume, ScreenInfo, TempInfo, ResultInfo}));
  EXPECT_EQ(resultSamples(), (QList<int>{1, 2, 3}));
  EXPECT_EQ(numbers(), (QList<int32_t>{IPError::CarouselLogged, IPError::LotMessageLogged, IPError::LotMessageLogged}));
  const SimulatorState state = sim->state();
  EXPECT_EQ(state.statusAcknowledged, (QList<int>{1, 2, 3}));
  EXPECT_TRUE(state.retransmitRequests.isEmpty());
  EXPECT_EQ(state.statusWrites, 3);

  // The records carry what the analyser reported.
  for (const Published& e : proxy->log) {
    if (e.isError || e.id != ResultInfo) continue;
    const typeTestResults r = e.data.value<typeTestResults>();
    EXPECT_EQ(r.lPreCount, 1000 + r.nSampleNumber);
    EXPECT_EQ(r.nSampleSequence, 100 + r.nSampleNumber);
    EXPECT_EQ(r.lPMTCount[11], r.nSampleNumber * 100 + 11);
  }
}

TEST_F(ProxyAgainstSimulator, LinkTestRetriesAndGivesUp) {
  SimulatorOptions late = quickAnalyser();
  late.linkTestsToIgnore = 1;
  start(late);
  IPTimings quick = IPFactory::timings();
  quick.linkAnswerWait = std::chrono::milliseconds(1000);
  IPFactory::setTimings(quick);
  EXPECT_TRUE(manager->InitIPComm());
  EXPECT_EQ(sim->state().linkTestsSeen, 2);
  EXPECT_TRUE(numbers().isEmpty());
}

TEST_F(ProxyAgainstSimulator, LinkTestWithoutAnswerReportsAfterThreeAttempts) {
  SimulatorOptions mute = quickAnalyser();
  mute.answerLinkTest = false;
  start(mute);
  IPTimings quick = IPFactory::timings();
  quick.linkAnswerWait = std::chrono::milliseconds(30);
  IPFactory::setTimings(quick);
  EXPECT_FALSE(manager->InitIPComm());
  EXPECT_TRUE(sim->waitFor([](const SimulatorState& s) { return s.linkTestsSeen == 3; }, kPatienceMs));
  ASSERT_EQ(numbers(), QList<int32_t>{IPError::LinkTestFailed});
  EXPECT_EQ(proxy->log.back().errorSource(), QStringLiteral("IPManager"));
  EXPECT_EQ(proxy->log.back().errorText(), QString());
}

TEST_F(ProxyAgainstSimulator, DownloadAnswersAndFailures) {
  struct Case {
    const char* name;
    SimulatorOptions options;
    int lines;
    bool quickWaits;
    bool result;
    QList<int32_t> reports;
    QStringList texts;
    int linesReceived;
  };
  auto with = [](auto change) {
    SimulatorOptions o = quickAnalyser();
    change(o);
    return o;
  };
  const QList<Case> cases = {
      {"resent twice", with([](SimulatorOptions& o) { o.resendRequestsForLine[2] = 2; }), 4, false, true,
       {IPError::LineResendRequested, IPError::LineResendRequested}, {"2", "2"}, 4},
      {"refused", with([](SimulatorOptions& o) { o.resendRequestsForLine[2] = 3; }), 4, false, false,
       {IPError::LineResendRequested, IPError::LineResendRequested, IPError::LineResendRequested, IPError::LineRefused},
       {"2", "2", "2", "2"}, 2},
      {"unanswered after a resend", with([](SimulatorOptions& o) {
         o.resendRequestsForLine[2] = 1;
         o.silentLine = 5;
       }),
       8, true, false, {IPError::LineResendRequested, IPError::LineUnanswered}, {"2", "2"}, 5},
      {"complete early", with([](SimulatorOptions& o) { o.completeAfterLine = 3; }), 10, false, true, {}, {}, 3},
      {"not ready", with([](SimulatorOptions& o) { o.answerDownloadRequest = false; }), 4, true, false,
       {IPError::DownloadNotReady}, {""}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    start(c.options);
    if (c.quickWaits) {
      IPTimings quick = IPFactory::timings();
      quick.downloadReadyWait = quick.downloadLineWait = std::chrono::milliseconds(1000);
      IPFactory::setTimings(quick);
    }
    EXPECT_EQ(command->DownloadFile(writeProgram(c.lines)), c.result);
    EXPECT_EQ(numbers(), c.reports);
    QStringList texts;
    for (const Published& e : proxy->log) {
      if (e.isError) texts.append(e.errorText());
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(sim->state().downloadedLines.size(), c.linesReceived);
  }
}

TEST_F(ProxyAgainstSimulator, DownloadThatEndsEarlyPublishesItsProgressAgain) {
  SimulatorOptions early = quickAnalyser();
  early.completeAfterLine = 3;
  start(early);
  ASSERT_TRUE(command->DownloadFile(writeProgram(10)));
  QList<int> progress;
  for (const Published& e : proxy->log) {
    if (!e.isError && e.id == DownloadFileProgress) progress.append(e.data.toInt());
  }
  EXPECT_EQ(progress, (QList<int>{10, 20, 30, 30}));
}

TEST_F(ProxyAgainstSimulator, AMissingProgramFileIsReported) {
  start();
  EXPECT_FALSE(command->DownloadFile(dir.filePath(QStringLiteral("absent.hex"))));
  ASSERT_EQ(proxy->log.size(), 1u);
  EXPECT_TRUE(proxy->log[0].errorSource().endsWith(QStringLiteral("|DownloadManager::DownLoadFile")));
  EXPECT_EQ(sim->state().downloadRequests, 1);
}

TEST_F(ProxyAgainstSimulator, EveryLineFaultIsRecoveredWithEachMessageAppliedOnce) {
  // Messages 1 to 3 go through, the fault hits message 4, then 5 to 8 follow. What the analyser saw
  // of the recovery: retransmit requests, re-sends after a missing answer, and how often some
  // numbers were acknowledged.
  constexpr int kFaulty = 4;
  constexpr int kLast = 8;
  struct Recovery {
    QList<int> retransmitRequests;
    bool resentAfterTimeout;
    std::map<int, int> acknowledgements;  // number -> times
  };
  struct Case {
    const char* name;
    Fault fault;
    QList<int32_t> report;
    Recovery recovery;
  };
  const QList<Case> cases = {
      {"bad checksum", Fault::BadChecksum, {IPError::MessageCheckFailed}, {{kFaulty}, false, {{kFaulty, 1}}}},
      {"split", Fault::Split, {}, {{}, false, {{kFaulty, 1}}}},
      {"joined", Fault::Joined, {}, {{}, false, {{kFaulty, 1}}}},
      {"lost", Fault::Lose, {}, {{}, true, {{kFaulty, 1}}}},
      {"sequence gap", Fault::SequenceGap, {IPError::SequenceGap}, {{kFaulty}, false, {{kFaulty, 1}}}},
      {"repeat", Fault::Repeat, {}, {{}, false, {{kFaulty, 2}}}},
      {"noise", Fault::Noise, {}, {{}, false, {{kFaulty, 1}}}},
      {"sequence jump", Fault::SequenceJump, {IPError::SequenceJump}, {{}, true, {{kFaulty, 0}}}},
      // Taken with the fields it does not reach as 0.
      {"short body", Fault::ShortBody, {}, {{}, false, {{kFaulty, 1}}}},
      // "sCD01" with no terminator: reported alone, never glued onto message 4 or asked for.
      {"glued fragment", Fault::Fragment, {platform::RuntimeError::InvalidProcedureCall}, {{}, false, {{kFaulty, 1}}}},
      // 1 to 3 come again and are answered, not applied.
      {"goes back", Fault::GoBack, {}, {{}, false, {{1, 2}, {2, 2}, {3, 2}, {kFaulty, 1}}}},
  };
  auto acknowledgedNumbers = [&] {
    const SimulatorState s = sim->state();
    return std::set<int>(s.statusAcknowledged.begin(), s.statusAcknowledged.end());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    start();
    enterRunAndExchangeLots();
    proxy->log.clear();
    for (int sample = 1; sample < kFaulty; ++sample) sim->queueStatus(numbered(sample));
    ASSERT_TRUE(pumpUntil([&] { return sim->state().statusAcknowledged.size() == kFaulty - 1; }));
    sim->injectFault(c.fault);
    for (int sample = kFaulty; sample < kLast; ++sample) sim->queueStatus(numbered(sample));
    ASSERT_TRUE(pumpUntil([&] { return resultSamples().size() >= kLast - 1 && sim->state().queuedStatus == 0; }));
    ASSERT_TRUE(pumpUntil([&] { return acknowledgedNumbers().size() == kLast - 1; }));
    // Give a stray re-send the chance to be applied twice: one more message goes through after it.
    sim->queueStatus(numbered(kLast));
    ASSERT_TRUE(pumpUntil([&] { return resultSamples().size() >= kLast && acknowledgedNumbers().size() == kLast; }));

    QList<int> sent;
    for (int sample = 1; sample <= kLast; ++sample) sent.append(sample);
    EXPECT_EQ(resultSamples(), sent);
    // Nothing acknowledged that was not applied, and nothing applied twice.
    const SimulatorState s = sim->state();
    const std::multiset<int> applied = appliedSequences();
    EXPECT_EQ(std::set<int>(applied.begin(), applied.end()), acknowledgedNumbers());
    EXPECT_EQ(applied.size(), static_cast<size_t>(kLast));
    EXPECT_EQ(s.retransmitRequests, c.recovery.retransmitRequests);
    if (c.recovery.resentAfterTimeout) {
      EXPECT_GT(s.resendsAfterTimeout, 0);
    }
    for (const auto& [number, times] : c.recovery.acknowledgements) {
      EXPECT_EQ(s.statusAcknowledged.count(number), times) << "acknowledgements of " << number;
    }
    QList<int32_t> reported = numbers();
    for (const int32_t expected : c.report) EXPECT_TRUE(reported.contains(expected)) << std::hex << expected;
    reported.removeIf([&](int32_t n) { return c.report.contains(n); });
    EXPECT_TRUE(reported.isEmpty()) << "unexpected report " << std::hex << (reported.isEmpty() ? 0 : reported.front());
  }
}

TEST_F(ProxyAgainstSimulator, WrongLotEchoesAreAnsweredThreeTimes) {
  struct Case {
    int wrongEchoes;
    int refused;
    int accepted;
  };
  for (const Case c : {Case{2, 2, 1}, Case{4, 3, 0}}) {
    SCOPED_TRACE(c.wrongEchoes);
    TearDown();
    SimulatorOptions options = quickAnalyser();
    options.wrongLotEchoes = c.wrongEchoes;
    start(options);
    ASSERT_TRUE(command->SetIPMode(RUN));
    ASSERT_TRUE(pumpUntil([&] {
      const SimulatorState s = sim->state();
      return s.lotAccepted + s.lotExchangesAbandoned == 1;
    }));
    const SimulatorState s = sim->state();
    EXPECT_EQ(s.lotRefused, c.refused);
    EXPECT_EQ(s.lotAccepted, c.accepted);
    EXPECT_EQ(s.lotMessages, QList<QByteArray>(c.refused + 1, kLot.toLatin1()));
    QStringList retries;
    for (const Published& e : proxy->log) {
      if (e.errorNumber() == IPError::LotExchangeFailed) retries.append(e.errorText());
    }
    QStringList expected;
    for (int i = 0; i < c.refused; ++i) expected.append(QStringLiteral(" Retry %1").arg(i));
    EXPECT_EQ(retries, expected);
  }
}

TEST_F(ProxyAgainstSimulator, TheConfigurationTableArrivesWithoutAnAnswer) {
  start();
  enterRunAndExchangeLots();
  ConfigContent table;
  for (int j = 0; j < 64; ++j) {
    table.steps[j] = 0x9000 + j;
    table.extra[j] = j;
  }
  sim->sendConfiguration(table);
  ASSERT_TRUE(pumpUntil([&] { return publishedIds().contains(CMESSAGE); }));
  const auto it = std::find_if(proxy->log.begin(), proxy->log.end(), [](const Published& e) { return !e.isError && e.id == CMESSAGE; });
  const typeConfigData received = it->data.value<typeConfigData>();
  for (int j = 0; j < 64; ++j) EXPECT_EQ(received.nSteps[j], 0x9000 + j);
  EXPECT_EQ(received.nExtra[63], 63);
  sim->queueStatus(numbered(1));
  ASSERT_TRUE(pumpUntil([&] { return sim->state().statusAcknowledged.size() == 1; }));
  EXPECT_EQ(sim->state().strayAcknowledgements, 0);
}

// A stopped host kept message 254; the analyser, switched off and on, numbers from 1 and never had 255.
// At the analyser's own pace (an unanswered message sent again every 2 s, given up after five sends)
// the host asks for 255 three times, gives 255 and 0 up (an analyser switched off and on numbers from 1
// again) and takes message 1 while the analyser still sends it: also when
// copies lay unread in the line when the host began to read, which count as one sighting.
TEST_F(ProxyAgainstSimulator, ANumberTheAnalyserNeverHadIsAskedForThreeTimesThenTheMessageInHandIsTaken) {
  struct Case {
    const char* name;
    int sendsWaiting;  // sends of message 1 made before the host reads the line
  };
  for (const Case& c : {Case{"read as sent", 1}, Case{"two sends waiting", 2}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SimulatorOptions analyser = quickAnalyser();
    const SimulatorOptions ownPace;
    analyser.ackTimeoutMs = ownPace.ackTimeoutMs;
    analyser.maxSendAttempts = ownPace.maxSendAttempts;
    start(analyser);
    command->ResumeStatusNumbering(254);
    enterRunAndExchangeLots();
    proxy->log.clear();
    sim->queueStatus(numbered(1));
    sim->queueStatus(numbered(2));
    // The analyser's pace bounds the waits: the host answers or it gives up within its five sends.
    const int analysersPatienceMs = 10 * ownPace.ackTimeoutMs * ownPace.maxSendAttempts;
    ASSERT_TRUE(sim->waitFor([&](const SimulatorState& s) { return s.statusWrites == c.sendsWaiting; },
                             analysersPatienceMs));
    ASSERT_TRUE(wrapper->processUntil(
        [&] {
          const SimulatorState now = sim->state();
          return now.statusAcknowledged.size() == 2 || now.messagesGivenUp > 0;
        },
        analysersPatienceMs));

    const SimulatorState s = sim->state();
    EXPECT_EQ(s.statusAcknowledged, (QList<int>{1, 2}));
    EXPECT_EQ(s.messagesGivenUp, 0);
    EXPECT_EQ(s.retransmitRequests, QList<int>(c.sendsWaiting + 2, 255));
    EXPECT_EQ(resultSamples(), (QList<int>{1, 2}));
    EXPECT_EQ(numbers().count(IPError::SequenceGap), c.sendsWaiting + 2);
    // Said as given up and taken: no message was dropped.
    EXPECT_EQ(numbers().count(IPError::NumbersGivenUp), 1);
    EXPECT_EQ(numbers().count(IPError::SequenceJump), 0);
  }
}
