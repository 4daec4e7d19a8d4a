#pragma once
// The C library's locale switched for a scope, and Qt's default with it. A locale the machine lacks
// fails the test that asked for it (took is false, with a message that names it) instead of leaving the
// test to check nothing under the C locale: scripts/install-deps.sh generates the ones the tests use.
#include <QLocale>
#include <clocale>
#include <string>

namespace platform::testing {

class SwitchedLocale {
 public:
  // name: the locale as the C library spells it without its encoding ("de_DE"); the UTF-8 form is taken.
  explicit SwitchedLocale(const std::string& name) : SwitchedLocale(name, QLocale(QString::fromStdString(name))) {}
  SwitchedLocale(const std::string& name, const QLocale& qtLocale)
      : m_previousC(std::setlocale(LC_ALL, nullptr)), m_previousQt(QLocale()) {
    took = std::setlocale(LC_ALL, (name + ".UTF-8").c_str()) != nullptr;
    missing = "the locale " + name + ".UTF-8 is not installed (scripts/install-deps.sh generates it)";
    QLocale::setDefault(qtLocale);
  }
  ~SwitchedLocale() {
    std::setlocale(LC_ALL, m_previousC.c_str());
    QLocale::setDefault(m_previousQt);
  }
  SwitchedLocale(const SwitchedLocale&) = delete;
  SwitchedLocale& operator=(const SwitchedLocale&) = delete;

  bool took = false;
  // What to say when it did not take.
  std::string missing;

 private:
  std::string m_previousC;
  QLocale m_previousQt;
};

}  // namespace platform::testing
