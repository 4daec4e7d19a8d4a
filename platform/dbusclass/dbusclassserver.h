#pragma once
// Serves one class of a program to other processes on the D-Bus session bus: the object, whose
// generated adaptor carries the class's interface, is registered under an object path and the
// program claims the class's service name, so that a client's proxy reaches it (and the bus starts
// the program from its service file when it is not running). The class's events are the adaptor's
// D-Bus signals.
//
// A served program never outlives what it serves. Ended is raised, with the reason in words, when
//   - every client that took the object up (FollowCaller) has left the bus (it ended or crashed),
//   - nobody took it up within kUnclaimedMs of the registration (the bus started the program for a
//     lone introspection or a question that holds nothing), or
//   - the bus connection itself went (the session ended).
// The program quits on it, so an orphan never keeps a lock or a window after its session.
#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class QDBusServiceWatcher;

namespace platform::dbusclass {

class DBusClassServer : public QObject {
  Q_OBJECT

 public:
  // How long a registered object waits for its first caller; the environment variable
  // VL_DBUS_UNCLAIMED_MS replaces it (tests).
  static constexpr int kUnclaimedMs = 30000;
  // How often the bus connection is looked at (Qt raises nothing when the bus goes).
  static constexpr int kBusCheckMs = 500;

  DBusClassServer(QDBusConnection bus, QString service, QString path, QObject* parent = nullptr);
  ~DBusClassServer() override;

  // Registers the object with its adaptors (or, a QDBusVirtualObject, as one) and claims the service name. False, with the bus's reason
  // in `why`, when either fails (the name is held by another process, no bus).
  bool Register(QObject* object, QString* why);
  void Unregister();
  // Follows a client by its unique bus name (QDBusContext::message().service()); each client is
  // followed once, and the object stays served until the last of them has left.
  void FollowCaller(const QString& uniqueName);
  bool Follows(const QString& uniqueName) const { return m_callers.contains(uniqueName); }

 signals:
  // A client that took the object up left the bus (the program releases what it held for it).
  void CallerGone(const QString& uniqueName);
  // Nothing is left to serve: `why` says what ended it.
  void Ended(const QString& why);

 private:
  void callerLeft(const QString& uniqueName);
  void checkBus();

  QDBusConnection m_bus;
  QString m_service;
  QString m_path;
  QSet<QString> m_callers;
  QDBusServiceWatcher* m_watcher = nullptr;
  QTimer m_unclaimed;
  QTimer m_busCheck;
  bool m_registered = false;
  bool m_ended = false;
};

}  // namespace platform::dbusclass
