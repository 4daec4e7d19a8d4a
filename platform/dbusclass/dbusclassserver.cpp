#include "platform/dbusclass/dbusclassserver.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusServiceWatcher>

namespace platform::dbusclass {

DBusClassServer::DBusClassServer(QDBusConnection bus, QString service, QString path, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path)) {}

DBusClassServer::~DBusClassServer() { Unregister(); }

bool DBusClassServer::Register(QObject* object, QString* why) {
  if (!m_bus.isConnected()) {
    if (why) *why = QStringLiteral("no D-Bus session bus: %1").arg(m_bus.lastError().message());
    return false;
  }
  if (!m_bus.registerObject(m_path, object)) {
    if (why) *why = QStringLiteral("the object path %1 is taken").arg(m_path);
    return false;
  }
  if (!m_bus.registerService(m_service)) {
    m_bus.unregisterObject(m_path);
    if (why) *why = QStringLiteral("the name %1 could not be claimed: %2").arg(m_service, m_bus.lastError().message());
    return false;
  }
  m_registered = true;
  return true;
}

void DBusClassServer::Unregister() {
  if (!m_registered) return;
  m_registered = false;
  m_bus.unregisterService(m_service);
  m_bus.unregisterObject(m_path);
}

void DBusClassServer::FollowCaller(const QString& uniqueName) {
  if (!m_caller.isEmpty() || uniqueName.isEmpty()) return;
  m_caller = uniqueName;
  m_watcher = new QDBusServiceWatcher(uniqueName, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
  connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { emit CallerGone(); });
  // The caller may have left between its call and the watch.
  if (!m_bus.interface()->isServiceRegistered(uniqueName).value()) emit CallerGone();
}

}  // namespace platform::dbusclass
