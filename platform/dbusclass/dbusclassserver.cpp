/*
 * Keeps one object served on a bus and decides when the serving is over. Register puts the object
 * and the service name on the bus and starts two timers: a single-shot wait for a first caller and
 * a repeating check of the connection. FollowCaller adds callers to a set and watches each for
 * leaving the bus, and callerLeft takes them out and ends the serving when the set is empty. All
 * three ends share m_ended, so Ended is raised at most once per server.
 */
#include "platform/dbusclass/dbusclassserver.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>

namespace platform::dbusclass {

namespace {
// A missing, non-numeric, zero or negative VL_DBUS_UNCLAIMED_MS gives kUnclaimedMs: "0" waits
// 30000 ms, while "200" waits 200 ms.
int unclaimedMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("VL_DBUS_UNCLAIMED_MS", &ok);
  return ok && ms > 0 ? ms : DBusClassServer::kUnclaimedMs;
}
}  // namespace

DBusClassServer::DBusClassServer(QDBusConnection bus, QString service, QString path, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path)) {
  m_unclaimed.setSingleShot(true);
  connect(&m_unclaimed, &QTimer::timeout, this, [this] {
    if (m_ended) return;
    m_ended = true;
    emit Ended(QStringLiteral("no client took %1 up within %2 s of its start").arg(m_service).arg(m_unclaimed.interval() / 1000.0));
  });
  m_busCheck.setInterval(kBusCheckMs);
  connect(&m_busCheck, &QTimer::timeout, this, &DBusClassServer::checkBus);
}

DBusClassServer::~DBusClassServer() { Unregister(); }

bool DBusClassServer::Register(QObject* object, QString* why) {
  if (!m_bus.isConnected()) {
    if (why) *why = QStringLiteral("no D-Bus session bus: %1").arg(m_bus.lastError().message());
    return false;
  }
  // A virtual object answers every message to its path itself (the backup's properties refuse values).
  auto* const virtualObject = qobject_cast<QDBusVirtualObject*>(object);
  if (!(virtualObject ? m_bus.registerVirtualObject(m_path, virtualObject) : m_bus.registerObject(m_path, object))) {
    if (why) *why = QStringLiteral("the object path %1 is taken").arg(m_path);
    return false;
  }
  if (!m_bus.registerService(m_service)) {
    // Undoes the path registration, so a failed Register leaves nothing on the bus and can be
    // tried again.
    m_bus.unregisterObject(m_path);
    if (why) *why = QStringLiteral("the name %1 could not be claimed: %2").arg(m_service, m_bus.lastError().message());
    return false;
  }
  m_registered = true;
  // A caller followed before the registration already counts as taking the object up, so no wait
  // starts.
  if (m_callers.isEmpty()) m_unclaimed.start(unclaimedMs());
  m_busCheck.start();
  return true;
}

void DBusClassServer::Unregister() {
  m_unclaimed.stop();
  m_busCheck.stop();
  if (!m_registered) return;
  m_registered = false;
  if (!m_bus.isConnected()) return;
  m_bus.unregisterService(m_service);
  m_bus.unregisterObject(m_path);
}

void DBusClassServer::FollowCaller(const QString& uniqueName) {
  // Empty and already followed names return here, so each caller is watched and reported once.
  if (uniqueName.isEmpty() || m_callers.contains(uniqueName)) return;
  m_callers.insert(uniqueName);
  m_unclaimed.stop();
  if (!m_watcher) {
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DBusClassServer::callerLeft);
  }
  m_watcher->addWatchedService(uniqueName);
  // The caller may have left between its call and the watch.
  if (!m_bus.interface()->isServiceRegistered(uniqueName).value()) callerLeft(uniqueName);
}

void DBusClassServer::callerLeft(const QString& uniqueName) {
  // A name not in the set, such as a second notice for a caller the race check already handled, is
  // dropped, so CallerGone comes once per caller.
  if (!m_callers.remove(uniqueName)) return;
  m_watcher->removeWatchedService(uniqueName);
  emit CallerGone(uniqueName);
  if (m_callers.isEmpty() && !m_ended) {
    m_ended = true;
    emit Ended(QStringLiteral("the last client left the bus"));
  }
}

void DBusClassServer::checkBus() {
  if (m_bus.isConnected() || m_ended) return;
  m_ended = true;
  m_busCheck.stop();
  m_unclaimed.stop();
  emit Ended(QStringLiteral("the D-Bus session bus is gone"));
}

}  // namespace platform::dbusclass
