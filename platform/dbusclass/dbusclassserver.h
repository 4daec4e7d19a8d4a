#pragma once
// Serves one class of a program to other processes on the D-Bus session bus: the object, whose
// generated adaptor carries the class's interface, is registered under an object path and the
// program claims the class's service name, so that a client's proxy reaches it (and the bus starts
// the program from its service file when it is not running). The class's events are the adaptor's
// D-Bus signals.
//
// The server also follows the client that started using it: when that client leaves the bus (it
// ended or crashed), CallerGone is raised, so that the program does not outlive its host.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace platform::dbusclass {

class DBusClassServer : public QObject {
  Q_OBJECT

 public:
  DBusClassServer(QDBusConnection bus, QString service, QString path, QObject* parent = nullptr);
  ~DBusClassServer() override;

  // Registers the object with its adaptors and claims the service name. False, with the bus's reason
  // in `why`, when either fails (the name is held by another process, no bus).
  bool Register(QObject* object, QString* why);
  void Unregister();
  // Follows a client by its unique bus name (QDBusContext::message().service()); a second client does
  // not replace the first.
  void FollowCaller(const QString& uniqueName);
  const QString& FollowedCaller() const { return m_caller; }

 signals:
  void CallerGone();

 private:
  QDBusConnection m_bus;
  QString m_service;
  QString m_path;
  QString m_caller;
  QDBusServiceWatcher* m_watcher = nullptr;
  bool m_registered = false;
};

}  // namespace platform::dbusclass
