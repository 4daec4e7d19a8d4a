// The road to the LIS: finished results announced on the screen channel go through the LIS screen
// layer and the real LIS manager to the LIS simulator on a pseudo-terminal, and come back as
// acknowledgements that are booked. Line faults only delay a result: it stays queued and the retry
// brings it to the LIS exactly once. Tagged results left by a stopped host go with the next start,
// and a downloaded order is linked to its result when the tube enters.
#include "host/lislink.h"
#include "globals/varenluxglobals.h"
#include "host/lispanel.h"
#include "lis/manager/tests/lislinefixture.h"
#include "platform/astm/astmlink.h"
#include "platform/db/connection.h"
#include "lis/screen/modglobals.h"
#include "lis/screen/resultqueuemanager.h"
#include "tests/roadwait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using hostlink::testsupport::lineSimOptions;
using hostlink::testsupport::pumpEventsUntil;
using lissim::Fault;

constexpr int32_t kRetryMs = 200;

class LisRoad : public ::testing::Test {
 protected:
  explicit LisRoad(lissim::SimulatorOptions options = lineSimOptions())
      : sim{options, [](const QString& line) {
              if (qEnvironmentVariableIsSet("VL_LISSIM_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(line));
            }} {
    static int argc = 1;
    static char name[] = "lisroad_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    platform::astm::ASTMSingletons::resetForTests();
    platform::astm::ASTMSingletons().Link()->setTimers(platform::astm::LinkTimers{}.scaled(0.1));
    platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", sim.devicePath());
    platform::SettingsStore::remove("LIS", "CHARACTER_SET");  // Latin-1, unless a test sets it
    db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = 2, IC_LISPassword = 'Secret', IC_LISSenderID = 'VL1000', "
               "IC_LISReceiverID = 'LIS', IC_LISConnStr = 'N81', IC_LISBaudRate = 9600, IC_LISComPort = 1, "
               "IC_LISActive = -1, IC_LISAutoSendPat = -1, IC_LISAutoSendCtl = -1, IC_LISAutoSendAdj = -1, "
               "IC_LISAutoSendVer = -1, IC_LISAutoSendInvalidCtl = -1, IC_LISAutoSendInvalidAdj = -1");
  }
  ~LisRoad() override {
    stopHost();
    platform::astm::ASTMSingletons::resetForTests();
  }

  void startHost() {
    ASSERT_TRUE(link.start());
    ASSERT_TRUE(panel.start(link.command(), *link.channel(), kRetryMs));
    link.setErrorsToldByScreen(true);
    panel.subscribe(*screen);
  }
  void stopHost() {
    panel.stop();
    link.shutDown();
  }
  // A finished result of its own sample (the accession names it at the LIS).
  int32_t finished(int sampleType, int status, const QString& accession) {
    const int32_t id = db.addResult(db.addSample(static_cast<int16_t>(sampleType), 20, 1, accession), 1, status);
    db.execute("UPDATE Results SET Res_CalcAnswer = 1.5, Res_TimeAnalyzed = ? WHERE Res_ID = ?",
               {strongbox::testsupport::StrongboxTestDatabase::kFixedNow, id});
    return id;
  }
  void announce(int32_t eventId, int32_t resultId, int sampleType) {
    globals::typeResultID record;
    record.lResultID = resultId;
    record.enSampleType = static_cast<globals::enumSampleType>(sampleType);
    QVariant v = QVariant::fromValue(record);
    screen->Publish(eventId, v);
  }
  // How often each specimen's results reached the LIS.
  QMap<QString, int> deliveries() const { return deliveriesTo(sim); }
  static QMap<QString, int> deliveriesTo(const lissim::LisSimulator& lis) {
    QMap<QString, int> count;
    for (const auto& r : lis.state().results) ++count[r.specimen];
    return count;
  }
  // Until `holds`, this thread handling no event meanwhile (the host's thread held up, or on its way out).
  static bool withoutEvents(const std::function<bool()>& holds) {
    const QDeadlineTimer ceiling(roadtest::kCeilingMs);
    while (!holds()) {
      if (ceiling.hasExpired()) return false;
      QThread::msleep(5);
    }
    return true;
  }
  // Settled when nothing is queued, the workstation's session is over and the simulator has taken in the
  // line's last bytes: it reads them at the line's speed, so the end of a session can still be on its way.
  // Waits for as long as results leave the queue, frames cross the line or the host says something.
  bool settled() { return settledWith(sim); }
  bool settledWith(lissim::LisSimulator& lis) {
    return roadtest::waitWhileMoving(
        [&] { return panel.queued() == 0 && !link.command()->InSessionFlag() && lis.state().idle; },
        [&] {
          const lissim::SimulatorState s = lis.state();
          return std::vector<qint64>{panel.queued(), s.results.size(), s.messagesTaken, s.messagesDropped,
                                     s.framesAccepted, s.framesRefused, s.repeatsIgnored, s.enquiriesSeen,
                                     s.interruptsHonoured, lines.size()};
        },
        [] {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
          QThread::msleep(5);
        });
  }
  QList<int> bookings(int32_t id) {
    return {db.scalar("SELECT Res_LISSendTag FROM Results WHERE Res_ID = ?", {id}).toInt(),
            db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {id}).toInt()};
  }
  QString said() const { return lines.join('\n'); }
  // The LIS sends these records (patient and order records) as one message; the host has taken it in to
  // its end, or the failure is said.
  void download(const QStringList& records) {
    const auto ended = [&] { return lines.filter(QStringLiteral("the LIS has ended its message")).size(); };
    const qsizetype before = ended();
    sim.queueRecords(records, QStringLiteral("orders"));
    ASSERT_TRUE(pumpEventsUntil([&] { return ended() > before; }, roadtest::kCeilingMs)) << said().toStdString();
  }
  // What the event log holds under the number, oldest first.
  QStringList logged(uint32_t number) {
    const auto events = platform::db::Connection::open(db.errorsPath());
    QStringList texts;
    auto query = events->prepareCached(
        QStringLiteral("SELECT AdditionalString FROM ZEPErrors WHERE Number = ?1 ORDER BY rowid"));
    query->bindAll({platform::objectError(number)});
    while (query->step()) texts << query->value(0).toString();
    return texts;
  }
  int orderRows(const QString& accession) {
    return db.scalar("SELECT COUNT(*) FROM LISTests WHERE LISTst_AccessionNum = ?", {accession}).toInt();
  }
  int samples(const QString& accession) {
    return db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum = ?", {accession}).toInt();
  }
  // The tube of the accession's sample not finished is loaded and enters the incubator: its result of the
  // kit (1 TSH, 2 FT4) is made and announced, and the LIS screen layer links it to its order.
  int32_t tubeEnters(const QString& accession, int32_t kit = 1) {
    return tubeOfSampleEnters(
        db.scalar("SELECT MAX(Sam_ID) FROM Samples WHERE Sam_AccessionNum = ? AND Sam_Status < 20", {accession}).toInt(),
        kit);
  }
  int32_t tubeOfSampleEnters(int32_t sample, int32_t kit) {
    db.execute("UPDATE Samples SET Sam_Status = 1, Sam_CupNum = 4 WHERE Sam_ID = ?", {sample});
    const int32_t result = db.addResult(sample, kit, 5);
    announce(1, result, 1);
    return result;
  }
  // The result and its sample finish and are announced: automatic sending takes the result to the LIS.
  void finishes(int32_t result) {
    db.execute("UPDATE Results SET Res_Status = 20, Res_CalcAnswer = 1.5, Res_TimeAnalyzed = ? WHERE Res_ID = ?",
               {strongbox::testsupport::StrongboxTestDatabase::kFixedNow, result});
    db.execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = (SELECT Res_SamplesID FROM Results WHERE Res_ID = ?)",
               {result});
    announce(2, result, 1);
  }
  int32_t linkedResult(const QString& accession, const QString& test) {
    return db.scalar("SELECT LISTst_ResultsID FROM LISTests WHERE LISTst_AccessionNum = ? AND LISTst_TestName = ?",
                     {accession, test})
        .toInt();
  }
  // What the first slice of the start's catch-up left is judged between the analyser's messages.
  void catchUpToTheEnd() {
    for (int slice = 0; slice < 10 && !said().contains(QStringLiteral("caught up")) &&
                        lines.filter(QStringLiteral("were judged now")).isEmpty();
         ++slice)
      panel.catchUp();
  }

  // 'Müller,Jörg' and then 'MÜLLER,JÖRG' for one patient id and accession are one patient: the later order
  // joins the sample, nothing is held. Each name is stored as the LIS wrote it, in its character set.
  void namesAsTheLabWritesThem() {
    download({QStringLiteral("P|1|PID-U|||Müller,Jörg||19700101|M"), QStringLiteral("O|1|UML-1||TSH|R|20261216080000")});
    download({QStringLiteral("P|1|PID-U|||MÜLLER,JÖRG||19700101|M"), QStringLiteral("O|1|UML-1||FT4|R|20261216080000")});
    EXPECT_TRUE(logged(0x80047CD6u).isEmpty()) << logged(0x80047CD6u).join('\n').toStdString();
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(LISTst_LastName || ',' || LISTst_FirstName, '/') FROM (SELECT * FROM "
                        "LISTests WHERE LISTst_AccessionNum = 'UML-1' ORDER BY LISTst_ID)")
                  .toString(),
              QStringLiteral("Müller,Jörg/MÜLLER,JÖRG"));
    EXPECT_EQ(samples("UML-1"), 1);
    EXPECT_EQ(db.scalar("SELECT PS_LName || ',' || PS_FName FROM PatientSamples JOIN Samples ON Sam_ID = PS_SamplesID "
                        "WHERE Sam_AccessionNum = 'UML-1'")
                  .toString(),
              QStringLiteral("Müller,Jörg"));
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  lissim::LisSimulator sim;
  QStringList lines;
  host::LisLink link{host::EventLogBook(db.errorsPath(), db.languagesPath(), "e2e"), [this](const QString& l) { lines << l; }};
  host::LisPanel panel{host::EventLogBook(db.errorsPath(), db.languagesPath(), "e2e"), [this](const QString& l) { lines << l; }};
  std::shared_ptr<platform::IEventChannel> screen = platform::EventChannelFactory::CreateEventChannel();
};

TEST_F(LisRoad, EveryFinishedResultArrivesOnceAndIsBookedAsSentOnce) {
  startHost();
  struct Case {
    int type, status;
    bool goes;
  };
  const Case cases[] = {{1, 20, true}, {2, 30, true}, {3, 39, true}, {4, 21, true}, {1, 40, false}, {1, 19, false}};
  QList<int32_t> ids;
  for (int i = 0; i < 6; ++i) ids << finished(cases[i].type, cases[i].status, QStringLiteral("R%1").arg(i));
  for (int i = 0; i < 6; ++i) announce(2, ids[i], cases[i].type);  // in one go, as at the end of a cycle
  ASSERT_TRUE(settled()) << said().toStdString();
  const QMap<QString, int> arrived = deliveries();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(arrived.value(QStringLiteral("R%1").arg(i)), cases[i].goes ? 1 : 0);
    EXPECT_EQ(bookings(ids[i]), cases[i].goes ? (QList<int>{0, 1}) : (QList<int>{0, 0}));
  }
  EXPECT_EQ(link.counts().resultsAcknowledged, 4);
}

TEST_F(LisRoad, UnderLineFaultsResultsStayQueuedAndArriveExactlyOnceAfterTheRetry) {
  startHost();
  struct Case {
    const char* name;
    Fault fault;
    int count;
  };
  const Case cases[] = {{"lose-ack", Fault::LostAck, 1}, {"nak", Fault::Nak, 8},         {"timeout", Fault::Timeout, 1},
                        {"interrupt", Fault::Interrupt, 1}, {"hang-up", Fault::Hangup, 1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lissim::SimulatorState before = sim.state();
    const qsizetype errorsBefore = lines.filter(QStringLiteral(" error ")).size();
    sim.injectFault(c.fault, c.count);
    const QString specimen = QStringLiteral("F%1").arg(++n);
    const int32_t id = finished(2, 20, specimen);
    announce(2, id, 2);
    ASSERT_TRUE(settled()) << said().toStdString();
    ASSERT_TRUE(pumpEventsUntil([&] { return sim.state().idle; }, roadtest::kCeilingMs));
    EXPECT_EQ(deliveries().value(specimen), 1) << said().toStdString();
    EXPECT_EQ(bookings(id), (QList<int>{0, 1}));
    // The fault did strike: a reply was lost, frames were refused, or an upload failed and was retried.
    const lissim::SimulatorState after = sim.state();
    const bool struck = after.repeatsIgnored > before.repeatsIgnored || after.framesRefused > before.framesRefused ||
                        after.messagesDropped > before.messagesDropped || after.interruptsHonoured > before.interruptsHonoured ||
                        lines.filter(QStringLiteral(" error ")).size() > errorsBefore;
    EXPECT_TRUE(struck) << said().toStdString();
    if (qEnvironmentVariableIsSet("VL_HOST_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(said()));
  }
  const QMap<QString, int> arrived = deliveries();
  for (auto it = arrived.begin(); it != arrived.end(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

// The host's thread is held up (results go on finishing) while the LIS acknowledges an upload: the answer
// waits in its event queue, and the send queue, finding the manager idle at two looks of its retry, takes
// the answer for lost and offers the same results again. Nothing the LIS acknowledged goes again or is
// booked twice; what is still owed goes.
TEST_F(LisRoad, AResultTheLisAcknowledgedIsNotSentAgainWhenTheHostHearsOfItLate) {
  startHost();
  QList<int32_t> ids;
  for (int i = 0; i < 3; ++i) ids << finished(2, 20, QStringLiteral("L%1").arg(i));
  for (const int32_t id : ids) announce(2, id, 2);  // the first goes at once, the others wait for its answer
  ASSERT_TRUE(withoutEvents([&] { return sim.state().results.size() == 1 && !link.command()->InSessionFlag(); }));
  ASSERT_EQ(bookings(ids[0]), (QList<int>{0, 1}));
  auto& queue = *hostpanel::g_objResultQueueManager();
  ASSERT_EQ(queue.Count(), 3);
  // The retry's two looks at an idle manager.
  for (int look = 0; look < 2; ++look) {
    queue.NoteManagerIdle();
    queue.SendQueue(*link.command());
  }
  ASSERT_TRUE(settled()) << said().toStdString();
  EXPECT_EQ(deliveries(), (QMap<QString, int>{{"L0", 1}, {"L1", 1}, {"L2", 1}})) << said().toStdString();
  for (const int32_t id : ids) EXPECT_EQ(bookings(id), (QList<int>{0, 1})) << id;
  EXPECT_EQ(link.counts().resultsAcknowledged, 3);
  EXPECT_EQ(lines.filter(QStringLiteral("not sent again, the LIS acknowledged them before: results %1").arg(ids[0])).size(), 1)
      << said().toStdString();
}

TEST_F(LisRoad, ARestartSendsWhatWasTaggedAndNotAcknowledged) {
  const int32_t a = finished(1, 20, "K1"), b = finished(2, 20, "K2");
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID IN (?, ?)", {a, b});  // left by a stopped host
  startHost();
  EXPECT_EQ(panel.queued(), 2);
  ASSERT_TRUE(settled()) << said().toStdString();
  EXPECT_EQ(deliveries().value("K1"), 1);
  EXPECT_EQ(deliveries().value("K2"), 1);
  EXPECT_EQ(bookings(a), (QList<int>{0, 1}));
  EXPECT_EQ(bookings(b), (QList<int>{0, 1}));
  // Once booked, a further start sends nothing again.
  stopHost();
  startHost();
  EXPECT_EQ(panel.queued(), 0);
}

// A start sends what was owed while the LIS was on: what was tagged, and what a stop left unjudged and
// the rules pass; what finished while the LIS was switched off is never sent. It says what it found,
// each count as it is.
TEST_F(LisRoad, AStartSendsWhatWasOwedWhileTheLisWasOnAndSaysWhatItFound) {
  const int32_t tagged = finished(1, 20, "K1");
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = ?", {tagged});  // left queued by a stopped host
  const int32_t unjudged = finished(2, 20, "K2");
  const int32_t declined = finished(1, 40, "K3");
  db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = 0");
  const int32_t whileOff = finished(2, 20, "K4");
  db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = 2");
  startHost();
  EXPECT_EQ(lines.filter(QStringLiteral("automatic sending started (LIS active, retry every 200 ms): 1 results tagged for "
                                        "the LIS before this start wait to be sent; "))
                .size(),
            1)
      << said().toStdString();
  // The first slice has its time; what it left is judged between the analyser's messages.
  catchUpToTheEnd();
  static const QRegularExpression judged(QStringLiteral(
      "(\\d+) finished results that automatic sending owed a judgement from before this start were judged (now|since the "
      "start), (\\d+) of them tagged for the LIS$"));
  const QStringList told = lines.filter(judged);
  ASSERT_FALSE(told.isEmpty()) << said().toStdString();
  const QRegularExpressionMatch counts = judged.match(told.last());
  EXPECT_EQ(counts.captured(1), QStringLiteral("2")) << said().toStdString();
  EXPECT_EQ(counts.captured(3), QStringLiteral("1")) << said().toStdString();
  ASSERT_TRUE(settled()) << said().toStdString();
  EXPECT_EQ(deliveries(), (QMap<QString, int>{{"K1", 1}, {"K2", 1}}));
  EXPECT_EQ(bookings(tagged), (QList<int>{0, 1}));
  EXPECT_EQ(bookings(unjudged), (QList<int>{0, 1}));
  EXPECT_EQ(bookings(declined), (QList<int>{0, 0}));
  EXPECT_EQ(bookings(whileOff), (QList<int>{0, 0}));
  // A clean stop leaves nothing owed: the next start finds nothing from before.
  stopHost();
  lines.clear();
  startHost();
  const QStringList started = lines.filter(QStringLiteral("automatic sending started"));
  ASSERT_EQ(started.size(), 1) << said().toStdString();
  EXPECT_TRUE(started.first().endsWith(QStringLiteral("automatic sending started (LIS active, retry every 200 ms)")))
      << said().toStdString();
}

// Results of a repeat series whose sample is still in process are held again by a start's catch-up (their
// sample's finish decides them), and the start says how many, beside what it judged and tagged.
TEST_F(LisRoad, AStartCountsTheResultsItHoldsAgainForTheRepeatSeriesOfASampleStillInProcess) {
  // Test 46 runs as a repeat series of two.
  db.execute("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_Formula, Tests_CalibrationFreq, Tests_NumOfRepeatTests) "
             "VALUES (46, 'HEP', 26, 28, 2)");
  db.execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_Active) VALUES (46, 46, 4601, -1)");
  db.execute("INSERT INTO TestRanges (TR_TestsID, TR_RangeNum) VALUES (46, 1)");
  const int32_t running = db.addSample(1, 1, 3, "H1");
  QList<int32_t> held;
  for (int i = 0; i < 2; ++i) held << db.addResult(running, 46, 20);
  finished(2, 20, "K2");
  startHost();
  catchUpToTheEnd();
  static const QRegularExpression judged(QStringLiteral(
      "(\\d+) finished results that automatic sending owed a judgement from before this start were judged (now|since the "
      "start), (\\d+) of them tagged for the LIS and (\\d+) held again for the repeat series of a sample not finished$"));
  const QStringList told = lines.filter(judged);
  ASSERT_EQ(told.size(), 1) << said().toStdString();
  const QRegularExpressionMatch counts = judged.match(told.first());
  EXPECT_EQ(counts.captured(1), QStringLiteral("3")) << said().toStdString();
  EXPECT_EQ(counts.captured(3), QStringLiteral("1")) << said().toStdString();
  EXPECT_EQ(counts.captured(4), QStringLiteral("2")) << said().toStdString();
  ASSERT_TRUE(settled()) << said().toStdString();
  EXPECT_EQ(deliveries(), (QMap<QString, int>{{"K2", 1}}));
  for (const int32_t id : held) EXPECT_EQ(bookings(id), (QList<int>{0, 0})) << id;
}

TEST_F(LisRoad, ADownloadedOrderIsLinkedWhenItsTubeEntersAlsoForAnAccessionWithAQuote) {
  startHost();
  sim.queueDownload(QStringLiteral("O'NEIL-1"), {"TSH"});
  ASSERT_TRUE(pumpEventsUntil(
      [&] { return db.scalar("SELECT COUNT(*) FROM LISTests WHERE LISTst_AccessionNum = ?", {"O'NEIL-1"}).toInt() == 1; },
      roadtest::kCeilingMs))
      << said().toStdString();
  // The tube of the sample the download made is loaded and enters the incubator.
  const int32_t result = tubeEnters("O'NEIL-1");
  EXPECT_EQ(db.scalar("SELECT LISTst_ResultsID FROM LISTests WHERE LISTst_AccessionNum = ?", {"O'NEIL-1"}).toInt(), result);
  EXPECT_TRUE(lines.filter("error").isEmpty()) << said().toStdString();
}

// The LIS sends an order again after its result ended (after its restart, or an older state of its own
// restored): nothing is stored again, no second sample waits, and the event log says so. A re-run the lab
// asks for comes with a new requested time and makes a new waiting sample.
TEST_F(LisRoad, AnOrderSentAgainAfterItsSampleFinishedMakesNoSecondSampleAndARerunDoes) {
  startHost();
  const QString patient = QStringLiteral("P|1|PID-R1|||Doe^Jane||19700101|F");
  download({patient, "O|1|RUN-1||TSH|R|20261216080000"});
  ASSERT_EQ(orderRows("RUN-1"), 1);
  ASSERT_EQ(samples("RUN-1"), 1);
  const int32_t result = tubeEnters("RUN-1");
  ASSERT_EQ(db.scalar("SELECT LISTst_ResultsID FROM LISTests WHERE LISTst_AccessionNum = 'RUN-1'").toInt(), result);
  db.execute("UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?", {result});
  db.execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_AccessionNum = 'RUN-1'");

  download({patient, "O|1|RUN-1||TSH|R|20261216080000"});
  EXPECT_EQ(orderRows("RUN-1"), 1);
  EXPECT_EQ(samples("RUN-1"), 1);
  EXPECT_EQ(logged(0x80047CD4u),
            QStringList{"accession RUN-1, test TSH, patient PID-R1, requested 20261216080000"});

  download({patient, "O|1|RUN-1||TSH|R|20261216093000"});
  EXPECT_EQ(orderRows("RUN-1"), 2);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum = 'RUN-1' AND Sam_Status = 0").toInt(), 1);
  EXPECT_EQ(logged(0x80047CD4u).size(), 1);
}

// One accession sent for two patients: an order naming another patient id, or the same id under another
// name, than the one stored for its accession is held, neither stored nor made a second sample, and the
// event log names both patients. The waiting sample's result is linked to its own patient's order.
TEST_F(LisRoad, AnOrderOfAnAccessionStoredForAnotherPatientIsHeldAndNamesBoth) {
  startHost();
  download({"P|1|PID-A|||Doe^Jane||19700101|F", "O|1|ACC-H||TSH|R|20261216080000"});
  ASSERT_EQ(orderRows("ACC-H"), 1);
  const struct {
    const char* name;
    const char* patient;
    const char* sentFor;
  } cases[] = {{"another patient id", "P|1|PID-B|||Roe^Bob||19800101|M", "PID-B"},
               {"the same id under another name", "P|1|PID-A|||Doe^Janet||19700101|F", "PID-A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype heldBefore = logged(0x80047CD6u).size();
    download({QString::fromLatin1(c.patient), "O|1|ACC-H||TSH|R|20261216080000"});
    EXPECT_EQ(orderRows("ACC-H"), 1);
    EXPECT_EQ(samples("ACC-H"), 1);
    const QStringList held = logged(0x80047CD6u);
    ASSERT_EQ(held.size(), heldBefore + 1) << said().toStdString();
    EXPECT_TRUE(held.last().contains(QStringLiteral("sent for patient %1 (").arg(QLatin1String(c.sentFor))))
        << held.last().toStdString();
    EXPECT_TRUE(held.last().contains(QStringLiteral("stored for patient PID-A (Doe"))) << held.last().toStdString();
  }
  const int32_t result = tubeEnters("ACC-H");
  EXPECT_EQ(db.scalar("SELECT LISTst_ResultsID FROM LISTests WHERE LISTst_PatientID = 'PID-A'").toInt(), result);
}

// Order records with action code C cancel: the stored open order goes off the worklist, and the waiting
// sample with its last open order; a cancellation of an order never received makes nothing. Each is said
// in the event log; none is stored as an order.
TEST_F(LisRoad, ACancellationFromTheLisTakesItsOrderOffAndIsNeverStored) {
  startHost();
  const QString patient = QStringLiteral("P|1|PID-C|||Poe^Ann||19700101|F");
  download({patient, "O|1|CAN-1||TSH|R|20261216080000", "O|2|CAN-1||FT4|R|20261216080000"});
  ASSERT_EQ(orderRows("CAN-1"), 2);
  ASSERT_EQ(samples("CAN-1"), 1);

  download({patient, "O|1|CAN-1||TSH|R|20261216080000|||||C"});
  EXPECT_EQ(orderRows("CAN-1"), 1);
  EXPECT_EQ(samples("CAN-1"), 1);
  download({patient, "O|1|CAN-1||FT4|R|20261216080000|||||C"});
  EXPECT_EQ(orderRows("CAN-1"), 0);
  EXPECT_EQ(samples("CAN-1"), 0);
  EXPECT_EQ(logged(0x80047CD7u),
            (QStringList{"accession CAN-1, test TSH, patient PID-C, requested 20261216080000: taken off the worklist",
                         "accession CAN-1, test FT4, patient PID-C, requested 20261216080000: taken off the worklist, with "
                         "its waiting sample, which had no other order"}));

  download({patient, "O|1|CAN-9||TSH|R|20261216080000|||||C"});
  EXPECT_EQ(orderRows("CAN-9"), 0);
  EXPECT_EQ(samples("CAN-9"), 0);
  EXPECT_EQ(logged(0x80047CD8u),
            QStringList{"accession CAN-9, test TSH, patient PID-C, requested 20261216080000: no open order; nothing changed"});
}

// One message carrying the same order twice gives one order row and one sample; the event log says so.
TEST_F(LisRoad, TheSameOrderTwiceInOneMessageIsStoredOnce) {
  startHost();
  download({"P|1|PID-E|||Doe^Eve||19700101|F", "O|1|ORDE||TSH|R|20261216080000", "O|2|ORDE||TSH|R|20261216080000"});
  EXPECT_EQ(orderRows("ORDE"), 1);
  EXPECT_EQ(samples("ORDE"), 1);
  EXPECT_EQ(logged(0x80047CD5u), QStringList{"accession ORDE, test TSH, patient PID-E, requested 20261216080000"});
}

// The LIS's message is taken in the database as the host stops, the host's thread on its way out and
// handling no more events: every note of it still reaches the event log before the host ends.
TEST_F(LisRoad, TheNotesOfAMessageTakenAsTheHostStopsReachTheEventLog) {
  startHost();
  download({"P|1|PID-A|||Doe^Jane||19700101|F", "O|1|ACC-S||TSH|R|20261216080000", "O|2|ACC-S||FT4|R|20261216080000"});
  ASSERT_EQ(orderRows("ACC-S"), 2);
  sim.queueRecords({"P|1|PID-B|||Roe^Bob||19800101|M", "O|1|ACC-S||TSH|R|20261216080000",
                    "P|2|PID-A|||Doe^Jane||19700101|F", "O|1|ACC-S||FT4|R|20261216080000|||||C"},
                   QStringLiteral("a held order and a cancellation"));
  ASSERT_TRUE(withoutEvents([&] { return orderRows("ACC-S") == 1 && sim.state().lineQuiet; })) << said().toStdString();
  stopHost();
  EXPECT_EQ(logged(0x80047CD6u).size(), 1) << said().toStdString();
  EXPECT_EQ(logged(0x80047CD7u).size(), 1) << said().toStdString();
}

// The LIS pauses in the middle of a message (between two frames) and the host is asked to stop: the host
// takes the message to its end before it lets the line go, so it is in the database whole, with its notes.
TEST_F(LisRoad, AMessageTheLisIsSendingAsTheHostStopsIsTakenWhole) {
  // The standard's timers: the LIS's pause must not count as its silence.
  platform::astm::ASTMSingletons().Link()->setTimers(platform::astm::LinkTimers{});
  // The LIS log says when the stop began.
  QTemporaryDir dir;
  const QString lisLog = dir.filePath(QStringLiteral("LIS.log"));
  platform::SettingsStore::setValue("Paths", "PATH_TO_LISLOG", lisLog);
  db.execute("UPDATE VarenluxConfiguration SET IC_LISDiagnostics = -1");
  startHost();
  const QString patient = QStringLiteral("P|1|PID-W|||Doe^Jane||19700101|F");
  download({patient, "O|1|ACC-W||TSH|R|20261216080000", "O|2|ACC-W||FT4|R|20261216080000"});
  ASSERT_EQ(orderRows("ACC-W"), 2);
  const int sent = sim.state().messagesSent;
  sim.pauseNextMessage(2);  // header and patient taken; the cancellations wait
  sim.queueRecords({patient, "O|1|ACC-W||TSH|R|20261216080000|||||C", "O|2|ACC-W||FT4|R|20261216080000|||||C"},
                   QStringLiteral("cancellations"));
  ASSERT_TRUE(sim.waitFor([](const lissim::SimulatorState& s) { return s.messagePaused; }, roadtest::kCeilingMs));
  std::thread lisGoesOn([&] {
    const QDeadlineTimer ceiling(roadtest::kCeilingMs);
    QFile log(lisLog);
    while (!ceiling.hasExpired()) {
      if (log.open(QIODevice::ReadOnly) && log.readAll().contains("calls on the line cancelled")) break;
      log.close();
      QThread::msleep(5);
    }
    sim.releasePausedMessage();
  });
  stopHost();
  lisGoesOn.join();
  EXPECT_EQ(orderRows("ACC-W"), 0) << said().toStdString();
  EXPECT_EQ(samples("ACC-W"), 0);
  EXPECT_EQ(logged(0x80047CD7u).size(), 2) << said().toStdString();
  ASSERT_TRUE(sim.waitFor([](const lissim::SimulatorState& s) { return s.lineQuiet; }, roadtest::kCeilingMs));
  EXPECT_EQ(sim.state().messagesSent, sent + 1);
}

// A host went away in the middle of the LIS's message (it had answered the LIS's ENQ and three frames),
// and the next host on the line has a result of its own to send. The LIS's next frame is refused, so the
// LIS gives its message up and knows to send it again; it never takes the new host's EOT for the end of
// its message. The new host sends once the LIS has ended its message.
TEST_F(LisRoad, TheNextHostRefusesTheRestOfAMessageTheHostBeforeItAcceptedAndSendsAfterItsEnd) {
  // The standard's patience on the LIS's side: the new host's unanswered ENQ would run out first.
  lissim::SimulatorOptions patient = lineSimOptions();
  patient.timeScale = 1.0;
  lissim::LisSimulator lis(patient);
  platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", lis.devicePath());
  const int32_t owed = finished(2, 20, "N1");
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = ?", {owed});  // left by the host before
  lis.pauseNextMessage(3);
  lis.queueRecords({"P|1|PID-N|||Doe^Jane||19700101|F", "O|1|ACC-N||TSH|R|20261216080000"}, QStringLiteral("an order"));
  {
    // The host before: it answers the ENQ and three frames (header, patient, order), then goes.
    const int fd = ::open(lis.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(fd, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &raw), 0);
    const QDeadlineTimer ceiling(roadtest::kCeilingMs);
    while (!lis.state().messagePaused && !ceiling.hasExpired()) {
      pollfd in{fd, POLLIN, 0};
      if (::poll(&in, 1, 20) <= 0) continue;
      char bytes[256];
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == '\x05' || bytes[i] == '\n') {
          ASSERT_EQ(::write(fd, "\x06", 1), 1);
        }
      }
    }
    ::close(fd);
    ASSERT_TRUE(lis.state().messagePaused);
  }
  startHost();
  lis.releasePausedMessage();
  ASSERT_TRUE(settledWith(lis)) << said().toStdString();
  const lissim::SimulatorState after = lis.state();
  EXPECT_EQ(after.messagesSent, 0) << said().toStdString();
  EXPECT_EQ(after.messagesGivenUp, 1);
  EXPECT_EQ(orderRows("ACC-N"), 0);
  EXPECT_EQ(deliveriesTo(lis), (QMap<QString, int>{{"N1", 1}})) << said().toStdString();
  EXPECT_EQ(bookings(owed), (QList<int>{0, 1}));
}

// A cancellation that meets its sample already in the lab's hands (its cup loaded, or under way with a
// result in hand) comes too late: the sample and its orders stay, the event log says so, and what the
// sample measures is linked to its order and reaches the LIS under its accession, never nameless.
TEST_F(LisRoad, ACancellationThatMeetsItsSampleOnTheAnalyserChangesNothingAndItsResultsGoWithTheAccession) {
  startHost();
  const struct {
    const char* name;
    const char* accession;
    bool measuring;  // else the lab has loaded its cup and the analyser has not begun
  } cases[] = {{"its cup loaded", "LATE-CUP", false}, {"measuring", "LATE-RUN", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString accession = QString::fromLatin1(c.accession);
    const QString patient = QStringLiteral("P|1|PID-L|||Lee^Ann||19700101|F");
    download({patient, QStringLiteral("O|1|%1||TSH|R|20261216080000").arg(accession),
              QStringLiteral("O|2|%1||FT4|R|20261216080000").arg(accession)});
    ASSERT_EQ(orderRows(accession), 2);
    ASSERT_EQ(samples(accession), 1);
    int32_t tsh = 0;
    if (c.measuring)
      tsh = tubeEnters(accession, 1);
    else
      db.execute("UPDATE Samples SET Sam_CupNum = 7 WHERE Sam_AccessionNum = ?", {accession});
    const qsizetype lateBefore = logged(0x80047CD9u).size();
    download({patient, QStringLiteral("O|1|%1||TSH|R|20261216080000|||||C").arg(accession),
              QStringLiteral("O|2|%1||FT4|R|20261216080000|||||C").arg(accession)});
    EXPECT_EQ(orderRows(accession), 2);
    EXPECT_EQ(samples(accession), 1);
    const QStringList late = logged(0x80047CD9u);
    ASSERT_EQ(late.size(), lateBefore + 2) << said().toStdString();
    for (const QString& text : late.mid(lateBefore)) {
      EXPECT_TRUE(text.contains(QStringLiteral("the cancellation came too late"))) << text.toStdString();
      EXPECT_TRUE(text.endsWith(QStringLiteral("its results will still be sent with accession %1").arg(accession)))
          << text.toStdString();
    }
    if (!c.measuring) tsh = tubeEnters(accession, 1);
    const int32_t ft4 = tubeEnters(accession, 2);
    EXPECT_EQ(linkedResult(accession, "TSH"), tsh);
    EXPECT_EQ(linkedResult(accession, "FT4"), ft4);
    finishes(tsh);
    finishes(ft4);
    ASSERT_TRUE(settled()) << said().toStdString();
    EXPECT_EQ(deliveries().value(accession), 2) << said().toStdString();
    // The LIS cancels once more, now that it holds the results: they went, and the note says so.
    download({patient, QStringLiteral("O|1|%1||TSH|R|20261216080000|||||C").arg(accession)});
    const QStringList after = logged(0x80047CD9u);
    ASSERT_EQ(after.size(), lateBefore + 3) << said().toStdString();
    EXPECT_TRUE(after.last().endsWith(QStringLiteral("its results went to the LIS with accession %1").arg(accession)))
        << after.last().toStdString();
    EXPECT_FALSE(after.last().contains(QStringLiteral("will still be sent"))) << after.last().toStdString();
  }
  EXPECT_EQ(deliveries().value(QString()), 0);
  EXPECT_TRUE(logged(0x80047CD7u).isEmpty());
}

// One message orders, cancels and orders again for one patient: the further order gets its sample, also
// when the LIS sends that message twice whole.
TEST_F(LisRoad, AnOrderAfterACancellationInOneMessageGetsItsSampleAlsoWhenTheMessageComesTwice) {
  startHost();
  download({"P|1|PID-O|||Oak^Ida||19700101|F", "O|1|OCO-0||TSH|R|20261216080000"});  // the headers differ from now on
  const int repeatsBefore = sim.state().repeatsSent;
  sim.injectFault(Fault::Repeat);
  download({"P|1|PID-O|||Oak^Ida||19700101|F", "O|1|OCO-1||TSH|R|20261216080000",
            "O|2|OCO-1||TSH|R|20261216080000|||||C", "O|3|OCO-1||FT4|R|20261216080000"});
  ASSERT_TRUE(settled()) << said().toStdString();
  EXPECT_EQ(sim.state().repeatsSent, repeatsBefore + 1);
  EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(LISTst_TestName) FROM LISTests WHERE LISTst_AccessionNum = 'OCO-1'").toString(),
            QStringLiteral("FT4"));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum = 'OCO-1' AND Sam_Status = 0").toInt(), 1);
  const int32_t ft4 = tubeEnters("OCO-1", 2);
  EXPECT_EQ(linkedResult("OCO-1", "FT4"), ft4);
}

// An LIS whose header never changes (a fixed control id, no time) cannot have a repeat told by its
// header: an order it sends again after its cancellation is stored with its sample, and a copy of an open
// order is known by its content and said.
class ConstantHeaderLisRoad : public LisRoad {
 protected:
  static lissim::SimulatorOptions options() {
    lissim::SimulatorOptions o = lineSimOptions();
    o.fixedHeader = true;
    return o;
  }
  ConstantHeaderLisRoad() : LisRoad(options()) {}
};

TEST_F(ConstantHeaderLisRoad, AnOrderSentAgainAfterItsCancellationIsStoredAndACopyIsSaid) {
  startHost();
  const QString patient = QStringLiteral("P|1|PID-K|||Kay^Ed||19700101|M");
  const QString order = QStringLiteral("O|1|KON-1||TSH|R|20261216080000");
  download({patient, order});
  download({patient, order + QStringLiteral("|||||C")});
  ASSERT_EQ(orderRows("KON-1"), 0);
  ASSERT_EQ(samples("KON-1"), 0);
  download({patient, order});
  EXPECT_EQ(orderRows("KON-1"), 1);
  EXPECT_EQ(samples("KON-1"), 1);
  download({patient, order});
  EXPECT_EQ(orderRows("KON-1"), 1);
  EXPECT_EQ(samples("KON-1"), 1);
  EXPECT_EQ(logged(0x80047CD1u), QStringList{"accession KON-1, test TSH, patient PID-K"}) << said().toStdString();
}

// A LIS that names the patient only in its first order sends the later ones without a name: they are of
// the patient their id names, not held as another patient's.
TEST_F(LisRoad, ALaterOrderWithoutThePatientsNameJoinsItsPatient) {
  startHost();
  download({"P|1|PID-N|||Nye^Bea||19700101|F", "O|1|NOM-1||TSH|R|20261216080000"});
  download({"P|1|PID-N", "O|1|NOM-1||FT4|R|20261216080000"});
  EXPECT_TRUE(logged(0x80047CD6u).isEmpty()) << logged(0x80047CD6u).join('\n').toStdString();
  EXPECT_EQ(orderRows("NOM-1"), 2);
  EXPECT_EQ(samples("NOM-1"), 1);
}

// The LIS sends an open order again with another priority (routine to stat): the order takes it, and the
// event log says so; the same order with its own priority again is a copy.
TEST_F(LisRoad, AChangedPriorityOfAnOpenOrderIsTakenAndSaid) {
  startHost();
  const QString patient = QStringLiteral("P|1|PID-P|||Pry^Al||19700101|M");
  download({patient, "O|1|PRI-1||TSH|R|20261216080000"});
  download({patient, "O|1|PRI-1||TSH|S|20261216080000"});
  EXPECT_EQ(orderRows("PRI-1"), 1);
  EXPECT_EQ(samples("PRI-1"), 1);
  EXPECT_EQ(db.scalar("SELECT LISTst_Priority FROM LISTests WHERE LISTst_AccessionNum = 'PRI-1'").toString(),
            QStringLiteral("S"));
  EXPECT_EQ(logged(0x80047CDAu),
            QStringList{"accession PRI-1, test TSH, patient PID-P, requested 20261216080000: priority S taken in place of R"});
  download({patient, "O|1|PRI-1||TSH|S|20261216080000"});
  EXPECT_EQ(logged(0x80047CDAu).size(), 1);
  EXPECT_EQ(logged(0x80047CD1u).size(), 1);
}

// Queries and result-upload requests of the LIS are not answered; the event log says so, naming what was
// asked for.
TEST_F(LisRoad, AQueryFromTheLisIsSaidNamingItsSpecimen) {
  startHost();
  const struct {
    const char* name;
    const char* record;
    const char* asked;
  } cases[] = {{"orders of a specimen", "Q|1|^SPEC-Q1||ALL||||||||O", "specimen SPEC-Q1, tests ALL"},
               {"results of a patient's specimen", "Q|1|PID-Q^SPEC-Q2||TSH||||||||F", "specimen SPEC-Q2 of patient PID-Q, tests TSH"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = logged(0x80047689u).size();
    download({QString::fromLatin1(c.record)});
    const QStringList told = logged(0x80047689u);
    ASSERT_EQ(told.size(), before + 1) << said().toStdString();
    EXPECT_TRUE(told.last().startsWith(QStringLiteral("The LIS asked for %1 (query 1)").arg(QLatin1String(c.asked))))
        << told.last().toStdString();
  }
}

// Whether a stored sample is of an order's patient is asked three ways: is the order held as another
// patient's, does it join the patient's waiting sample, is the sample's result linked to it. On the
// awkward cases (case, blanks at either end, an empty or missing name, no patient id) all three give the
// one answer: the same patient, another patient, or (a sample without a patient id) neither.
TEST_F(LisRoad, TheThreeRoadsThatComparePatientsAgree) {
  startHost();
  enum class Is { Same, Other, Neither };
  const struct {
    const char* name;
    QVariant id, last, first;  // the waiting sample's patient, as the lab typed it
    Is is;
  } cases[] = {{"other case", "pid-s", "DOE", "jane", Is::Same},
               {"blanks at either end", " PID-S ", " Doe", "Jane ", Is::Same},
               {"empty name", "PID-S", "", "", Is::Same},
               {"missing name", "PID-S", QVariant(), QVariant(), Is::Same},
               {"first name missing, last name in other case", "PID-S", "doe ", QVariant(), Is::Same},
               {"another id", "PID-T", "Doe", "Jane", Is::Other},
               {"another name", "PID-S", "Roe", "Jane", Is::Other},
               {"no id, another name", "", "Roe", "Jane", Is::Other},
               {"no id", QVariant(), "Doe", "Jane", Is::Neither},
               {"blank id", "  ", "Doe", "", Is::Neither}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString accession = QStringLiteral("SAME-%1").arg(++n);
    const int32_t sample = db.addSample(1, 0, 0, accession);
    db.execute("UPDATE PatientSamples SET PS_Identifier = ?, PS_LName = ?, PS_FName = ? WHERE PS_SamplesID = ?",
               {c.id, c.last, c.first, sample});
    const qsizetype heldBefore = logged(0x80047CD6u).size();
    download({"P|1|PID-S|||Doe,Jane||19700101|F", QStringLiteral("O|1|%1||TSH|R|20261216080000").arg(accession)});
    const bool held = logged(0x80047CD6u).size() > heldBefore;
    const bool joined = samples(accession) == 1 && orderRows(accession) == 1;
    if (held)  // as a person stores it, to see whether the sample's result would be linked to it
      db.execute("INSERT INTO LISTests (LISTst_AccessionNum, LISTst_TestName, LISTst_PatientID, LISTst_LastName, "
                 "LISTst_FirstName, LISTst_SampleType) VALUES (?, 'TSH', 'PID-S', 'Doe', 'Jane', 1)",
                 {accession});
    const int32_t result = tubeOfSampleEnters(sample, 1);
    const bool linked = linkedResult(accession, "TSH") == result;
    EXPECT_EQ(held, c.is == Is::Other) << said().toStdString();
    EXPECT_EQ(joined, c.is == Is::Same);
    EXPECT_EQ(linked, c.is == Is::Same);
  }
}

// A LIS's header proves nothing alone: a control id that cycles (1 to 10, no time), a LIS restarted to id 1,
// or two messages in one second reuse a header for new orders, and an order cancelled and sent again
// unchanged under a reused id is new again. Each new order is stored with its sample; only a message whose
// content is the last one's again (the LIS missed our acknowledgement) is a copy.
TEST_F(LisRoad, AMessageIsACopyOnlyWhenItsContentIsWhateverItsHeaderSays) {
  startHost();
  download({"P|1|PID-H0|||Hay,Ann||19700101|F", "O|1|HDR-0||TSH|R|20261216080000"});  // the headers differ from now on
  const auto patient = [](int n) { return QStringLiteral("P|1|PID-H%1|||Hay,Ann%1||19700101|F").arg(n); };
  const auto order = [](const QString& accession, const QString& test = QStringLiteral("TSH")) {
    return QStringLiteral("O|1|%1||%2|R|20261216080000").arg(accession, test);
  };
  // Every order stored once, with its one sample.
  const auto storedWithItsSample = [&](const QStringList& accessions) {
    for (const QString& accession : accessions) {
      SCOPED_TRACE(accession.toStdString());
      EXPECT_EQ(orderRows(accession), 1) << said().toStdString();
      EXPECT_EQ(samples(accession), 1) << said().toStdString();
    }
  };
  {
    SCOPED_TRACE("cycling ids 1 to 10, five patients in turn");
    QStringList accessions;
    for (int m = 0; m < 14; ++m) {
      sim.setHeaderStamp(QString::number(m % 10 + 1), QString());
      accessions << QStringLiteral("CYC-%1").arg(m);
      download({patient(m % 5), order(accessions.last())});
    }
    storedWithItsSample(accessions);
  }
  {
    SCOPED_TRACE("an order cancelled and sent again unchanged under a reused id");
    sim.setHeaderStamp(QStringLiteral("1"), QString());
    download({patient(7), order(QStringLiteral("RSN-1"))});
    sim.setHeaderStamp(QStringLiteral("2"), QString());
    download({patient(7), order(QStringLiteral("RSN-1")) + QStringLiteral("|||||C")});
    ASSERT_EQ(orderRows(QStringLiteral("RSN-1")), 0);
    sim.setHeaderStamp(QStringLiteral("1"), QString());
    download({patient(7), order(QStringLiteral("RSN-1"))});
    storedWithItsSample({QStringLiteral("RSN-1")});
  }
  {
    SCOPED_TRACE("a LIS restarted to id 1");
    QStringList accessions;
    for (int phase = 0; phase < 2; ++phase)
      for (int id = 1; id <= 3; ++id) {
        sim.setHeaderStamp(QString::number(id), QString());
        accessions << QStringLiteral("RST-%1-%2").arg(phase).arg(id);
        download({patient(10 + id), order(accessions.last())});
      }
    storedWithItsSample(accessions);
  }
  {
    SCOPED_TRACE("two messages in one second");
    sim.setHeaderStamp(QString(), QStringLiteral("20261216101010"));
    download({patient(20), order(QStringLiteral("SEC-1"))});
    download({patient(20), order(QStringLiteral("SEC-2"))});
    storedWithItsSample({QStringLiteral("SEC-1"), QStringLiteral("SEC-2")});
  }
  sim.clearHeaderStamp();
  // Nothing was held or taken for a copy.
  EXPECT_TRUE(logged(0x80047CD1u).isEmpty()) << logged(0x80047CD1u).join('\n').toStdString();
  EXPECT_TRUE(logged(0x80047CD6u).isEmpty()) << logged(0x80047CD6u).join('\n').toStdString();
}

// An order under a patient record without a patient id, or with no patient record before it, is refused,
// and the event log names its accession and test, and the name the LIS gave.
TEST_F(LisRoad, AnOrderRefusedForAMissingPatientIdNamesItsAccessionAndName) {
  startHost();
  const struct {
    const char* name;
    QStringList records;
    const char* said;
  } cases[] = {{"no patient id", {"P|1||||Nid,Ann||19700101|F", "O|1|NOID-1||TSH|R|20261216080000"},
                "accession NOID-1, test TSH: its patient record (name Nid,Ann) has no patient id; not stored"},
               {"no patient record", {"O|1|NOPAT-1||FT4|R|20261216080000"},
                "accession NOPAT-1, test FT4: no patient record before it in its message; not stored"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = logged(0x80047CC4u).size();
    download(c.records);
    const QStringList refused = logged(0x80047CC4u);
    ASSERT_EQ(refused.size(), before + 1) << said().toStdString();
    EXPECT_EQ(refused.last(), QString::fromLatin1(c.said));
  }
  EXPECT_EQ(orderRows("NOID-1") + orderRows("NOPAT-1") + samples("NOID-1") + samples("NOPAT-1"), 0);
}

// The LIS takes a message of results but its answer to the last frame is lost: the host sends the results
// again in the same run, and the event log names those the LIS may now hold twice (as a start does), the
// failure said as a message the LIS may have taken.
TEST_F(LisRoad, AnAnswerLostAfterTheLastFrameIsSaidAsResultsTheLisMayHoldTwice) {
  startHost();
  const int32_t first = finished(1, 20, "TWO-1");
  const int32_t second = finished(1, 20, "TWO-2");
  sim.injectFault(Fault::HoldReply);
  announce(2, first, 1);  // goes at once, alone; the second waits for its answer
  announce(2, second, 1);
  ASSERT_TRUE(settled()) << said().toStdString();
  // The LIS holds the first twice: the lab is told so, by the result and its sample.
  EXPECT_EQ(deliveries(), (QMap<QString, int>{{"TWO-1", 2}, {"TWO-2", 1}})) << said().toStdString();
  EXPECT_EQ(logged(0x80047CD3u), QStringList{QStringLiteral("result %1 of sample TWO-1").arg(first)}) << said().toStdString();
  const QStringList failed = logged(0x80047683u);
  ASSERT_FALSE(failed.isEmpty()) << said().toStdString();
  for (const QString& text : failed) {
    EXPECT_TRUE(text.startsWith(QStringLiteral("The results message may have reached the LIS"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("did not get through"))) << text.toStdString();
  }
  EXPECT_EQ(bookings(first), (QList<int>{0, 1}));
  EXPECT_EQ(bookings(second), (QList<int>{0, 1}));
}

// A patient result of a kit past its date (stored as such, status 31, or analysed after the kit's last day)
// is not sent by itself, as it would reach the LIS as a plain final result; a person may still send it by
// hand (its tag set, the next start sends it). A control of such a kit and a patient result of a kit in
// date go as before.
TEST_F(LisRoad, APatientResultOfAnExpiredKitWaitsForAPersonAndGoesWhenSentByHand) {
  startHost();
  const struct {
    const char* name;
    int type, status, kit;  // kit 1 in date, kit 6 past its date at the results' analysis
    bool goes;
  } cases[] = {{"patient, stored as kit expired", 1, 31, 1, false},
               {"patient, analysed after the kit's last day", 1, 20, 6, false},
               {"control, stored as kit expired", 2, 31, 1, true},
               {"patient, kit in date", 1, 20, 1, true}};
  QList<int32_t> ids;
  int n = 0;
  for (const auto& c : cases) {
    const int32_t id = db.addResult(db.addSample(static_cast<int16_t>(c.type), 20, 1, QStringLiteral("EXP-%1").arg(++n)),
                                    c.kit, c.status);
    db.execute("UPDATE Results SET Res_CalcAnswer = 1.5, Res_TimeAnalyzed = ? WHERE Res_ID = ?",
               {strongbox::testsupport::StrongboxTestDatabase::kFixedNow, id});
    announce(2, id, c.type);
    ids << id;
  }
  ASSERT_TRUE(settled()) << said().toStdString();
  for (int i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(deliveries().value(QStringLiteral("EXP-%1").arg(i + 1)), cases[i].goes ? 1 : 0) << said().toStdString();
    EXPECT_EQ(bookings(ids[i]), cases[i].goes ? (QList<int>{0, 1}) : (QList<int>{0, 0}));
  }
  // By hand: tagged while the host is stopped, sent by the next start.
  stopHost();
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID IN (?, ?)", {ids[0], ids[1]});
  startHost();
  ASSERT_TRUE(settled()) << said().toStdString();
  EXPECT_EQ(deliveries().value("EXP-1"), 1) << said().toStdString();
  EXPECT_EQ(deliveries().value("EXP-2"), 1) << said().toStdString();
}

TEST_F(LisRoad, NamesInLatin1AreOnePatientInAnyCaseAndStoredAsWritten) {
  startHost();
  namesAsTheLabWritesThem();
}

// A LIS set up for UTF-8 ([LIS] CHARACTER_SET in the settings store).
class Utf8LisRoad : public LisRoad {
 protected:
  static lissim::SimulatorOptions options() {
    lissim::SimulatorOptions o = lineSimOptions();
    o.utf8 = true;
    return o;
  }
  Utf8LisRoad() : LisRoad(options()) { platform::SettingsStore::setValue("LIS", "CHARACTER_SET", "UTF-8"); }
  ~Utf8LisRoad() override {
    stopHost();
    platform::SettingsStore::remove("LIS", "CHARACTER_SET");
  }
};

TEST_F(Utf8LisRoad, NamesInUtf8AreOnePatientInAnyCaseAndStoredAsWritten) {
  startHost();
  namesAsTheLabWritesThem();
}

// A character set the system does not know keeps the LIS from starting, and the host says which setting.
TEST_F(Utf8LisRoad, AnUnknownCharacterSetKeepsTheLisOffNamingTheSetting) {
  platform::SettingsStore::setValue("LIS", "CHARACTER_SET", "EBCDIC");
  EXPECT_FALSE(link.start());
  EXPECT_TRUE(said().contains(QStringLiteral("CHARACTER_SET under [LIS] in %1 is \"EBCDIC\"")
                                  .arg(platform::SettingsStore::filePath())))
      << said().toStdString();
}

}  // namespace
