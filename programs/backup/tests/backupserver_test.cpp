// Backup on a private session bus (the test runs under dbus-run-session): first served from this process
// and called through the generated proxy on connections of the clients' own; then the real program, which
// the bus starts from its service file and which ends when its client leaves.
#include "programs/backup/backupserver.h"

#include "backupproxy.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/tmpdirunchanged.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "platform/dbusclass/testing/privatebus.h"
#include "programs/backup/backuperrors.h"
#include "programs/backup/tests/backupfixture.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSignalSpy>

namespace safekeep {
namespace {

using platform::dbusclass::testing::eventually;
using Proxy = OrgVarenluxSafekeepBackupInterface;

const auto* const tmpdirCheck = ::testing::AddGlobalTestEnvironment(new platform::testing::TmpdirUnchanged);

const QStringList kEveryStage{QStringLiteral("BackupStarted"), QStringLiteral("BackupFilesCompleted"),
                              QStringLiteral("DatabaseCleanupCompleted"), QStringLiteral("DatabaseCompactingCompleted"),
                              QStringLiteral("BackupCompleted")};

// What a client hears of the stage events, in order.
class HeardStages : public QObject {
 public:
  explicit HeardStages(Proxy& client) {
    connect(&client, &Proxy::BackupStarted, this, [this] { stages << QStringLiteral("BackupStarted"); });
    connect(&client, &Proxy::BackupFilesCompleted, this, [this] { stages << QStringLiteral("BackupFilesCompleted"); });
    connect(&client, &Proxy::DatabaseCleanupCompleted, this, [this] { stages << QStringLiteral("DatabaseCleanupCompleted"); });
    connect(&client, &Proxy::DatabaseCompactingCompleted, this, [this] { stages << QStringLiteral("DatabaseCompactingCompleted"); });
    connect(&client, &Proxy::BackupCompleted, this, [this] { stages << QStringLiteral("BackupCompleted"); });
  }
  QStringList stages;
};

template <typename Reply>
Reply wait(Reply reply) {
  eventually([&] { return reply.isFinished(); });
  return reply;
}

// A call answered by this process's own server: its event loop runs while the answer is awaited.
QDBusMessage answerTo(QDBusConnection bus, const QDBusMessage& call) {
  QDBusPendingCall pending = bus.asyncCall(call);
  eventually([&] { return pending.isFinished(); });
  return pending.reply();
}

QDBusMessage propertiesCall(const char* member) {
  return QDBusMessage::createMethodCall(BackupServer::kService, BackupServer::kPath,
                                        QStringLiteral("org.freedesktop.DBus.Properties"), QString::fromLatin1(member));
}

// A retention property set the way any D-Bus client sets one, with the value's own D-Bus type.
QDBusMessage setProperty(QDBusConnection bus, const QString& name, const QVariant& value) {
  QDBusMessage set = propertiesCall("Set");
  set << BackupServer::kInterface << name << QVariant::fromValue(QDBusVariant(value));
  return answerTo(bus, set);
}

// A retention property read back: its value and D-Bus type as they came.
QVariant getProperty(QDBusConnection bus, const QString& name) {
  QDBusMessage get = propertiesCall("Get");
  get << BackupServer::kInterface << name;
  const QDBusMessage answer = answerTo(bus, get);
  EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
  return answer.arguments().isEmpty() ? QVariant() : qvariant_cast<QDBusVariant>(answer.arguments().at(0)).variant();
}

class BackupServerTest : public ::testing::Test, public testing::BackupFixture {
 protected:
  QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));

  void TearDown() override {
    host = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  }
};

// Served from this process: each client's calls reach a Backup of its own.
class ServedHere : public BackupServerTest {
 protected:
  BackupServer server;
  platform::dbusclass::DBusClassServer registration{QDBusConnection::sessionBus(), BackupServer::kService, BackupServer::kPath};

  void SetUp() override {
    QString why;
    ASSERT_TRUE(registration.Register(&server, &why)) << why.toStdString();
    QObject::connect(&server, &BackupServer::CalledBy, &registration, &platform::dbusclass::DBusClassServer::FollowCaller);
    QObject::connect(&registration, &platform::dbusclass::DBusClassServer::CallerGone, &server, &BackupServer::Release);
  }
};

TEST_F(ServedHere, AClientRunsABackupAndHearsEveryStageInOrderAndAnotherClientHearsNone) {
  Proxy client(BackupServer::kService, BackupServer::kPath, host);
  HeardStages heard(client);
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
  {
    Proxy bystander(BackupServer::kService, BackupServer::kPath, other);
    HeardStages overheard(bystander);
    ASSERT_TRUE(bystander.isValid());

    const QDBusPendingReply<> reply = wait(client.BackupAndArchive());
    ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
    // The answer comes after the signals it sent, so they are all in once it is.
    ASSERT_TRUE(eventually([&] { return heard.stages.size() >= kEveryStage.size(); }));
    EXPECT_EQ(heard.stages, kEveryStage);
    EXPECT_TRUE(overheard.stages.isEmpty()) << overheard.stages.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(backupFiles().filter(QStringLiteral("main")).isEmpty()) << backupFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(server.objectCount(), 1);
  }
  other = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

TEST_F(ServedHere, AFailedRunAnswersItsErrorAndEndsWithoutBackupCompleted) {
  setSetting("MAX_DAYS_RAWDATA", QStringLiteral("0"));  // out of range: the run refuses before copying
  Proxy client(BackupServer::kService, BackupServer::kPath, host);
  HeardStages heard(client);
  const QDBusPendingReply<> reply = wait(client.BackupAndArchive());
  ASSERT_TRUE(reply.isError());
  EXPECT_EQ(reply.error().name(), BackupServer::kErrorName);
  EXPECT_TRUE(reply.error().message().contains(QStringLiteral("|Backup::BackupAndArchive|"))) << reply.error().message().toStdString();
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard.stages.contains(QStringLiteral("BackupCompleted")));
  EXPECT_TRUE(backupFiles().isEmpty());
}

TEST_F(ServedHere, ARetentionPropertySetOverTheBusIsReadBackAndStoredInTheSettings) {
  const struct {
    const char* property;
    const char* key;
    short value;
  } cases[] = {
      {"MaxPatientResults", "MAX_DAYS_PATIENT_RESULTS", 30},  {"MaxNotPatientResults", "MAX_DAYS_NOT_PATIENT_RESULTS", 400},
      {"MaxRawData", "MAX_DAYS_RAWDATA", 3},                  {"MaxErrors", "MAX_DAYS_ERRORS", 120},
      {"MaxBackups", "MAX_BACKUPS", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    const QDBusMessage answer = setProperty(host, QString::fromLatin1(c.property), QVariant::fromValue<short>(c.value));
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    const QVariant readBack = getProperty(host, QString::fromLatin1(c.property));
    EXPECT_EQ(readBack.metaType(), QMetaType::fromType<short>());
    EXPECT_EQ(readBack.value<short>(), c.value);
    EXPECT_EQ(setting(c.key), QString::number(c.value));
  }
}

// A value of another D-Bus type, or one the setting refuses, answers an error and changes nothing.
TEST_F(ServedHere, AWrongValueGetsAnErrorAndChangesNothing) {
  const struct {
    const char* name;
    QVariant value;
    QString error;
  } cases[] = {
      {"a 32-bit integer", QVariant::fromValue<int>(7), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")},
      {"a text", QVariant::fromValue(QStringLiteral("7")), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")},
      {"a double", QVariant::fromValue(7.0), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")},
      {"more copies than 10", QVariant::fromValue<short>(11), BackupServer::kErrorName},
      {"no copy at all", QVariant::fromValue<short>(0), BackupServer::kErrorName},
  };
  const QVariant before = getProperty(host, QStringLiteral("MaxBackups"));
  const QString stored = setting("MAX_BACKUPS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDBusMessage answer = setProperty(host, QStringLiteral("MaxBackups"), c.value);
    ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), c.error) << answer.errorMessage().toStdString();
    EXPECT_FALSE(answer.errorMessage().isEmpty());
    EXPECT_EQ(getProperty(host, QStringLiteral("MaxBackups")), before);
    EXPECT_EQ(setting("MAX_BACKUPS"), stored);
  }
  const QDBusMessage answer = setProperty(host, QStringLiteral("MaxBackups"), QVariant::fromValue<short>(11));
  EXPECT_TRUE(answer.errorMessage().startsWith(QString::number(BackupError::BackupsOutOfRange) + QLatin1Char('|')))
      << answer.errorMessage().toStdString();
}

TEST_F(ServedHere, EachClientHasABackupOfItsOwnReleasedWhenItLeaves) {
  EXPECT_EQ(getProperty(host, QStringLiteral("MaxErrors")).value<short>(), 90);
  QSignalSpy ended(&registration, &platform::dbusclass::DBusClassServer::Ended);
  {
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    EXPECT_EQ(getProperty(second, QStringLiteral("MaxErrors")).value<short>(), 90);
    EXPECT_EQ(server.objectCount(), 2);
    second = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
  }
  EXPECT_TRUE(eventually([&] { return server.objectCount() == 1; }));
  EXPECT_EQ(ended.count(), 0);
}

// The real program: the bus starts vl-backup --server for the first call, and it ends when its client leaves.
TEST_F(BackupServerTest, TheBusStartsTheProgramWhichRunsABackupAndEndsWhenItsClientLeaves) {
  ASSERT_TRUE(platform::dbusclass::testing::setActivationEnvironment(
      QDBusConnection::sessionBus(),
      {{QString::fromLatin1(platform::SettingsStore::kLocationVariable), qEnvironmentVariable(platform::SettingsStore::kLocationVariable)}}));
  uint pid = 0;
  {
    Proxy client(BackupServer::kService, BackupServer::kPath, host);
    client.setTimeout(120000);
    HeardStages heard(client);
    const QDBusPendingReply<> reply = wait(client.BackupAndArchive());
    ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
    ASSERT_TRUE(eventually([&] { return heard.stages.size() >= kEveryStage.size(); }));
    EXPECT_EQ(heard.stages, kEveryStage);
    EXPECT_FALSE(backupFiles().filter(QStringLiteral("main")).isEmpty());
    pid = QDBusConnection::sessionBus().interface()->servicePid(BackupServer::kService).value();
    ASSERT_NE(pid, 0u);
    EXPECT_NE(pid, static_cast<uint>(QCoreApplication::applicationPid()));
    EXPECT_TRUE(platform::dbusclass::testing::commandLineOf(pid).contains(QStringLiteral("vl-backup")));
  }
  host = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  EXPECT_TRUE(eventually([pid] { return platform::dbusclass::testing::processEnded(pid); }));
}

}  // namespace
}  // namespace safekeep
