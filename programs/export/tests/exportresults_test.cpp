// ExportResults served on a private session bus (the test runs under dbus-run-session): a client's
// generated proxy on a connection of its own calls StartApp, GetProcessID and EndApp, and hears the
// screen's events as D-Bus signals.
#include "programs/export/exportresults.h"

#include "exportresultsproxy.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "platform/dbusclass/testing/privatebus.h"
#include "programs/export/exportresultsbusadaptor.h"
#include "programs/export/tests/exportfixture.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <unistd.h>

namespace outfeed::testing {
namespace {

const QString kService = QStringLiteral("org.varenlux.Outfeed");
const QString kPath = QStringLiteral("/ExportResults");

// A screen that records what its owner asked; the test raises its signals.
class RecordingScreen : public IExportScreen {
 public:
  explicit RecordingScreen(QStringList& log) : m_log(log) {}
  void Load() override { m_log << QStringLiteral("Load"); }
  void Show() override { m_log << QStringLiteral("Show"); }
  void Hide() override { m_log << QStringLiteral("Hide"); }
  void Unload() override { m_log << QStringLiteral("Unload"); }
  void UpdateTestList() override { m_log << QStringLiteral("UpdateTestList"); }

 private:
  QStringList& m_log;
};

class ExportResultsTest : public ExportFixture {
 protected:
  QStringList log;
  RecordingScreen* screen = nullptr;
  ExportResults server{[this] {
    auto made = std::make_unique<RecordingScreen>(log);
    screen = made.get();
    return made;
  }};
  platform::dbusclass::DBusClassServer registration{QDBusConnection::sessionBus(), kService, kPath};
  QDBusConnection clientBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
  std::unique_ptr<OrgVarenluxOutfeedExportResultsInterface> client;

  void SetUp() override {
    Globals().g_bStandalone = false;
    QString why;
    ASSERT_TRUE(registration.Register(&server, &why)) << why.toStdString();
    new ExportResultsBusAdaptor(&server, QDBusConnection::sessionBus());  // owned by the server object
    client = std::make_unique<OrgVarenluxOutfeedExportResultsInterface>(kService, kPath, clientBus);
  }
  void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

  // The signals cross the bus: the event loop runs until they have come (or a generous while passed).
  static bool eventually(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    // True once `done` has said so, even if it would not say so again (a thread seen asleep).
    for (;;) {
      if (done()) return true;
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
  // The server answers on this thread: wait for the reply with the event loop running.
  template <typename Reply>
  static Reply wait(Reply reply) {
    while (!reply.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();
    return reply;
  }
};

TEST_F(ExportResultsTest, AHiddenStartLoadsTheScreenAndEveryLaterStartShowsIt) {
  wait(client->StartApp(40, 0xEDF2BD, true));
  EXPECT_EQ(log, (QStringList{"Load"}));
  EXPECT_EQ(Globals().g_lSizeAdjustment, 40);
  EXPECT_EQ(Globals().g_lBackColor, 0xEDF2BDu);
  // The colour is 0xBBGGRR (red in the low byte), the strip twips of the screen.
  EXPECT_EQ(Globals().backColor(), QColor(0xBD, 0xF2, 0xED));
  const int32_t strip = Globals().g_lSizeAdjustment;
  Globals().g_lSizeAdjustment = 1440;
  EXPECT_EQ(Globals().sizeAdjustmentPixels(), std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
  Globals().g_lSizeAdjustment = strip;
  ASSERT_TRUE(Globals().g_objStringRetriever);
  wait(client->StartApp(40, 0, true));
  EXPECT_EQ(log, (QStringList{"Load", "Show", "UpdateTestList"}));
  EXPECT_EQ(wait(client->GetProcessID()).value(), static_cast<int>(::getpid()));

  wait(client->EndApp());
  EXPECT_EQ(log.last(), QStringLiteral("Unload"));
  EXPECT_FALSE(Globals().g_objStringRetriever);
  EXPECT_EQ(server.screen(), nullptr);
  // After EndApp a new screen shows at once, whatever bHideForm says, and the configuration is not
  // read again.
  Globals().g_sInstrumentID = QStringLiteral("kept");
  log.clear();
  wait(client->StartApp(0, 0, true));
  EXPECT_EQ(log, (QStringList{"Show", "UpdateTestList"}));
  EXPECT_EQ(Globals().g_sInstrumentID, QStringLiteral("kept"));
}

TEST_F(ExportResultsTest, TheScreensEventsReachTheClientAsSignals) {
  QSignalSpy closed(client.get(), &OrgVarenluxOutfeedExportResultsInterface::CloseButtonClicked);
  QSignalSpy enabled(client.get(), &OrgVarenluxOutfeedExportResultsInterface::ExportFormEnabled);
  QSignalSpy fatal(client.get(), &OrgVarenluxOutfeedExportResultsInterface::FatalError);
  QSignalSpy help(client.get(), &OrgVarenluxOutfeedExportResultsInterface::DisplayHelpMenu);
  wait(client->StartApp(0, 0, false));
  ASSERT_NE(screen, nullptr);
  emit screen->FormEnabled(false);
  emit screen->FormEnabled(true);
  emit screen->DisplayHelpMenu(1051);
  emit screen->FatalError(13, QStringLiteral("x|frmExport::SScmdExport_Click"), QStringLiteral("Type mismatch"));
  emit screen->CloseForm();
  EXPECT_EQ(log.last(), QStringLiteral("Hide"));  // hidden before the host hears it
  ASSERT_TRUE(eventually([&] { return closed.count() == 1 && enabled.count() == 2 && help.count() == 1 && fatal.count() == 1; }));
  EXPECT_EQ(enabled.at(0).at(0).toBool(), false);
  EXPECT_EQ(enabled.at(1).at(0).toBool(), true);
  EXPECT_EQ(help.at(0).at(0).toInt(), 1051);
  EXPECT_EQ(fatal.at(0).at(0).toInt(), 13);
  EXPECT_EQ(fatal.at(0).at(1).toString(), QStringLiteral("x|frmExport::SScmdExport_Click"));
  EXPECT_EQ(fatal.at(0).at(2).toString(), QStringLiteral("Type mismatch"));
}

TEST_F(ExportResultsTest, AFailureInStartAppComesOnlyAsTheFatalErrorEvent) {
  setPath(QStringLiteral("PATH_TO_MAINDB"), folderPath(QStringLiteral("missing.db")));
  QSignalSpy fatal(client.get(), &OrgVarenluxOutfeedExportResultsInterface::FatalError);
  wait(client->StartApp(0, 0, false));  // no error in the reply
  ASSERT_TRUE(eventually([&] { return fatal.count() == 1; }));
  EXPECT_TRUE(fatal.at(0).at(1).toString().endsWith(QStringLiteral("|modGlobals::Init_Variables|ExportResults::StartApp")))
      << fatal.at(0).at(1).toString().toStdString();
  EXPECT_TRUE(log.isEmpty());
  EXPECT_FALSE(server.started());
}

TEST_F(ExportResultsTest, TheServerFollowsEachCallerAndEndsWhenTheLastHasLeft) {
  QSignalSpy gone(&registration, &platform::dbusclass::DBusClassServer::CallerGone);
  QSignalSpy ended(&registration, &platform::dbusclass::DBusClassServer::Ended);
  registration.FollowCaller(clientBus.baseService());
  registration.FollowCaller(QStringLiteral(":1.9999"));  // a caller already gone is let go at once
  EXPECT_TRUE(registration.Follows(clientBus.baseService()));
  EXPECT_FALSE(registration.Follows(QStringLiteral(":1.9999")));
  ASSERT_EQ(gone.count(), 1);
  EXPECT_EQ(ended.count(), 0);
  // The connection closes when its last user lets go of it.
  client.reset();
  clientBus = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  ASSERT_TRUE(eventually([&] { return ended.count() == 1; }));
  EXPECT_EQ(gone.count(), 2);
  EXPECT_EQ(ended.at(0).at(0).toString(), QStringLiteral("the last client left the bus"));
}

}  // namespace
}  // namespace outfeed::testing

namespace outfeed::testing {
namespace {

// A call with arguments the method does not take is answered InvalidArgs, and does nothing; a method
// the interface lacks UnknownMethod; the description lists each method once, as the interface has it.
TEST_F(ExportResultsTest, WrongArgumentsAreAnsweredAsSuchAndChangeNothing) {
  using platform::dbusclass::testing::WrongCall;
  const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
  const std::vector<WrongCall> calls{
      {"StartApp", {QStringLiteral("40"), QStringLiteral("0"), QStringLiteral("true")}, invalidArgs},
      {"StartApp", {40, 0u}, invalidArgs},
      {"StartApp", {40, 0, true}, invalidArgs},  // the colour as a signed number
      {"EndApp", {1}, invalidArgs},
      {"GetProcessID", {QStringLiteral("mine")}, invalidArgs},
      {"Restart", {}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
  };
  EXPECT_EQ(platform::dbusclass::testing::answersTo(clientBus, kService, kPath, QStringLiteral("org.varenlux.Outfeed.ExportResults"),
                                                    calls)
                .join('\n')
                .toStdString(),
            platform::dbusclass::testing::errorsOf(calls).join('\n').toStdString());
  EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
  EXPECT_EQ(server.screen(), nullptr);
  // The right calls still go through.
  EXPECT_EQ(wait(client->GetProcessID()).value(), static_cast<int>(::getpid()));
  wait(client->StartApp(0, 0, true));
  wait(client->EndApp());
  EXPECT_EQ(log, (QStringList{"Load", "Unload"}));
  const QString xml = platform::dbusclass::testing::answerTo(
                          clientBus, QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                                    QStringLiteral("Introspect")))
                          .arguments()
                          .value(0)
                          .toString();
  for (const char* method : {"StartApp", "EndApp", "GetProcessID"})
    EXPECT_EQ(xml.count(QStringLiteral("<method name=\"%1\"").arg(QLatin1String(method))), 1) << method << xml.toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("<arg name=\"lBackColor\" type=\"u\" direction=\"in\"/>"))) << xml.toStdString();
}

}  // namespace
}  // namespace outfeed::testing
