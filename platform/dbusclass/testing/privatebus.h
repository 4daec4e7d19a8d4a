#pragma once
// A session bus of a test's own that the test can end: a dbus-daemon with the test bus configuration
// (VL_DBUS_SESSION_CONF, which starts the served programs from their service files), its address read
// from the daemon, a connection to it, and what the tests ask of the programs it started (their process,
// whether it has ended). Ending the bus is how a test sees a served program outlive its session or not.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

namespace platform::dbusclass::testing {

// The bus answers on this thread: the event loop runs until `done` (or a generous while passed).
inline bool eventually(const std::function<bool()>& done, int ms = 30000) {
  QDeadlineTimer deadline(ms);
  // True once `done` has said so, even if it would not say so again (a thread seen asleep).
  for (;;) {
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

// The answer to a call made on `bus`, with the event loop running (the server may be in this process).
inline QDBusMessage answerTo(QDBusConnection bus, const QDBusMessage& call) {
  QDBusPendingCall pending = bus.asyncCall(call);
  eventually([&] { return pending.isFinished(); });
  return pending.reply();
}

// A call of `member` on an object with `arguments`, addressed to `interface` (empty: to no interface).
struct WrongCall {
  const char* member;
  QVariantList arguments;
  QString error;  // the error name it is answered with
};
// The error name each call is answered with, or what else came, in the order of `calls`: each made
// naming the interface, then naming none.
inline QStringList answersTo(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
                             const std::vector<WrongCall>& calls) {
  QStringList answers;
  for (const QString& named : {interface, QString()}) {
    for (const WrongCall& wrong : calls) {
      QDBusMessage call = QDBusMessage::createMethodCall(service, path, named, QString::fromLatin1(wrong.member));
      call.setArguments(wrong.arguments);
      const QDBusMessage answer = answerTo(bus, call);
      answers << (answer.type() == QDBusMessage::ErrorMessage && !answer.errorMessage().isEmpty()
                      ? answer.errorName()
                      : QStringLiteral("not an error with a message: type %1").arg(answer.type()));
    }
  }
  return answers;
}
// The error names answersTo() expects of `calls`.
inline QStringList errorsOf(const std::vector<WrongCall>& calls) {
  QStringList errors;
  for (const WrongCall& wrong : calls) errors << wrong.error;
  return errors + errors;
}

// Whether a process has ended (gone, or a zombie nobody reaped yet).
inline bool processEnded(uint pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 || line.mid(close + 2, 1) == "Z";
}

inline QString commandLineOf(uint pid) {
  QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
  return cmdline.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cmdline.readAll()) : QString();
}

// Makes the bus hand `variables` to the programs it starts.
inline bool setActivationEnvironment(QDBusConnection bus, const QMap<QString, QString>& variables) {
  qDBusRegisterMetaType<QMap<QString, QString>>();
  QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("UpdateActivationEnvironment"));
  update << QVariant::fromValue(variables);
  return bus.call(update).type() == QDBusMessage::ReplyMessage;
}

class PrivateBus {
 public:
  PrivateBus() {
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--config-file=") + qEnvironmentVariable("VL_DBUS_SESSION_CONF"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted(30000)) return;
    QDeadlineTimer deadline(30000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) m_daemon.waitForReadyRead(100);
    m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
    if (!m_address.isEmpty()) m_bus = QDBusConnection::connectToBus(m_address, connectionName());
  }
  ~PrivateBus() {
    end();
    QDBusConnection::disconnectFromBus(connectionName());
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool isConnected() const { return m_bus.isConnected(); }
  QDBusConnection& bus() { return m_bus; }
  // The process that holds `service` on this bus (0 when nobody does).
  uint ownerPid(const QString& service) { return m_bus.interface()->servicePid(service).value(); }
  // Ends the daemon: every program connected to it loses its bus.
  void end() {
    if (m_daemon.state() == QProcess::NotRunning) return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(30000)) m_daemon.kill();
    m_daemon.waitForFinished(30000);
  }

 private:
  QString connectionName() const { return QStringLiteral("privatebus-%1").arg(reinterpret_cast<quintptr>(this)); }

  QProcess m_daemon;
  QString m_address;
  QDBusConnection m_bus{QString()};
};

}  // namespace platform::dbusclass::testing
