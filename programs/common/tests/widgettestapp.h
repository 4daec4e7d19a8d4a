#pragma once
// One QApplication for the window tests of a test program, made on first use, and a way to act on a
// modal window once its own event loop runs.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace common::testsupport {

inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "programcommon_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Runs `action` with the active modal window as soon as one is shown.
inline void whenModal(std::function<void(QWidget&)> action) {
  auto* timer = new QTimer;
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      action(*modal);
    }
  });
  timer->start();
}

}  // namespace common::testsupport
