#pragma once
// The environment of a program a test starts as a lab's account would: no window system (offscreen), no
// lock handed down, and its own folder for the one-copy locks, the home folder and the personal settings,
// with no runtime folder named (as su, ssh without a session, cron or a container start a program).
#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment scratchEnvironment(const QString& scratch) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("VL_DATA_LOCK_FD"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("TMPDIR"), scratch);
  environment.insert(QStringLiteral("HOME"), scratch);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch + QStringLiteral("/config"));
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  return environment;
}
