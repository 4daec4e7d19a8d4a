// Backup on a private session bus (the test runs under dbus-run-session): first served from this process
// and called through the generated proxy on connections of the clients' own; then the real program, which
// the bus starts from its service file and which ends when its client leaves.
#include "programs/backup/backupserver.h"

#include "backupproxy.h"
#include "platform/core/datafolderidentity.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/testing/tmpdirunchanged.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "platform/dbusclass/testing/privatebus.h"
#include "programs/backup/backuperrors.h"
#include "programs/backup/backuprunrecords.h"
#include "programs/backup/tests/backupfixture.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStorageInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace safekeep {
namespace {

using platform::dbusclass::testing::answerTo;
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

// Holds a run at its free-space question while it is closed: for at most kHoldLimit, so that a server
// that runs the backup on its bus thread ends the hold itself instead of hanging the test.
class RunGate {
 public:
  static constexpr std::chrono::seconds kHoldLimit{10};
  void close() { set(true); }
  void open() { set(false); }
  bool reached() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reached;
  }
  void pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_reached = true;
    m_changed.wait_for(lock, kHoldLimit, [this] { return !m_closed; });
  }

 private:
  void set(bool closed) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = closed;
      if (closed) m_reached = false;
    }
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_closed = false;
  bool m_reached = false;
};

class BackupServerTest : public ::testing::Test, public testing::BackupFixture {
 protected:
  QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));

  void TearDown() override {
    host = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  }
};

// Served from this process; each run passes the gate on its way to the copies.
class ServedHere : public BackupServerTest {
 protected:
  RunGate gate;
  BackupServer server{[this] {
    auto backup = std::make_unique<Backup>();
    backup->setFreeSpaceProbe([this](const QString& folder) -> int64_t {
      gate.pass();
      return QStorageInfo(folder).bytesAvailable();
    });
    return backup;
  }};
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
    EXPECT_EQ(server.clientCount(), 1);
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

TEST_F(ServedHere, EachClientIsFollowedUntilItLeaves) {
  EXPECT_EQ(getProperty(host, QStringLiteral("MaxErrors")).value<short>(), 90);
  QSignalSpy ended(&registration, &platform::dbusclass::DBusClassServer::Ended);
  {
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    EXPECT_EQ(getProperty(second, QStringLiteral("MaxErrors")).value<short>(), 90);
    EXPECT_EQ(server.clientCount(), 2);
    second = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
  }
  EXPECT_TRUE(eventually([&] { return server.clientCount() == 1; }));
  EXPECT_EQ(ended.count(), 0);
}

// A run takes minutes with a lab's databases: the server answers other calls meanwhile, refuses a
// second run, and answers the run's caller when the run has ended.
TEST_F(ServedHere, ARunIsAnsweredAtItsEndWhileTheServerAnswersOtherCallsAndRefusesASecondRun) {
  Proxy client(BackupServer::kService, BackupServer::kPath, host);
  client.setTimeout(120000);
  HeardStages heard(client);
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
  {
    Proxy second(BackupServer::kService, BackupServer::kPath, other);
    gate.close();
    const QDBusPendingReply<> running = client.BackupAndArchive();
    ASSERT_TRUE(eventually([&] { return gate.reached(); }));
    EXPECT_EQ(getProperty(other, QStringLiteral("MaxBackups")).value<short>(), 5);
    const QDBusPendingReply<> refused = wait(second.BackupAndArchive());
    EXPECT_FALSE(running.isFinished()) << "the run was answered before it ended";
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.error().name(), BackupServer::kErrorName);
    EXPECT_TRUE(refused.error().message().startsWith(QString::number(BackupError::RunInProgress) + QLatin1Char('|')))
        << refused.error().message().toStdString();
    gate.open();
    const QDBusPendingReply<> ended = wait(running);
    ASSERT_FALSE(ended.isError()) << ended.error().message().toStdString();
    ASSERT_TRUE(eventually([&] { return heard.stages.size() >= kEveryStage.size(); }));
    EXPECT_EQ(heard.stages, kEveryStage);
    // Once the run has been answered, the next one is taken.
    const QDBusPendingReply<> next = wait(second.BackupAndArchive());
    EXPECT_FALSE(next.isError()) << next.error().message().toStdString();
  }
  other = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// A caller asks for the next run the moment the last one is answered, however late the run's thread
// ends after its answer: the run counted as over before the answer left.
TEST_F(ServedHere, TheNextRunIsTakenTheMomentTheLastIsAnswered) {
  // Shared with the runs' threads: the first leaves the gate once it is opened, which may be after this
  // test's body has ended (the server waits for its threads when it goes).
  const auto afterAnswer = std::make_shared<RunGate>();
  const auto answered = std::make_shared<std::atomic<int>>(0);
  afterAnswer->close();
  // The first run's thread is held after its answer until the next run has been answered.
  server.setAfterAnswer([afterAnswer, answered] {
    if (answered->fetch_add(1) == 0) afterAnswer->pass();
  });
  Proxy client(BackupServer::kService, BackupServer::kPath, host);
  client.setTimeout(120000);
  const QDBusPendingReply<> first = wait(client.BackupAndArchive());
  ASSERT_FALSE(first.isError()) << first.error().message().toStdString();
  const QDBusPendingReply<> next = wait(client.BackupAndArchive());
  const bool held = afterAnswer->reached();
  afterAnswer->open();
  EXPECT_TRUE(held) << "the first run's thread was not held after its answer";
  EXPECT_FALSE(next.isError()) << next.error().message().toStdString();
  EXPECT_TRUE(eventually([&] { return answered->load() == 2; }));
}

// What one client sets, another reads at once and its run keeps; a value changed in the store by hand too.
TEST_F(ServedHere, EveryReadAndEveryRunTakeTheValuesStoredNow) {
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
  EXPECT_EQ(getProperty(other, QStringLiteral("MaxBackups")).value<short>(), 5);
  ASSERT_EQ(setProperty(host, QStringLiteral("MaxBackups"), QVariant::fromValue<short>(3)).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(getProperty(other, QStringLiteral("MaxBackups")).value<short>(), 3);
  setSetting("MAX_DAYS_ERRORS", QStringLiteral("120"));
  EXPECT_EQ(getProperty(other, QStringLiteral("MaxErrors")).value<short>(), 120);
  // Five older runs of this data folder, each a copy of the main database: a run that keeps 3 leaves its
  // own and the two newest.
  ASSERT_TRUE(QDir().mkpath(backupFolder()));
  const QString dataFolder = QFileInfo(mainPath()).absolutePath();
  const QString ownId = platform::DataFolderIdentity::claim(dataFolder);
  const BackupRunRecords records(backupFolder(), QStringLiteral("main"));
  for (int second = 1; second <= 5; ++second) {
    const QString moment = QStringLiteral("2020010100000%1").arg(second);
    QFile old(QDir(backupFolder()).filePath(QStringLiteral("main%1.bak").arg(moment)));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_TRUE(records.write(moment, ownId, dataFolder, backupFolder(), second));
  }
  {
    Proxy client(BackupServer::kService, BackupServer::kPath, other);
    client.setTimeout(120000);
    const QDBusPendingReply<> reply = wait(client.BackupAndArchive());
    ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  }
  const QStringList mainCopies = backupFiles().filter(QRegularExpression(QStringLiteral("^main[0-9]{14}\\.bak$")));
  EXPECT_EQ(mainCopies.size(), 3) << mainCopies.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(mainCopies.contains(QStringLiteral("main20200101000003.bak")));
  other = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// A value edited into the store out of range is read as it stands and can be corrected; only a run refuses it.
TEST_F(ServedHere, AStoredValueOutOfRangeIsReadAndCorrectedAndOnlyARunRefusesIt) {
  setSetting("MAX_BACKUPS", QStringLiteral("11"));
  Proxy client(BackupServer::kService, BackupServer::kPath, host);
  client.setTimeout(120000);
  EXPECT_EQ(getProperty(host, QStringLiteral("MaxErrors")).value<short>(), 90);
  ASSERT_EQ(setting("MAX_DAYS_ERRORS"), QStringLiteral("<absent>"));
  EXPECT_EQ(getProperty(host, QStringLiteral("MaxBackups")).value<short>(), 11);
  const QDBusMessage all = answerTo(host, propertiesCall("GetAll") << BackupServer::kInterface);
  ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
  const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments().at(0));
  EXPECT_EQ(values.value(QStringLiteral("MaxBackups")).value<short>(), 11);
  EXPECT_EQ(values.value(QStringLiteral("MaxPatientResults")).value<short>(), 62);

  const QDBusPendingReply<> refused = wait(client.BackupAndArchive());
  ASSERT_TRUE(refused.isError());
  EXPECT_TRUE(refused.error().message().startsWith(QString::number(BackupError::BackupsOutOfRange) + QLatin1Char('|')))
      << refused.error().message().toStdString();
  EXPECT_TRUE(backupFiles().isEmpty());
  // A run writes nothing, the refused one neither: the keys nobody set are still not in the file.
  EXPECT_EQ(setting("MAX_DAYS_ERRORS"), QStringLiteral("<absent>"));
  EXPECT_EQ(setting("MAX_DAYS_PATIENT_RESULTS"), QStringLiteral("<absent>"));
  EXPECT_EQ(setting("MAX_BACKUPS"), QStringLiteral("11"));

  const QDBusMessage corrected = setProperty(host, QStringLiteral("MaxBackups"), QVariant::fromValue<short>(5));
  ASSERT_EQ(corrected.type(), QDBusMessage::ReplyMessage) << corrected.errorMessage().toStdString();
  EXPECT_EQ(setting("MAX_BACKUPS"), QStringLiteral("5"));
  const QDBusPendingReply<> run = wait(client.BackupAndArchive());
  EXPECT_FALSE(run.isError()) << run.error().message().toStdString();
}

// Reading, introspecting and a refused value leave the settings file as it was, byte for byte.
TEST_F(ServedHere, NothingIsWrittenToTheSettingsFileUntilAValueIsSet) {
  const auto fileContent = [] {
    QFile file(platform::SettingsStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  };
  const QByteArray before = fileContent();
  ASSERT_FALSE(before.contains("MAX_BACKUPS"));
  const QDBusMessage introspection = answerTo(
      host, QDBusMessage::createMethodCall(BackupServer::kService, BackupServer::kPath,
                                           QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
  EXPECT_TRUE(introspection.arguments().value(0).toString().contains(BackupServer::kInterface));
  EXPECT_EQ(getProperty(host, QStringLiteral("MaxRawData")).value<short>(), 7);
  EXPECT_EQ(answerTo(host, propertiesCall("GetAll") << BackupServer::kInterface).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(setProperty(host, QStringLiteral("MaxBackups"), QVariant::fromValue<short>(0)).type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(setProperty(host, QStringLiteral("MaxRawData"), QVariant::fromValue<int>(3)).type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(fileContent(), before);
  ASSERT_EQ(setProperty(host, QStringLiteral("MaxRawData"), QVariant::fromValue<short>(3)).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(setting("MAX_DAYS_RAWDATA"), QStringLiteral("3"));
  EXPECT_EQ(setting("MAX_BACKUPS"), QStringLiteral("<absent>"));
}

// A call that does not fit the interface is answered for what it is wrong in, never "no such interface".
TEST_F(ServedHere, WrongArgumentsAndUnknownMethodsAreAnsweredAsSuch) {
  const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
  const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
  const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
  const struct {
    const char* name;
    QString interface;
    const char* member;
    QVariantList arguments;
    QString error;
  } cases[] = {
      {"a run with an argument", BackupServer::kInterface, "BackupAndArchive", {QStringLiteral("now")}, invalidArgs},
      {"a run with an argument, no interface named", QString(), "BackupAndArchive", {7}, invalidArgs},
      {"a method the interface lacks", BackupServer::kInterface, "Restore", {}, unknownMethod},
      {"a method nobody has, no interface named", QString(), "Restore", {}, unknownMethod},
      {"Get with one argument", properties, "Get", {BackupServer::kInterface}, invalidArgs},
      {"Set without its value", properties, "Set", {BackupServer::kInterface, QStringLiteral("MaxBackups")}, invalidArgs},
      {"a property that is not there", properties, "Get", {BackupServer::kInterface, QStringLiteral("MaxCopies")}, invalidArgs},
      {"a method of no properties interface", properties, "Clear", {}, unknownMethod},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDBusMessage call = QDBusMessage::createMethodCall(BackupServer::kService, BackupServer::kPath, c.interface,
                                                       QString::fromLatin1(c.member));
    call.setArguments(c.arguments);
    const QDBusMessage answer = answerTo(host, call);
    ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), c.error) << answer.errorMessage().toStdString();
    EXPECT_FALSE(answer.errorMessage().isEmpty());
  }
  EXPECT_TRUE(backupFiles().isEmpty());
}

// The system's error text reads number, source and description in their places: the source is never empty.
TEST_F(ServedHere, AnErrorTextNamesItsSourceBetweenTheNumberAndTheDescription) {
  const QDBusMessage answer = setProperty(host, QStringLiteral("MaxBackups"), QVariant::fromValue<short>(0));
  ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage);
  const QStringList fields = answer.errorMessage().split(QLatin1Char('|'));
  ASSERT_GE(fields.size(), 3) << answer.errorMessage().toStdString();
  EXPECT_EQ(fields.first(), QString::number(BackupError::BackupsOutOfRange));
  EXPECT_EQ(fields.at(1), BackupServer::kErrorSource);
  EXPECT_EQ(fields.at(2), QStringLiteral("Backup::MaxBackups"));
  EXPECT_EQ(fields.last(), platform::TextServer().GetText(BackupText::TooFewBackups));
}

// The databases are compacted by every run; the method itself is not served, and a call of it says so.
TEST_F(ServedHere, CompactDBIsNotServedAndACallOfItSaysSo) {
  for (const QString& interface : {BackupServer::kInterface, QString()}) {
    SCOPED_TRACE(interface.toStdString());
    QDBusMessage call = QDBusMessage::createMethodCall(BackupServer::kService, BackupServer::kPath, interface, QStringLiteral("CompactDB"));
    call << QStringList{mainPath()};
    const QDBusMessage answer = answerTo(host, call);
    ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) << answer.errorMessage().toStdString();
    EXPECT_TRUE(answer.errorMessage().contains(QStringLiteral("CompactDB is not served on the bus"))) << answer.errorMessage().toStdString();
  }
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

namespace safekeep {
namespace {

// A database held by a connection of its own in exclusive locking mode until release() (or the end of
// the scope, however the test ends): a run's copy of it waits for it.
class HeldDatabase {
 public:
  explicit HeldDatabase(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_holder, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(m_holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK)
      m_holding = true;
    else
      m_why = QString::fromUtf8(sqlite3_errmsg(m_holder));
  }
  ~HeldDatabase() { release(); }
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;
  bool holding() const { return m_holding; }
  const QString& why() const { return m_why; }
  void release() {
    if (m_holder) sqlite3_close_v2(m_holder);
    m_holder = nullptr;
  }

 private:
  sqlite3* m_holder = nullptr;
  bool m_holding = false;
  QString m_why;
};

// The real program asked to end (SIGTERM) while its run copies: the copy under way ends, the run stops
// before the next one and removes its copies, the caller hears why, and the program ends.
TEST_F(BackupServerTest, TheProgramAskedToEndDuringARunStopsAfterTheCopyUnderWayAndRemovesItsCopies) {
  ASSERT_TRUE(platform::dbusclass::testing::setActivationEnvironment(
      QDBusConnection::sessionBus(),
      {{QString::fromLatin1(platform::SettingsStore::kLocationVariable), qEnvironmentVariable(platform::SettingsStore::kLocationVariable)}}));
  // The errors database held by a connection of its own: the run's copy of it, the second, waits for it.
  HeldDatabase held(errorsPath());
  ASSERT_TRUE(held.holding()) << held.why().toStdString();
  const auto release = [&held] { held.release(); };
  uint pid = 0;
  {
    Proxy client(BackupServer::kService, BackupServer::kPath, host);
    client.setTimeout(120000);
    const QDBusPendingReply<> running = client.BackupAndArchive();
    const QRegularExpression mainCopy(QStringLiteral("^main[0-9]{14}\\.bak$"));
    ASSERT_TRUE(eventually([&] { return !backupFiles().filter(mainCopy).isEmpty(); })) << backupFiles().join(' ').toStdString();
    pid = QDBusConnection::sessionBus().interface()->servicePid(BackupServer::kService).value();
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    // Its event loop has ended once it gives its name up; then the errors database is let go.
    EXPECT_TRUE(eventually([&] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(BackupServer::kService).value(); }));
    release();
    const QDBusPendingReply<> ended = wait(running);
    ASSERT_TRUE(ended.isError()) << "the run went on to its end";
    EXPECT_TRUE(ended.error().message().startsWith(QString::number(BackupError::RunStopped) + QLatin1Char('|')))
        << ended.error().message().toStdString();
    // The main database's copy, and the errors database's when its copy had begun, are removed.
    EXPECT_TRUE(ended.error().message().contains(
        QRegularExpression(QStringLiteral("(The copy this run had made was|The 2 copies this run had made were) removed"))))
        << ended.error().message().toStdString();
  }
  release();
  EXPECT_TRUE(backupFiles().isEmpty()) << backupFiles().join(' ').toStdString();
  EXPECT_TRUE(eventually([pid] { return platform::dbusclass::testing::processEnded(pid); }));
}

}  // namespace
}  // namespace safekeep

namespace safekeep {
namespace {

// The state of a process's main thread ('R' running, 'S' asleep ...), from /proc; 0 when unread.
char mainThreadState(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const qsizetype name = text.lastIndexOf(')');
  return name >= 0 && name + 2 < text.size() ? text.at(name + 2) : 0;
}

// Whether a process's main thread is asleep in a futex, as one waiting for a thread to end is: asleep
// elsewhere (writing its line, say) it has not yet reached that wait.
bool mainThreadWaitsOnALock(qint64 pid) {
  if (mainThreadState(pid) != 'S') return false;
  QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
  if (!call.open(QIODevice::ReadOnly)) return false;
  return call.readAll().split(' ').value(0).trimmed() == QByteArray::number(SYS_futex);
}

// The program started by hand asked to end (SIGTERM) while its run waits for a database: it says that the
// run stops at its next step and waits for it, and says "ended" only once the run has stopped.
TEST_F(BackupServerTest, TheProgramSaysItEndedOnlyOnceItsRunHasStopped) {
  HeldDatabase held(errorsPath());
  ASSERT_TRUE(held.holding()) << held.why().toStdString();
  const auto release = [&held] { held.release(); };
  QProcess program;
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(VL_BACKUP_PROGRAM), {QStringLiteral("--server")});
  ASSERT_TRUE(program.waitForStarted(60000));
  QString output;
  const auto saidSoFar = [&](const QString& line) {
    output += QString::fromLocal8Bit(program.readAll());
    return output.contains(line);
  };
  ASSERT_TRUE(eventually([&] { return saidSoFar(QStringLiteral("serving Backup")); })) << output.toStdString();
  {
    Proxy client(BackupServer::kService, BackupServer::kPath, host);
    client.setTimeout(120000);
    const QDBusPendingReply<> running = client.BackupAndArchive();
    const QRegularExpression mainCopy(QStringLiteral("^main[0-9]{14}\\.bak$"));
    ASSERT_TRUE(eventually([&] { return !backupFiles().filter(mainCopy).isEmpty(); })) << backupFiles().join(' ').toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    // Its loop has ended and it waits for the run, which waits for the held database.
    ASSERT_TRUE(eventually([&] { return saidSoFar(QStringLiteral("asked to end during a backup run")); })) << output.toStdString();
    ASSERT_TRUE(eventually([&] { return mainThreadWaitsOnALock(program.processId()); }));
    EXPECT_FALSE(saidSoFar(QStringLiteral("  ended"))) << output.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    release();
    const QDBusPendingReply<> ended = wait(running);
    EXPECT_TRUE(ended.isError()) << "the run went on to its end";
  }
  release();
  // Waiting for the run's reply runs the event loop, which may already have seen the program end.
  ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(120000)) << output.toStdString();
  output += QString::fromLocal8Bit(program.readAll());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(output.trimmed().endsWith(QStringLiteral("  ended"))) << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace safekeep
