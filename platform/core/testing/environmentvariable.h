#pragma once
// An environment variable set for a scope: put back as it was (or removed again, when it was not set)
// whatever happens in between, a failed assertion that leaves the test early included.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace platform::testing {

class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const QByteArray& value) : m_name(name) {
    if (qEnvironmentVariableIsSet(name)) m_previous = qgetenv(name);
    qputenv(name, value);
  }
  ~EnvironmentVariable() {
    if (m_previous)
      qputenv(m_name, *m_previous);
    else
      qunsetenv(m_name);
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* m_name;
  std::optional<QByteArray> m_previous;
};

}  // namespace platform::testing
