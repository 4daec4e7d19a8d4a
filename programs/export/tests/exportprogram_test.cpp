// The real program in server mode: the bus starts vl-export --server from its service file when the
// client first calls org.varenlux.Outfeed; StartApp, GetProcessID, EndApp and FatalError cross
// processes; the program ends when its host leaves the bus, and when its bus ends.
#include "exportresultsproxy.h"
#include "platform/core/testing/tmpdirunchanged.h"
#include "platform/dbusclass/testing/privatebus.h"
#include "programs/export/tests/exportfixture.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <functional>
#include <unistd.h>

namespace outfeed::testing {
namespace {

using platform::dbusclass::testing::eventually;

const auto* const tmpdirCheck = ::testing::AddGlobalTestEnvironment(new platform::testing::TmpdirUnchanged);

class ExportProgramTest : public ExportFixture {};

TEST_F(ExportProgramTest, TheBusStartsTheProgramWhichServesTheHostAndEndsWhenTheHostLeaves) {
  // The program the bus starts takes this test's settings and the offscreen platform.
  qDBusRegisterMetaType<QMap<QString, QString>>();
  QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
  const QMap<QString, QString> environment{
      {QStringLiteral("VARENLUX1000_SETTINGS"), qEnvironmentVariable("VARENLUX1000_SETTINGS")},
      {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
  update << QVariant::fromValue(environment);
  ASSERT_EQ(QDBusConnection::sessionBus().call(update).type(), QDBusMessage::ReplyMessage);

  QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));
  {
    OrgVarenluxOutfeedExportResultsInterface client(QStringLiteral("org.varenlux.Outfeed"), QStringLiteral("/ExportResults"), host);
    QSignalSpy fatal(&client, &OrgVarenluxOutfeedExportResultsInterface::FatalError);
    const QDBusReply<int> pid = client.GetProcessID();
    ASSERT_TRUE(pid.isValid()) << pid.error().message().toStdString();
    EXPECT_NE(pid.value(), static_cast<int>(::getpid()));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid.value()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cmdline.readAll().contains("vl-export"));

    // The first StartApp reads the configuration: a missing database comes back as FatalError only.
    const QString database = platform::SettingsStore::value(QStringLiteral("Paths"), QStringLiteral("PATH_TO_MAINDB")).value_or(QString());
    setPath(QStringLiteral("PATH_TO_MAINDB"), folderPath(QStringLiteral("missing.db")));
    const QDBusReply<void> refused = client.StartApp(0, 0, true);
    EXPECT_TRUE(refused.isValid()) << refused.error().message().toStdString();  // no error in the reply
    ASSERT_TRUE(eventually([&] { return fatal.count() == 1; }));
    EXPECT_TRUE(fatal.at(0).at(1).toString().endsWith(QStringLiteral("|modGlobals::Init_Variables|ExportResults::StartApp")))
        << fatal.at(0).at(1).toString().toStdString();

    setPath(QStringLiteral("PATH_TO_MAINDB"), database);
    const QDBusReply<void> started = client.StartApp(60, 0, true);
    EXPECT_TRUE(started.isValid()) << started.error().message().toStdString();
    const QDBusReply<void> shown = client.StartApp(60, 0, true);
    EXPECT_TRUE(shown.isValid());
    const QDBusReply<void> ended = client.EndApp();
    EXPECT_TRUE(ended.isValid());
    QCoreApplication::processEvents();
    EXPECT_EQ(fatal.count(), 1);
  }
  // The host leaves the bus: the program ends.
  host = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  EXPECT_TRUE(eventually([] {
    return !QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.varenlux.Outfeed")).value();
  }));
}

// Started by the bus for a lone GetProcessID, the program does not outlive its bus.
TEST_F(ExportProgramTest, TheProgramEndsWithItsBus) {
  platform::dbusclass::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isConnected());
  ASSERT_TRUE(platform::dbusclass::testing::setActivationEnvironment(
      bus.bus(), {{QStringLiteral("VARENLUX1000_SETTINGS"), qEnvironmentVariable("VARENLUX1000_SETTINGS")},
                  {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}}));
  OrgVarenluxOutfeedExportResultsInterface client(QStringLiteral("org.varenlux.Outfeed"), QStringLiteral("/ExportResults"), bus.bus());
  const QDBusReply<int> pid = client.GetProcessID();
  ASSERT_TRUE(pid.isValid()) << pid.error().message().toStdString();
  EXPECT_TRUE(platform::dbusclass::testing::commandLineOf(static_cast<uint>(pid.value())).contains(QStringLiteral("vl-export")));
  bus.end();
  EXPECT_TRUE(eventually([&] { return platform::dbusclass::testing::processEnded(static_cast<uint>(pid.value())); }));
}

// Started by the bus where no display is, the server says why and ends with exit code 5, not Qt's abort.
TEST(ExportServerStart, WithoutADisplayItEndsWithItsReasonAndExitCode5) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.remove(QStringLiteral("DISPLAY"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VL_EXPORT_PROGRAM), {QStringLiteral("--server")});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 5);
  const QString said = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_TRUE(said.contains(QStringLiteral("Result Export cannot show its windows: no display"))) << said.toStdString();
}

}  // namespace
}  // namespace outfeed::testing
