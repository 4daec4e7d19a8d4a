// EditReport on a private session bus (the test runs under dbus-run-session): first served from this
// process and called through the generated proxy on a connection of the host's own; then the real
// program, which the bus starts from its service file, ends when the editing ends, the host leaves,
// nobody calls it after its start or its bus ends, and leaves no lock behind.
#include "programs/layouteditor/editreport.h"

#include "editreportproxy.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/tmpdirunchanged.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "platform/dbusclass/testing/privatebus.h"
#include "platform/reporting/preview/reportpreview.h"
#include "programs/layouteditor/editreportbusadaptor.h"
#include "programs/layouteditor/layoutdesigner.h"
#include "programs/layouteditor/layoutsmitherrors.h"
#include "programs/layouteditor/tests/editorfixture.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>

#include <functional>

namespace layoutsmith {
namespace {

const QString kService = QStringLiteral("org.varenlux.Layoutsmith");
const QString kPath = QStringLiteral("/EditReport");
using Proxy = OrgVarenluxLayoutsmithEditReportInterface;

using platform::dbusclass::testing::eventually;
using platform::dbusclass::testing::commandLineOf;
using platform::dbusclass::testing::processEnded;

const auto* const tmpdirCheck = ::testing::AddGlobalTestEnvironment(new platform::testing::TmpdirUnchanged);

template <typename Reply>
Reply wait(Reply reply) {
  eventually([&] { return reply.isFinished(); });
  return reply;
}

bool served() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }
uint servingPid() { return QDBusConnection::sessionBus().interface()->servicePid(kService).value(); }

class EditReportBusTest : public testing::EditorTest {
 protected:
  QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));

  void TearDown() override {
    host = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  }
  // The program the bus starts takes this test's settings and the offscreen platform.
  static void activationEnvironment(QDBusConnection bus = QDBusConnection::sessionBus(), const QMap<QString, QString>& more = {}) {
    QMap<QString, QString> variables{
        {QString::fromLatin1(platform::SettingsStore::kLocationVariable), qEnvironmentVariable(platform::SettingsStore::kLocationVariable)},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
    variables.insert(more);
    ASSERT_TRUE(platform::dbusclass::testing::setActivationEnvironment(bus, variables));
  }
  // The editor served from this process, on its bus adaptor.
  static void serve(EditReport& editor, platform::dbusclass::DBusClassServer& registration) {
    new EditReportBusAdaptor(&editor, QDBusConnection::sessionBus());  // owned by the editor
    QString why;
    ASSERT_TRUE(registration.Register(&editor, &why)) << why.toStdString();
  }
  // A lone introspection starts the program on `bus`: its process.
  static uint startedByIntrospection(QDBusConnection bus) {
    const QDBusMessage introspect = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                                   QStringLiteral("Introspect"));
    const QDBusMessage answer = bus.call(introspect);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    return bus.interface()->servicePid(kService).value();
  }
  // The program ended as it should: its lock beside the layout is gone (a killed program leaves it).
  void expectEndedCleanly(uint pid) {
    EXPECT_TRUE(eventually([pid] { return processEnded(pid); })) << "vl-layouteditor " << pid << " still runs";
    EXPECT_FALSE(QFile::exists(layoutPath() + QStringLiteral(".lock")));
    QLockFile lock(layoutPath() + QStringLiteral(".lock"));
    EXPECT_TRUE(lock.tryLock(0));
  }
};

TEST_F(EditReportBusTest, TheHostSwitchesModesAndQuitsAndHearsFinishEditing) {
  patientWithPair();
  EditReport editor;
  platform::dbusclass::DBusClassServer registration(QDBusConnection::sessionBus(), kService, kPath);
  ASSERT_NO_FATAL_FAILURE(serve(editor, registration));
  QSignalSpy calledBy(&editor, &EditReport::CalledBy);
  Proxy client(kService, kPath, host);
  QSignalSpy finished(&client, &Proxy::FinishEditing);

  QDBusPendingReply<> reply = wait(client.PreviewReportTab());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  EXPECT_TRUE(editor.window()->viewer()->isVisible());
  QStringList lines;
  for (const reporting::Page& page : editor.window()->viewer()->pages().pages) lines << page.lines();
  EXPECT_TRUE(lines.contains(QStringLiteral("NAME Ash, Pat"))) << lines.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(calledBy.isEmpty());
  EXPECT_EQ(calledBy.at(0).at(0).toString(), host.baseService());

  reply = wait(client.DesignReportTab());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  EXPECT_EQ(editor.window()->viewer()->pages().pageCount(), 0);
  editor.window()->designer()->setToolMasks(0, 0);
  reply = wait(client.SetDesignerToolbars());
  ASSERT_FALSE(reply.isError());
  EXPECT_EQ(editor.window()->designer()->firstToolMask(), 0xFC);

  reply = wait(client.Quit());
  ASSERT_FALSE(reply.isError());
  ASSERT_TRUE(eventually([&] { return finished.count() == 1; }));
  EXPECT_EQ(editor.window(), nullptr);
  // After the end a call fails with the editor's error, number, source and description in its message.
  reply = wait(client.PreviewReportTab());
  ASSERT_TRUE(reply.isError());
  EXPECT_EQ(reply.error().name(), QStringLiteral("org.varenlux.Layoutsmith.Error"));
  EXPECT_TRUE(reply.error().message().startsWith(QString::number(kEditReportError) + QStringLiteral("|")))
      << reply.error().message().toStdString();
  EXPECT_TRUE(reply.error().message().endsWith(QStringLiteral("|EditReport::PreviewReport(ADOError)-Object variable or With block variable not set|EDIT REPORT ERROR")))
      << reply.error().message().toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.count(), 1);
}

// A call with arguments (every method takes none) is answered InvalidArgs and does nothing; a method the
// interface lacks UnknownMethod; the description lists each method once, as the interface has it.
TEST_F(EditReportBusTest, WrongArgumentsAreAnsweredAsSuchAndChangeNothing) {
  patientWithPair();
  EditReport editor;
  platform::dbusclass::DBusClassServer registration(QDBusConnection::sessionBus(), kService, kPath);
  ASSERT_NO_FATAL_FAILURE(serve(editor, registration));
  Proxy client(kService, kPath, host);
  QSignalSpy finished(&client, &Proxy::FinishEditing);
  using platform::dbusclass::testing::WrongCall;
  const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
  const std::vector<WrongCall> calls{
      {"PreviewReportTab", {1}, invalidArgs},
      {"DesignReportTab", {QStringLiteral("now")}, invalidArgs},
      {"SetDesignerToolbars", {0xFC, 0}, invalidArgs},
      {"Quit", {true}, invalidArgs},
      {"Close", {}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
  };
  EXPECT_EQ(platform::dbusclass::testing::answersTo(host, kService, kPath, QStringLiteral("org.varenlux.Layoutsmith.EditReport"), calls)
                .join('\n')
                .toStdString(),
            platform::dbusclass::testing::errorsOf(calls).join('\n').toStdString());
  ASSERT_NE(editor.window(), nullptr);
  EXPECT_FALSE(editor.window()->viewer()->isVisible());
  const QString xml = platform::dbusclass::testing::answerTo(
                          host, QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                               QStringLiteral("Introspect")))
                          .arguments()
                          .value(0)
                          .toString();
  for (const char* method : {"DesignReportTab", "PreviewReportTab", "SetDesignerToolbars", "Quit"})
    EXPECT_EQ(xml.count(QStringLiteral("<method name=\"%1\"").arg(QLatin1String(method))), 1) << method << xml.toStdString();
  // The right call still goes through.
  const QDBusPendingReply<> quit = wait(client.Quit());
  ASSERT_FALSE(quit.isError()) << quit.error().message().toStdString();
  EXPECT_TRUE(eventually([&] { return finished.count() == 1; }));
  EXPECT_EQ(editor.window(), nullptr);
}

TEST_F(EditReportBusTest, TheBusStartsTheProgramWhichEndsWhenTheEditingEnds) {
  activationEnvironment();
  patientWithPair();
  Proxy client(kService, kPath, host);
  QSignalSpy finished(&client, &Proxy::FinishEditing);
  QDBusPendingReply<> reply = wait(client.PreviewReportTab());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  ASSERT_TRUE(served());
  const uint pid = servingPid();
  EXPECT_NE(pid, static_cast<uint>(QCoreApplication::applicationPid()));
  EXPECT_TRUE(commandLineOf(pid).contains(QStringLiteral("vl-layouteditor")));

  reply = wait(client.DesignReportTab());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  reply = wait(client.Quit());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  ASSERT_TRUE(eventually([&] { return finished.count() == 1; }));
  EXPECT_TRUE(eventually([] { return !served(); }));
  expectEndedCleanly(pid);
}

TEST_F(EditReportBusTest, TheProgramEndsWhenTheHostLeavesTheBus) {
  activationEnvironment();
  {
    Proxy client(kService, kPath, host);
    const QDBusPendingReply<> reply = wait(client.SetDesignerToolbars());
    ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
    ASSERT_TRUE(served());
  }
  const uint pid = servingPid();
  host = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  EXPECT_TRUE(eventually([] { return !served(); }));
  expectEndedCleanly(pid);
}

// Started by the bus for a lone introspection, the program ends with its bus, and when nobody takes it up
// soon after its start; either way the layout's lock is free again for the user's editor.
TEST_F(EditReportBusTest, AProgramNobodyCallsEndsWithItsBusOrByItselfAndFreesTheLayout) {
  {
    SCOPED_TRACE("the bus ends");
    platform::dbusclass::testing::PrivateBus bus;
    ASSERT_TRUE(bus.isConnected());
    activationEnvironment(bus.bus());
    const uint pid = startedByIntrospection(bus.bus());
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(commandLineOf(pid).contains(QStringLiteral("vl-layouteditor")));
    bus.end();
    expectEndedCleanly(pid);
  }
  {
    SCOPED_TRACE("nobody calls");
    platform::dbusclass::testing::PrivateBus bus;
    ASSERT_TRUE(bus.isConnected());
    // Long enough that a busy machine still finds the program between its answer and the question of
    // its process; short beside the ceiling of the wait for its end.
    activationEnvironment(bus.bus(), {{QStringLiteral("VL_DBUS_UNCLAIMED_MS"), QStringLiteral("5000")}});
    const uint pid = startedByIntrospection(bus.bus());
    ASSERT_NE(pid, 0u);
    expectEndedCleanly(pid);
    EXPECT_EQ(bus.ownerPid(kService), 0u);
  }
}

// One editor of the layout at a time, whichever way it starts. A user's editor holds the layout's lock:
// the host's call starts no second editor and answers an error. The host's editor runs: a user's start
// ends with exit code 3.
TEST_F(EditReportBusTest, TheHostsEditorAndAUsersEditorNeverEditTheLayoutTogether) {
  activationEnvironment();
  const QByteArray before = readAll(layoutPath());
  {
    QLockFile usersEditor(layoutPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(usersEditor.tryLock(0));
    Proxy client(kService, kPath, host);
    const QDBusPendingReply<> reply = wait(client.DesignReportTab());
    ASSERT_TRUE(reply.isFinished());
    EXPECT_TRUE(reply.isError());
    EXPECT_FALSE(served());
  }
  EXPECT_EQ(readAll(layoutPath()), before);

  Proxy client(kService, kPath, host);
  QDBusPendingReply<> reply = wait(client.DesignReportTab());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  ASSERT_TRUE(served());
  QProcess user;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  user.setProcessEnvironment(environment);
  user.start(QStringLiteral(VL_LAYOUTEDITOR), {});
  ASSERT_TRUE(user.waitForFinished(60000));
  EXPECT_EQ(user.exitCode(), 3);
  const QString said = QString::fromLocal8Bit(user.readAllStandardError());
  EXPECT_TRUE(said.contains(QStringLiteral("with the layout %1 open").arg(layoutPath()))) << said.toStdString();
  const uint pid = servingPid();
  reply = wait(client.Quit());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  EXPECT_TRUE(eventually([] { return !served(); }));
  expectEndedCleanly(pid);
}

// Started where no window system can be had, the server says why and ends with exit code 5 instead of
// Qt's abort.
TEST(LayoutEditorProgram, AServerWithoutADisplayEndsWithItsReasonAndExitCode5) {
  const struct {
    const char* name;
    QString display;
    QString said;
  } cases[] = {
      {"no DISPLAY", QString(), QStringLiteral("DISPLAY is not set")},
      {"a display nobody serves", QStringLiteral(":97"), QStringLiteral("the display :97 does not answer")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    if (!c.display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), c.display);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VL_LAYOUTEDITOR), {QStringLiteral("--server")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 5);
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("cannot show its windows")) && said.contains(c.said)) << said.toStdString();
  }
}

TEST(LayoutEditorProgram, AnUnknownOptionEndsWithTheUsageAndExitCode2) {
  QProcess program;
  program.start(QStringLiteral(VL_LAYOUTEDITOR), {QStringLiteral("--servr")});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitCode(), 2);
  const QString said = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_TRUE(said.contains(QStringLiteral("Unknown option 'servr'"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("--server"))) << said.toStdString();
}

}  // namespace
}  // namespace layoutsmith
