#include "programs/backup/backupserver.h"

#include "backupinterface.h"
#include "platform/core/error.h"
#include "programs/backup/backuperrors.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QThread>
#include <QVariantMap>

#include <array>

namespace safekeep {

const QString BackupServer::kService = QStringLiteral("org.varenlux.Safekeep");
const QString BackupServer::kPath = QStringLiteral("/Backup");
const QString BackupServer::kInterface = QStringLiteral("org.varenlux.Safekeep.Backup");
const QString BackupServer::kErrorName = QStringLiteral("org.varenlux.Safekeep.Error");
const QString BackupServer::kErrorSource = QStringLiteral("Safekeep.Backup");

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

struct Property {
  const char* name;
  Backup::Retention setting;
};
constexpr std::array<Property, 5> kRetention{{
    {"MaxPatientResults", Backup::Retention::PatientResults},
    {"MaxNotPatientResults", Backup::Retention::NotPatientResults},
    {"MaxRawData", Backup::Retention::RawData},
    {"MaxErrors", Backup::Retention::Errors},
    {"MaxBackups", Backup::Retention::Backups},
}};

const Property* retention(const QString& name) {
  for (const Property& property : kRetention)
    if (name == QLatin1String(property.name)) return &property;
  return nullptr;
}

QDBusMessage errorReply(const QDBusMessage& message, const platform::Error& error) {
  // The errors the class raises itself name no source, and their trail starts with "|": the class is
  // named first, so that a caller reads the number, the source and the description in their places.
  QString source = error.source();
  if (source.isEmpty() || source.startsWith(QLatin1Char('|'))) source.prepend(BackupServer::kErrorSource);
  // The source is a trail joined by "|": the description, after the last "|", must hold none.
  QString description = error.description();
  description.replace(QLatin1Char('|'), QChar(0x00A6));
  return message.createErrorReply(BackupServer::kErrorName,
                                  QStringLiteral("%1|%2|%3").arg(error.number()).arg(source, description));
}

QDBusMessage invalidArguments(const QDBusMessage& message, const QString& why) {
  return message.createErrorReply(QDBusError::InvalidArgs, why);
}

QDBusMessage unknownMethod(const QDBusMessage& message, const QString& why) {
  return message.createErrorReply(QDBusError::UnknownMethod, why);
}

QString signatureText(const QDBusMessage& message) {
  return message.signature().isEmpty() ? QStringLiteral("none") : QStringLiteral("(%1)").arg(message.signature());
}

// The members Qt answers itself for a call that names no interface.
bool answeredByQt(const QString& member) {
  return member == QLatin1String("Introspect") || member == QLatin1String("Ping") || member == QLatin1String("GetMachineId");
}

}  // namespace

// A client's stage events, sent to that client alone.
class BackupServer::ClientEvents : public IBackupEvents {
 public:
  ClientEvents(QDBusConnection connection, QString client) : m_connection(std::move(connection)), m_client(std::move(client)) {}
  void BackupStarted() override { send(QStringLiteral("BackupStarted")); }
  void BackupFilesCompleted() override { send(QStringLiteral("BackupFilesCompleted")); }
  void DatabaseCleanupCompleted() override { send(QStringLiteral("DatabaseCleanupCompleted")); }
  void DatabaseCompactingCompleted() override { send(QStringLiteral("DatabaseCompactingCompleted")); }
  void BackupCompleted() override { send(QStringLiteral("BackupCompleted")); }

 private:
  void send(const QString& name) {
    m_connection.send(QDBusMessage::createTargetedSignal(m_client, BackupServer::kPath, BackupServer::kInterface, name));
  }
  QDBusConnection m_connection;
  QString m_client;
};

BackupServer::BackupServer(BackupMaker makeBackup, QObject* parent)
    : QDBusVirtualObject(parent), m_makeBackup(std::move(makeBackup)) {
  if (!m_makeBackup) m_makeBackup = [] { return std::make_unique<Backup>(); };
}

BackupServer::~BackupServer() {
  m_stop = true;
  for (QThread* run : std::as_const(m_runThreads)) {
    run->wait();
    delete run;
  }
}

QString BackupServer::introspect(const QString& path) const {
  if (path != kPath) return QString();
  // The interface elements of the description; Qt adds the node and its standard interfaces.
  const QString xml = QString::fromUtf8(kBackupInterfaceXml);
  const qsizetype from = xml.indexOf(QStringLiteral("<interface"));
  const qsizetype to = xml.lastIndexOf(QStringLiteral("</interface>"));
  return from < 0 || to < from ? QString() : xml.mid(from, to + 12 - from) + QLatin1Char('\n');
}

void BackupServer::Release(const QString& client) { m_clients.remove(client); }

void BackupServer::follow(const QString& client) {
  m_clients.insert(client);
  emit CalledBy(client);
}

bool BackupServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage || message.path() != kPath) return false;
  const QString interface = message.interface();
  const QString member = message.member();
  QDBusMessage reply;
  if (interface == kProperties) {
    follow(message.service());
    reply = answerProperty(message);
  } else if (interface == kInterface || (interface.isEmpty() && !answeredByQt(member))) {
    // Every member of our interface is answered here: Qt would answer any other with UnknownInterface.
    if (member == QLatin1String("BackupAndArchive")) {
      if (!message.signature().isEmpty()) {
        reply = invalidArguments(message, QStringLiteral("BackupAndArchive takes no arguments, not %1").arg(signatureText(message)));
      } else if (m_running) {
        follow(message.service());
        reply = errorReply(message, platform::Error(BackupError::RunInProgress, QString(), m_texts.GetText(BackupText::RunInProgress))
                                        .addTrail(QStringLiteral("Backup"), member));
      } else {
        follow(message.service());
        startRun(message, connection);
        return true;
      }
    } else if (member == QLatin1String("CompactDB")) {
      reply = unknownMethod(message, QStringLiteral("CompactDB is not served on the bus: every BackupAndArchive compacts "
                                                    "the databases as its last step"));
    } else {
      reply = unknownMethod(message, QStringLiteral("no method %1 on the interface %2").arg(member, kInterface));
    }
  } else {
    return false;  // introspection and the peer interface: Qt's own answer; another interface: unknown
  }
  if (message.isReplyRequired()) connection.send(reply);
  return true;
}

void BackupServer::startRun(const QDBusMessage& call, const QDBusConnection& connection) {
  std::shared_ptr<Backup> backup;
  try {
    // Made now, so that the run takes the settings as they are stored when it is asked for.
    backup = m_makeBackup();
  } catch (const platform::Error& error) {
    if (call.isReplyRequired()) connection.send(errorReply(call, error));
    return;
  }
  call.setDelayedReply(true);
  m_stop = false;
  m_running = true;
  QThread* const run = QThread::create([this, backup, call, connection]() mutable {
    ClientEvents events(connection, call.service());
    backup->setEventListener(&events);
    backup->setStopAsked([this] { return m_stop.load(); });
    QDBusMessage reply;
    try {
      backup->BackupAndArchive();
      reply = call.createReply();
    } catch (const platform::Error& error) {
      reply = errorReply(call, error);
    } catch (const std::exception& failure) {
      reply = call.createErrorReply(QDBusError::Failed, QString::fromLocal8Bit(failure.what()));
    }
    // Its databases are closed, and the run counts as over, before the caller hears that it has ended: a
    // caller that asks again the moment it is answered is taken. The answer follows the run's signals on
    // the same connection.
    backup.reset();
    m_running = false;
    if (call.isReplyRequired()) connection.send(reply);
    if (m_afterAnswer) m_afterAnswer();
  });
  m_runThreads.append(run);
  // The thread object goes once its thread has ended; the next run does not wait for it.
  connect(run, &QThread::finished, this, [this, run] {
    if (!m_runThreads.removeOne(run)) return;
    run->wait();
    delete run;
  });
  run->start();
}

QDBusMessage BackupServer::answerProperty(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  const QString member = message.member();
  const QString signature = message.signature();
  const struct {
    const char* member;
    const char* signature;
  } methods[] = {{"Get", "ss"}, {"Set", "ssv"}, {"GetAll", "s"}};
  bool known = false;
  for (const auto& method : methods) {
    if (member != QLatin1String(method.member)) continue;
    known = true;
    if (signature != QLatin1String(method.signature))
      return invalidArguments(message, QStringLiteral("%1 takes (%2), not %3").arg(member, QLatin1String(method.signature),
                                                                                 signatureText(message)));
  }
  if (!known) return unknownMethod(message, QStringLiteral("no method %1 on the interface %2").arg(member, kProperties));
  const QString interface = arguments.at(0).toString();
  if (!interface.isEmpty() && interface != kInterface)
    return invalidArguments(message, QStringLiteral("no interface %1 on %2").arg(interface, kPath));
  try {
    // Each answer reads the store now: another client, the window or a person may have changed it.
    if (member == QLatin1String("GetAll")) {
      QVariantMap values;
      for (const Property& property : kRetention)
        values.insert(QLatin1String(property.name), QVariant::fromValue<short>(Backup::storedRetention(property.setting)));
      return message.createReply(QVariant::fromValue(values));
    }
    const QString name = arguments.at(1).toString();
    const Property* property = retention(name);
    if (!property) return invalidArguments(message, QStringLiteral("no property %1 on %2").arg(name, kInterface));
    if (member == QLatin1String("Get"))
      return message.createReply(
          QVariant::fromValue(QDBusVariant(QVariant::fromValue<short>(Backup::storedRetention(property->setting)))));
    const QVariant value = qvariant_cast<QDBusVariant>(arguments.at(2)).variant();
    if (value.metaType() != QMetaType::fromType<short>())
      return invalidArguments(message, QStringLiteral("%1 takes a 16-bit integer (D-Bus type n), not a value of type %2")
                                           .arg(name, QString::fromLatin1(value.metaType().name())));
    Backup::storeRetention(property->setting, value.value<short>(), m_texts);
    return message.createReply();
  } catch (const platform::Error& error) {
    return errorReply(message, error);
  }
}

}  // namespace safekeep
