#include "programs/backup/backupserver.h"

#include "backupinterface.h"
#include "platform/core/error.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QVariantMap>

#include <array>

namespace safekeep {

const QString BackupServer::kService = QStringLiteral("org.varenlux.Safekeep");
const QString BackupServer::kPath = QStringLiteral("/Backup");
const QString BackupServer::kInterface = QStringLiteral("org.varenlux.Safekeep.Backup");
const QString BackupServer::kErrorName = QStringLiteral("org.varenlux.Safekeep.Error");

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

struct Retention {
  const char* name;
  int16_t (Backup::*get)() const;
  void (Backup::*set)(int16_t);
};
constexpr std::array<Retention, 5> kRetention{{
    {"MaxPatientResults", &Backup::MaxPatientResults, &Backup::setMaxPatientResults},
    {"MaxNotPatientResults", &Backup::MaxNotPatientResults, &Backup::setMaxNotPatientResults},
    {"MaxRawData", &Backup::MaxRawData, &Backup::setMaxRawData},
    {"MaxErrors", &Backup::MaxErrors, &Backup::setMaxErrors},
    {"MaxBackups", &Backup::MaxBackups, &Backup::setMaxBackups},
}};

const Retention* retention(const QString& name) {
  for (const Retention& setting : kRetention)
    if (name == QLatin1String(setting.name)) return &setting;
  return nullptr;
}

QDBusMessage errorReply(const QDBusMessage& message, const platform::Error& error) {
  return message.createErrorReply(BackupServer::kErrorName,
                                  QStringLiteral("%1|%2|%3").arg(error.number()).arg(error.source(), error.description()));
}

QDBusMessage invalidArguments(const QDBusMessage& message, const QString& why) {
  return message.createErrorReply(QDBusError::InvalidArgs, why);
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

BackupServer::~BackupServer() = default;

QString BackupServer::introspect(const QString& path) const {
  if (path != kPath) return QString();
  // The interface elements of the description; Qt adds the node and its standard interfaces.
  const QString xml = QString::fromUtf8(kBackupInterfaceXml);
  const qsizetype from = xml.indexOf(QStringLiteral("<interface"));
  const qsizetype to = xml.lastIndexOf(QStringLiteral("</interface>"));
  return from < 0 || to < from ? QString() : xml.mid(from, to + 12 - from) + QLatin1Char('\n');
}

void BackupServer::Release(const QString& client) { m_objects.erase(client); }

Backup& BackupServer::backupOf(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString client = message.service();
  auto found = m_objects.find(client);
  if (found != m_objects.end()) return *found->second.backup;
  Served served;
  served.backup = m_makeBackup();
  served.events = std::make_unique<ClientEvents>(connection, client);
  served.backup->setEventListener(served.events.get());
  return *m_objects.emplace(client, std::move(served)).first->second.backup;
}

bool BackupServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage || message.path() != kPath) return false;
  const bool ours = message.interface() == kInterface || message.interface().isEmpty();
  QDBusMessage reply;
  if (message.interface() == kProperties) {
    emit CalledBy(message.service());
    reply = answerProperty(message, connection);
  } else if (ours && message.member() == QLatin1String("BackupAndArchive") && message.signature().isEmpty()) {
    emit CalledBy(message.service());
    try {
      backupOf(message, connection).BackupAndArchive();
      reply = message.createReply();
    } catch (const platform::Error& error) {
      reply = errorReply(message, error);
    }
  } else {
    return false;  // introspection and the peer interface: Qt's own answer; anything else: unknown
  }
  if (message.isReplyRequired()) connection.send(reply);
  return true;
}

QDBusMessage BackupServer::answerProperty(const QDBusMessage& message, const QDBusConnection& connection) {
  const QList<QVariant> arguments = message.arguments();
  const QString member = message.member();
  const QString signature = message.signature();
  const bool get = member == QLatin1String("Get") && signature == QLatin1String("ss");
  const bool set = member == QLatin1String("Set") && signature == QLatin1String("ssv");
  const bool getAll = member == QLatin1String("GetAll") && signature == QLatin1String("s");
  if (!get && !set && !getAll) return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no method %1(%2)").arg(member, signature));
  const QString interface = arguments.at(0).toString();
  if (!interface.isEmpty() && interface != kInterface)
    return invalidArguments(message, QStringLiteral("no interface %1 on %2").arg(interface, kPath));
  try {
    Backup& backup = backupOf(message, connection);
    if (getAll) {
      QVariantMap values;
      for (const Retention& setting : kRetention) values.insert(QLatin1String(setting.name), QVariant::fromValue<short>((backup.*setting.get)()));
      return message.createReply(QVariant::fromValue(values));
    }
    const QString name = arguments.at(1).toString();
    const Retention* setting = retention(name);
    if (!setting) return invalidArguments(message, QStringLiteral("no property %1 on %2").arg(name, kInterface));
    if (get) return message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue<short>((backup.*setting->get)()))));
    const QVariant value = qvariant_cast<QDBusVariant>(arguments.at(2)).variant();
    if (value.metaType() != QMetaType::fromType<short>())
      return invalidArguments(message, QStringLiteral("%1 takes a 16-bit integer (D-Bus type n), not a value of type %2")
                                           .arg(name, QString::fromLatin1(value.metaType().name())));
    (backup.*setting->set)(value.value<short>());
    return message.createReply();
  } catch (const platform::Error& error) {
    return errorReply(message, error);
  }
}

}  // namespace safekeep
