// The host's LIS side against the LIS simulator: it stays off without an LIS mode, and with one it
// starts the LIS manager from the settings, says what the LIS does (an upload acknowledged, a
// download received, a failure, which also goes to the event log) and ends cleanly, twice in one
// process.
#include "host/lislink.h"
#include "lis/manager/resultbooking.h"
#include "lis/manager/tests/lislinefixture.h"
#include "platform/astm/recorddictionary.h"
#include "platform/db/connection.h"

namespace {

class HostLis : public ::testing::Test {
 protected:
  HostLis() {
    // LIS events come queued to this thread, as they come to the host's main loop.
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    platform::astm::ASTMSingletons::resetForTests();
    platform::astm::ASTMSingletons().Link()->setTimers(platform::astm::LinkTimers{}.scaled(0.1));
    platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", sim.devicePath());
    // The line's connection string, baud rate and port are the demo catalogue's.
    db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = 2, IC_LISPassword = 'Secret', "
               "IC_LISSenderID = 'VL1000', IC_LISReceiverID = 'LIS'");
  }
  ~HostLis() override {
    link.shutDown();
    platform::astm::ASTMSingletons::resetForTests();
  }

  static bool pumpUntil(const std::function<bool()>& done) { return hostlink::testsupport::pumpEventsUntil(done); }
  bool pumpUntilSaid(const QString& part) {
    return pumpUntil([&] { return !lines.filter(part).isEmpty(); });
  }
  // askedAgain: a resend a person asked for, of results the LIS acknowledged before.
  void send(std::initializer_list<int32_t> list, bool askedAgain = false) {
    auto d = platform::astm::RecordDictionary::create();
    for (int32_t id : list)
      d->addField(id, askedAgain ? QVariant(QString::fromLatin1(hostlink::ResultBooking::kAskedAgain)) : QVariant(id));
    link.command()->SendResults(d);
  }

  strongbox::testsupport::StrongboxTestDatabase db;
  lissim::LisSimulator sim{hostlink::testsupport::lineSimOptions()};
  QStringList lines;
  host::LisLink link{host::EventLogBook(db.errorsPath(), db.languagesPath(), "lab1"),
                     [this](const QString& line) { lines << line; }};
};

TEST_F(HostLis, StaysOffWithoutAnLisMode) {
  db.execute("UPDATE VarenluxConfiguration SET IC_LISMode = 0");
  EXPECT_FALSE(link.start());
  EXPECT_FALSE(link.running());
  EXPECT_EQ(lines.filter("the LIS manager is not started").size(), 1);
}

TEST_F(HostLis, ALineGivenForTheRunIsUsedAndTheSettingsKeepTheLabsLine) {
  // The settings name a line that is not there; the run is given the simulator's.
  platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", "/nonexistent/ttyLab");
  const int32_t result = db.addResult(db.addSample(1, 20, 4, "G1"), 1, 20);
  ASSERT_TRUE(link.start(sim.devicePath()));
  EXPECT_EQ(lines.filter(QStringLiteral("LIS manager started on the LIS line %1 (--lis-device)").arg(sim.devicePath())).size(), 1)
      << lines.join('\n').toStdString();
  send({result});
  ASSERT_TRUE(pumpUntilSaid(QStringLiteral("results acknowledged by the LIS and booked: %1").arg(result)));
  link.shutDown();
  EXPECT_EQ(platform::SettingsStore::value("Paths", "LIS_SERIAL_DEVICE").value_or(""), "/nonexistent/ttyLab");
  // Started again without one, the settings' line is the one tried.
  lines.clear();
  link.start();
  EXPECT_EQ(lines.filter("on the LIS line /nonexistent/ttyLab (Paths/LIS_SERIAL_DEVICE)").size(), 1)
      << lines.join('\n').toStdString();
}

TEST_F(HostLis, StartsFromTheSettingsSaysWhatTheLisDoesAndEndsCleanly) {
  const int32_t sample = db.addSample(1, 20, 4, "H1");
  const int32_t result = db.addResult(sample, 1, 20);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    lines.clear();
    ASSERT_TRUE(link.start());
    EXPECT_TRUE(link.running());
    send({result}, round > 1);  // the second round as a person asks for it again
    // Booked by the manager as the acknowledgement came, each round once.
    ASSERT_TRUE(pumpUntilSaid(QStringLiteral("results acknowledged by the LIS and booked: %1").arg(result)));
    EXPECT_EQ(db.scalar("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?", {result}).toInt(), round);
    sim.queueDownload(QStringLiteral("D%1").arg(round), {"TSH"});
    ASSERT_TRUE(pumpUntilSaid("the LIS has ended its message"));
    ASSERT_TRUE(pumpUntilSaid("the LIS begins to send"));
    // A send of nothing that exists is an error event: said and logged.
    ASSERT_TRUE(pumpUntil([&] { return !link.command()->InSessionFlag(); }));
    send({999999});
    ASSERT_TRUE(pumpUntilSaid("warning 0x80047CBD"));
    // Said in words, without the procedures it passed through: the event log keeps those.
    const QString said = lines.filter("warning 0x80047CBD").first();
    const QString source = platform::db::Connection::open(db.errorsPath())
                               ->scalar("SELECT Source FROM ZEPErrors WHERE Number = ? ORDER BY rowid DESC LIMIT 1",
                                        {hostlink::LIS_MGR_ERROR_NO_RESULTS})
                               .toString();
    ASSERT_FALSE(source.isEmpty());
    EXPECT_FALSE(said.contains(source)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("warning 0x80047CBD: "))) << said.toStdString();
    link.shutDown();
    EXPECT_FALSE(link.running());
    EXPECT_EQ(lines.filter("LIS manager stopped").size(), 1);
    if (qEnvironmentVariableIsSet("VL_HOST_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(lines.join('\n')));
  }
  EXPECT_EQ(sim.state().results.size(), 2);
  const auto errors = platform::db::Connection::open(db.errorsPath());
  EXPECT_EQ(errors->scalar("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?",
                           {hostlink::LIS_MGR_ERROR_NO_RESULTS}).toInt(), 2);
}

}  // namespace

namespace {

TEST_F(HostLis, ALineThatCannotBeOpenedIsSaidAndTheLinkStillEndsCleanly) {
  platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", "/nonexistent/ttyLIS");
  const int32_t result = db.addResult(db.addSample(1, 20, 4, "H2"), 1, 20);
  ASSERT_TRUE(link.start());
  send({result});
  ASSERT_TRUE(pumpUntilSaid("error " + host::EventLogBook::hexNumber(hostlink::LIS_MGR_ERROR_LIS_UNAVAILABLE)));
  // Which line, which setting names it, and what to correct.
  const QString line = QStringLiteral("on the LIS line /nonexistent/ttyLIS (Paths/LIS_SERIAL_DEVICE)");
  // Never said to have started on a line it cannot use.
  EXPECT_TRUE(lines.filter("LIS manager started").isEmpty()) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.filter("LIS manager running without a usable line " + line +
                         ": the LIS line /nonexistent/ttyLIS (Paths/LIS_SERIAL_DEVICE) does not exist")
                .size(),
            1)
      << lines.join('\n').toStdString();
  // The send's error carries why the line is not open.
  EXPECT_FALSE(lines.filter("LIS unavailable [Cannot open /nonexistent/ttyLIS: No such file or directory] " + line).isEmpty())
      << lines.join('\n').toStdString();
  link.shutDown();
  EXPECT_EQ(lines.filter("LIS manager stopped").size(), 1);
  if (qEnvironmentVariableIsSet("VL_HOST_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(lines.join('\n')));
}

}  // namespace

namespace {

TEST_F(HostLis, WithoutADeviceOrPortNumberItSaysWhichSettingsNameTheLine) {
  platform::SettingsStore::remove("Paths", "LIS_SERIAL_DEVICE");
  db.execute("UPDATE VarenluxConfiguration SET IC_LISComPort = 0");
  link.start();  // the manager reports its own failure as an event
  EXPECT_EQ(lines.filter("on the LIS line none (IC_LISComPort 0)").size(), 1) << lines.join('\n').toStdString();
  const QStringList advice = lines.filter("no LIS line is named");
  ASSERT_EQ(advice.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(advice.first().contains("IC_LISComPort")) << advice.first().toStdString();
  EXPECT_TRUE(advice.first().contains("Paths/LIS_SERIAL_DEVICE in " + platform::SettingsStore::filePath()))
      << advice.first().toStdString();
}

}  // namespace
