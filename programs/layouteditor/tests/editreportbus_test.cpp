// EditReport on a private session bus (the test runs under dbus-run-session): first served from this
// process and called through the generated proxy on a connection of the host's own; then the real
// program, which the bus starts from its service file, ends when the editing ends or the host leaves.
#include "programs/layouteditor/editreport.h"

#include "editreportadaptor.h"
#include "editreportproxy.h"
#include "platform/core/settingsstore.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "platform/reporting/preview/reportpreview.h"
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

// The bus answers on this thread: the event loop runs until `done` (or a generous while passed).
bool eventually(const std::function<bool()>& done) {
  QDeadlineTimer deadline(30000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

template <typename Reply>
Reply wait(Reply reply) {
  eventually([&] { return reply.isFinished(); });
  return reply;
}

bool served() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }

class EditReportBusTest : public testing::EditorTest {
 protected:
  QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));

  void TearDown() override {
    host = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  }
  // The program the bus starts takes this test's settings and the offscreen platform.
  static void activationEnvironment() {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus"),
                                                         QStringLiteral("UpdateActivationEnvironment"));
    update << QVariant::fromValue(QMap<QString, QString>{
        {QString::fromLatin1(platform::SettingsStore::kLocationVariable), qEnvironmentVariable(platform::SettingsStore::kLocationVariable)},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
    ASSERT_EQ(QDBusConnection::sessionBus().call(update).type(), QDBusMessage::ReplyMessage);
  }
};

TEST_F(EditReportBusTest, TheHostSwitchesModesAndQuitsAndHearsFinishEditing) {
  patientWithPair();
  EditReport editor;
  new EditReportAdaptor(&editor);  // owned by the editor
  platform::dbusclass::DBusClassServer registration(QDBusConnection::sessionBus(), kService, kPath);
  QString why;
  ASSERT_TRUE(registration.Register(&editor, &why)) << why.toStdString();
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

TEST_F(EditReportBusTest, TheBusStartsTheProgramWhichEndsWhenTheEditingEnds) {
  activationEnvironment();
  patientWithPair();
  Proxy client(kService, kPath, host);
  QSignalSpy finished(&client, &Proxy::FinishEditing);
  QDBusPendingReply<> reply = wait(client.PreviewReportTab());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  ASSERT_TRUE(served());
  const uint pid = QDBusConnection::sessionBus().interface()->servicePid(kService).value();
  EXPECT_NE(pid, static_cast<uint>(QCoreApplication::applicationPid()));
  QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  EXPECT_TRUE(cmdline.readAll().contains("vl-layouteditor"));

  reply = wait(client.DesignReportTab());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  reply = wait(client.Quit());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  ASSERT_TRUE(eventually([&] { return finished.count() == 1; }));
  EXPECT_TRUE(eventually([] { return !served(); }));
}

TEST_F(EditReportBusTest, TheProgramEndsWhenTheHostLeavesTheBus) {
  activationEnvironment();
  {
    Proxy client(kService, kPath, host);
    const QDBusPendingReply<> reply = wait(client.SetDesignerToolbars());
    ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
    ASSERT_TRUE(served());
  }
  host = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  EXPECT_TRUE(eventually([] { return !served(); }));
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
  reply = wait(client.Quit());
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  EXPECT_TRUE(eventually([] { return !served(); }));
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
