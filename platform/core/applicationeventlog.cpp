/*
 * Log entries go to the sink that setSink installed or, when none is set, to syslog under the user
 * facility at the priority that matches their type.
 */
#include "platform/core/applicationeventlog.h"

#include <QCoreApplication>
#include <mutex>
#include <syslog.h>

namespace platform {

namespace {
std::mutex g_mutex;
std::function<void(ApplicationEventLog::Type, const QString&)> g_sink;

int priorityOf(ApplicationEventLog::Type type) {
  switch (type) {
    case ApplicationEventLog::Type::Error: return LOG_ERR;
    case ApplicationEventLog::Type::Warning: return LOG_WARNING;
    case ApplicationEventLog::Type::Information: return LOG_INFO;
  }
  // Reached only for a value outside the three enumerators; such an entry goes out at notice
  // priority.
  return LOG_NOTICE;
}
}  // namespace

void ApplicationEventLog::LogEvent(Type type, const QString& text) {
  std::function<void(Type, const QString&)> sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The sink is copied under the lock and called outside it, so a sink that calls setSink or
    // LogEvent does not deadlock.
    sink = g_sink;
  }
  if (sink) {
    sink(type, text);
    return;
  }
  const QByteArray name = QCoreApplication::applicationName().toUtf8();
  // The program name leads the entry, so that no identity string has to outlive the call (openlog).
  syslog(LOG_USER | priorityOf(type), "%s: %s", name.isEmpty() ? "VARENLUX1000" : name.constData(),
         text.toUtf8().constData());
}

void ApplicationEventLog::setSink(std::function<void(Type, const QString&)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

}  // namespace platform
