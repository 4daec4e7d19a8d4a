// The record layer against the LIS simulator over a pseudo-terminal, with every fault the
// simulator can show. Timers on both sides run at a tenth of the standard's so a lost reply costs
// 1.5 s instead of 15 s. What must hold whatever the fault: every result the layer reports as
// delivered is in the LIS exactly once, nothing arrives twice, and every message the LIS sends is
// handed on exactly once.
#include "platform/astm/astmsingletons.h"
#include "platform/astm/recordkeys.h"
#include "platform/serial/commwrapperfactory.h"
#include "tools/lissim/lissimulator.h"

#include <gtest/gtest.h>

#include <QMap>
#include <chrono>
#include <thread>

using namespace platform::astm;
using lissim::Fault;
using lissim::LisSimulator;

namespace {

// The same factor goes to the layer's timers (in the constructor) and to the simulator's options,
// so both sides keep the standard's ratio between their timeouts.
constexpr double kScale = 0.1;

// Accepts every record it is asked to validate and keeps each one, so the tests can count what the
// record layer handed on and in which order.
class Listener : public IASTMRecordManagerEvents {
 public:
  QStringList events;
  QList<RecordPtr> headers, patients, orders, terminators;
  QStringList errors;
  int ends = 0;

  void ReceiveDataBegin() override { events << QStringLiteral("begin"); }
  void ReceiveDataEnd() override {
    events << QStringLiteral("end");
    ++ends;
  }
  void ErrorFromLIS(const QString& n, const QString& s, const QString& d) override { errors << n + QLatin1Char(' ') + s + QLatin1Char(' ') + d; }
  void ValidateHandshaking(const RecordPtr& r, bool& valid) override {
    headers << r;
    valid = true;
  }
  void ValidatePatient(const RecordPtr& r, bool& valid) override {
    patients << r;
    valid = true;
  }
  void ValidateOrder(const RecordPtr& r, bool& valid) override {
    // The record passed here holds its orders as entries; each is unpacked, so `orders` counts
    // order records, not calls: a download of TSH and FT4 adds two.
    for (const auto& [key, item] : *r) orders << RecordDictionary::recordIn(item);
    valid = true;
  }
  void ValidateTerminator(const RecordPtr& r, bool& valid) override {
    terminators << r;
    valid = true;
  }
};

class LayerAgainstSimulator : public ::testing::Test {
 protected:
  // `sim` is the first member, so it exists here and its device path can be opened; its printer
  // writes only when VL_LISSIM_VERBOSE is set.
  LayerAgainstSimulator()
      : sim(options(), [](const QString& line) {
          if (qEnvironmentVariableIsSet("VL_LISSIM_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(line));
        }) {
    // Singletons are reset before being taken so each test starts with a fresh link, session and
    // record manager, not one left over from the test before.
    ASTMSingletons::resetForTests();
    ASTMSingletons singletons;
    link = singletons.Link();
    session = singletons.Session();
    records = singletons.RecordManager();
    // Must match options().timeScale.
    link->setTimers(LinkTimers{}.scaled(kScale));
    wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(0);
    wrapper->PortSettings().setDevicePath(sim.devicePath());
    link->AttachPort(wrapper, 0);
    records->Subscribe(&listener);
  }
  // Unsubscribes before anything else so no callback reaches the listener while the layer is torn
  // down; the port is detached from the link before the wrapper closes it.
  ~LayerAgainstSimulator() override {
    records->Unsubscribe(&listener);
    link->DetachPort();
    wrapper->ClosePort();
    records.reset();
    session.reset();
    link.reset();
    // Reset again so the next test's singletons do not see this test's objects.
    ASTMSingletons::resetForTests();
  }

  static lissim::SimulatorOptions options() {
    lissim::SimulatorOptions o;
    o.timeScale = kScale;
    return o;
  }

  // Results ACC<first>..ACC<first+count-1>, one patient record each, keyed by their number.
  static RecordPtr uploadOf(int first, int count) {
    auto message = RecordDictionary::create();
    for (int i = first; i < first + count; ++i) {
      auto result = RecordDictionary::create();
      result->addField(RESULT_RECORD_TYPE, QStringLiteral("R"));
      result->addField(RESULT_TEST_ID, QStringLiteral("TSH"));
      result->addField(RESULT_VALUE, QStringLiteral("%1.5").arg(i));
      result->addField(RESULT_STATUS, QStringLiteral("F"));
      // The record key is what RecordSendStatus reports back, and what sendOnce parses into the
      // delivered list.
      result->addField(RESULT_RECORD_KEY, i);
      auto order = RecordDictionary::create();
      order->addField(ORDER_RECORD_TYPE, QStringLiteral("O"));
      order->addField(ORDER_ACCESSION_NUMBER, QStringLiteral("ACC%1").arg(i));
      order->addField(ORDER_TEST_ID, QStringLiteral("TSH"));
      order->addChild(QStringLiteral("R1"), result);
      auto patient = RecordDictionary::create();
      patient->addField(PATIENT_RECORD_TYPE, QStringLiteral("P"));
      patient->addField(PATIENT_PRACTICE_ID, QStringLiteral("PAT%1").arg(i));
      patient->addChild(QStringLiteral("O%1").arg(i), order);
      message->addChild(QStringLiteral("P%1").arg(i), patient);
    }
    return message;
  }

  // One send session; answers the keys the layer reported as delivered.
  QList<int> sendOnce(int first, int count) {
    QList<int> delivered;
    // No session: nothing was sent, so nothing is reported delivered.
    if (!session->EstablishSession()) return delivered;
    auto header = RecordDictionary::create();
    header->addField(HEADER_DELIMITERS, QStringLiteral("\\^&"));
    header->addField(HEADER_PASSWORD, QStringLiteral("secret"));
    records->SetHeaderRecord(header);
    records->TransmitResults(uploadOf(first, count));
    for (const QString& status : session->RecordSendStatus()) {
      // A status such as "R|3|TRUE" counts as delivered: mid(2) drops "R|", and the field before
      // the next '|' gives key 3.
      if (status.contains(QLatin1String("TRUE"))) delivered << status.mid(2).section(QLatin1Char('|'), 0, 0).toInt();
    }
    // The session is ended whatever the statuses were, so the next attempt can establish a new
    // one.
    session->EndSendSession();
    return delivered;
  }

  // Sends until every result was reported delivered (as the LIS screen would send again).
  QMap<int, int> sendUntilDelivered(int first, int count, int attempts = 4) {
    QMap<int, int> reported;
    for (int a = 0; a < attempts && reported.size() < count; ++a) {
      for (int key : sendOnce(first, count)) ++reported[key];
      if (reported.size() < count) {
        reported.clear();  // a message counts whole: nothing of a failed one was reported
      }
    }
    return reported;
  }

  // Counts over all results the LIS holds, so it fits only tests where nothing else was uploaded;
  // seen.size() catches any other specimen.
  void expectEachResultOnceAtTheLis(int first, int count) {
    const lissim::SimulatorState s = sim.state();
    QMap<QString, int> seen;
    for (const auto& r : s.results) ++seen[r.specimen];
    for (int i = first; i < first + count; ++i) EXPECT_EQ(seen.value(QStringLiteral("ACC%1").arg(i)), 1) << "ACC" << i;
    EXPECT_EQ(seen.size(), count);
  }

  // The layer's events reach the listener only when processPendingEvents runs, so the test polls
  // it every 10 ms until `done` holds or the time runs out.
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      records->processPendingEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  LisSimulator sim;
  std::shared_ptr<platform::serial::CommWrapper> wrapper;
  std::shared_ptr<ASTMLink> link;
  std::shared_ptr<ASTMSession> session;
  std::shared_ptr<ASTMRecordManager> records;
  Listener listener;
};

TEST_F(LayerAgainstSimulator, AnUploadArrivesWholeAndEveryResultIsReportedDelivered) {
  const QList<int> delivered = sendOnce(1, 5);
  EXPECT_EQ(delivered, (QList<int>{1, 2, 3, 4, 5}));
  // The simulator takes messages on its own thread, so the count is waited for.
  ASSERT_TRUE(sim.waitFor([](const auto& s) { return s.messagesTaken == 1; }, 5000));
  expectEachResultOnceAtTheLis(1, 5);
  const lissim::SimulatorState s = sim.state();
  EXPECT_EQ(s.results.first().value, "1.5");
  EXPECT_EQ(s.lastHeaderFields.value(0), "H");
  // Field 3 of the header is the password.
  EXPECT_EQ(s.lastHeaderFields.value(3), "secret");  // the peer must get it; only the log hides it
}

TEST_F(LayerAgainstSimulator, AMessageIsTakenAsItsLastFrameIsAcknowledgedNotWhenTheSessionEnds) {
  // A workstation stopped right after the last frame's acknowledgement never ends its session: the LIS
  // has the message all the same, counted and its results logged.
  ASSERT_TRUE(session->EstablishSession());
  auto header = RecordDictionary::create();
  header->addField(HEADER_DELIMITERS, QStringLiteral("\\^&"));
  records->SetHeaderRecord(header);
  records->TransmitResults(uploadOf(1, 3));
  // The session is still open (no EOT yet).
  const lissim::SimulatorState held = sim.state();
  EXPECT_EQ(held.messagesTaken, 1);
  EXPECT_EQ(held.results.size(), 3);
  session->EndSendSession();
  // Idle means the EOT has been handled, so any taking done at session end has already happened.
  ASSERT_TRUE(sim.waitFor([](const auto& s) { return s.idle; }, 5000));
  // Ending the session takes nothing again.
  EXPECT_EQ(sim.state().messagesTaken, 1);
  expectEachResultOnceAtTheLis(1, 3);
}

TEST_F(LayerAgainstSimulator, UploadFaultsLoseNothingAndDuplicateNothing) {
  struct Case {
    const char* name;
    Fault fault;
    int count;
  };
  const Case cases[] = {
      {"a lost ACK", Fault::LostAck, 1},          {"one NAK", Fault::Nak, 1},
      {"six NAKs in a row", Fault::Nak, 6},        {"no answer to ENQ", Fault::Timeout, 1},
      {"busy", Fault::Busy, 1},                    {"contention", Fault::Contention, 1},
      {"a receiver interrupt", Fault::Interrupt, 1},
  };
  // Each case uploads new keys (1–3, then 4–6, …), so results from earlier cases cannot be
  // mistaken for this one's.
  int first = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Results before this case, so only those added by it are counted below.
    const int before = sim.state().results.size();
    sim.injectFault(c.fault, c.count);
    // With six NAKs the layer gives up (see the next test), so the results arrive only through a
    // second attempt.
    const QMap<int, int> reported = sendUntilDelivered(first, 3);
    EXPECT_EQ(reported.size(), 3);
    for (int key : reported.keys()) EXPECT_EQ(reported[key], 1);
    ASSERT_TRUE(sim.waitFor([&](const auto& s) { return s.results.size() >= before + 3; }, 5000));
    const lissim::SimulatorState s = sim.state();
    QMap<QString, int> seen;
    for (const auto& r : s.results.mid(before)) ++seen[r.specimen];
    for (int i = first; i < first + 3; ++i) EXPECT_EQ(seen.value(QStringLiteral("ACC%1").arg(i)), 1) << "ACC" << i;
    EXPECT_EQ(seen.size(), 3);
    first += 3;
  }
}

TEST_F(LayerAgainstSimulator, SixNaksReportTheMessageAsNotDeliveredAndSayWhy) {
  sim.injectFault(Fault::Nak, 6);
  EXPECT_TRUE(sendOnce(1, 2).isEmpty());
  const QStringList statuses = session->RecordSendStatus();
  ASSERT_EQ(statuses.size(), 2);
  // The first result's status says FALSE.
  EXPECT_TRUE(statuses[0].startsWith(QLatin1String("R|1|FALSE")));
  // The error reaches the listener as an event, so it is pumped for.
  ASSERT_TRUE(pumpUntil([&] { return !listener.errors.isEmpty(); }));
  EXPECT_TRUE(listener.errors.first().contains(QLatin1String("refused a frame six times"))) << listener.errors.first().toStdString();
  // A message refused six times is not taken, so the LIS has no result.
  EXPECT_EQ(sim.state().results.size(), 0);
}

TEST_F(LayerAgainstSimulator, DownloadsWithLineFaultsAreHandedOnExactlyOnce) {
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {{"bad checksum", Fault::BadChecksum}, {"wrong frame number", Fault::FrameNumber},
                        {"split frame", Fault::SplitFrame},   {"noise", Fault::Noise},
                        {"no fault", Fault::Busy}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ends = listener.ends;
    if (c.fault != Fault::Busy) sim.injectFault(c.fault);
    // D1..D5, one new specimen each case, so the checks below match this download only.
    const QString specimen = QStringLiteral("D%1").arg(++n);
    sim.queueDownload(specimen, {QStringLiteral("TSH"), QStringLiteral("FT4")});
    ASSERT_TRUE(pumpUntil([&] { return listener.ends == ends + 1; }));
    // Waiting for idle lets the simulator finish this exchange before the next case arms its
    // fault.
    ASSERT_TRUE(sim.waitFor([](const auto& s) { return s.idle; }, 5000));
    records->processPendingEvents();
    EXPECT_EQ(listener.ends, ends + 1);
    ASSERT_GE(listener.orders.size(), 2);
    // The second to last order is the first of the pair (TSH), carrying the specimen as accession
    // number.
    EXPECT_EQ(listener.orders[listener.orders.size() - 2]->fieldText(ORDER_ACCESSION_NUMBER), specimen);
    EXPECT_EQ(listener.orders.last()->fieldText(ORDER_TEST_ID), "FT4");
    EXPECT_EQ(listener.terminators.last()->fieldText(TERM_CODE), "F");
  }
  // Five cases of two orders: any download handed on twice would raise this count.
  EXPECT_EQ(listener.orders.size(), 10);
  EXPECT_TRUE(listener.errors.isEmpty()) << listener.errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LayerAgainstSimulator, AMessageCutHalfWayIsTakenOnlyWholeAndARepeatedOneComesAgainUnchanged) {
  sim.injectFault(Fault::CutMessage);
  sim.queueRecords({"P|1|PAT9|||Roe^Ann", "O|1|CUT1||TSH", "O|2|CUT1||FT4"}, "cut orders");
  ASSERT_TRUE(pumpUntil([&] { return listener.ends == 1; }));
  ASSERT_TRUE(sim.waitFor([](const auto& s) { return s.idle; }, 5000));
  records->processPendingEvents();
  EXPECT_EQ(sim.state().messagesCut, 1);
  // The cut copy ends no message at the listener; only the whole one sent after it does.
  EXPECT_EQ(listener.ends, 1);
  EXPECT_EQ(listener.orders.size(), 2);
  ASSERT_EQ(listener.patients.size(), 1);
  EXPECT_EQ(listener.patients.first()->fieldText(PATIENT_NAME), "Roe^Ann");

  sim.injectFault(Fault::Repeat);
  sim.queueRecords({"P|1|PAT8", "O|1|REP1||TSH"}, "repeated orders");
  // Both the message and its copy reach the listener, so ends goes from 1 to 3.
  ASSERT_TRUE(pumpUntil([&] { return listener.ends == 3; }));
  EXPECT_EQ(sim.state().repeatsSent, 1);
  // One header from the first part, two from the original and its copy.
  ASSERT_EQ(listener.headers.size(), 3);
  // Byte for byte: the copy carries the first one's time stamp, by which it can be known again.
  EXPECT_FALSE(listener.headers[1]->fieldText(HEADER_DATETIME).isEmpty());
  EXPECT_EQ(listener.headers[1]->fieldText(HEADER_DATETIME), listener.headers[2]->fieldText(HEADER_DATETIME));
  EXPECT_EQ(listener.orders.size(), 4);
}

TEST_F(LayerAgainstSimulator, AnInterruptingLisSendsItsOrdersAndTheMessageThenGoesWhole) {
  sim.injectFault(Fault::Interrupt);
  sim.queueDownload(QStringLiteral("URGENT"), {QStringLiteral("TSH")});
  // The LIS answers a frame of this upload with EOT, sends its URGENT orders, then the upload goes
  // again whole.
  const QMap<int, int> reported = sendUntilDelivered(1, 3);
  EXPECT_EQ(reported.size(), 3);
  EXPECT_EQ(sim.state().interruptsHonoured, 1);
  // The upload cut by the interrupt holds no terminator, so the LIS drops it at the end of the
  // session.
  EXPECT_EQ(sim.state().messagesDropped, 1);  // the interrupted one, cut before its terminator
  ASSERT_TRUE(pumpUntil([&] { return listener.ends == 1; }));
  EXPECT_EQ(listener.orders.size(), 1);
  ASSERT_TRUE(sim.waitFor([](const auto& s) { return s.results.size() >= 3; }, 5000));
  expectEachResultOnceAtTheLis(1, 3);
}

TEST_F(LayerAgainstSimulator, AQueryIsAnsweredBeforeEndQuerySessionReturns) {
  sim.addOrders(QStringLiteral("Q1"), {QStringLiteral("TSH"), QStringLiteral("FT3")});
  struct Case {
    const char* specimen;
    const char* code;
    int orders;
  };
  const Case cases[] = {{"Q1", "F", 2}, {"NOSUCH", "I", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.specimen);
    listener.orders.clear();
    listener.terminators.clear();
    ASSERT_TRUE(session->EstablishSession());
    auto query = RecordDictionary::create();
    // The specimen goes into the query's start range field after a leading '^'.
    query->addField(QUERY_START_RANGE_ID, QStringLiteral("^") + QLatin1String(c.specimen));
    query->addField(QUERY_STATUS_CODE, QStringLiteral("O"));
    query->addField(QUERY_TEST_ID, QStringLiteral("ALL"));
    records->TransmitQuery(query);
    session->EndQuerySession();
    // No pumping: the answer's events have run inside EndQuerySession.
    ASSERT_EQ(listener.terminators.size(), 1);
    EXPECT_EQ(listener.terminators[0]->fieldText(TERM_CODE), c.code);
    EXPECT_EQ(listener.orders.size(), c.orders);
  }
  EXPECT_EQ(sim.state().queriesSeen, (QStringList{"Q1", "NOSUCH"}));
}

TEST_F(LayerAgainstSimulator, AQueryWhoseLineGoesAwayEndsWithAnErrorInsteadOfWaiting) {
  ASSERT_TRUE(session->EstablishSession());
  auto query = RecordDictionary::create();
  query->addField(QUERY_START_RANGE_ID, QStringLiteral("^X"));
  records->TransmitQuery(query);
  // The line goes away while the answer is still awaited.
  link->DetachPort();
  session->EndQuerySession();
  // No answer arrived, yet the call returned and reported an error.
  EXPECT_EQ(listener.terminators.size(), 0);
  ASSERT_FALSE(listener.errors.isEmpty());
  // Reattached, so the fixture's teardown detaches a port as in every other test.
  link->AttachPort(wrapper, 0);
}

TEST_F(LayerAgainstSimulator, EstablishingFailsWhenTheLisNeverAnswers) {
  sim.injectFault(Fault::Timeout);
  // The one Timeout leaves the workstation's ENQ unanswered, so no session is established.
  EXPECT_FALSE(session->EstablishSession());
  // Sending results without a session throws.
  EXPECT_THROW(records->TransmitResults(uploadOf(1, 1)), platform::Error);
  // The next attempt goes through.
  EXPECT_EQ(sendOnce(1, 1), QList<int>{1});
}

}  // namespace
