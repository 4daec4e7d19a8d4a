#pragma once
// The platform's application event log: entries go to syslog under the program's name, with the
// severity of their type. Tests (and a program that wants to show them) can take the entries instead.
#include <QString>
#include <functional>

namespace platform {

class ApplicationEventLog {
 public:
  enum class Type { Error, Warning, Information };

  static void LogEvent(Type type, const QString& text);
  // While set, entries go to the sink instead of syslog; an empty function restores syslog.
  static void setSink(std::function<void(Type, const QString&)> sink);
};

}  // namespace platform
