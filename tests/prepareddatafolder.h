#pragma once
// A data folder made as a lab's first start makes it (the host given only --data), and the environment then
// names its settings file. A test calls it under ASSERT_NO_FATAL_FAILURE: the host's own lines say why it
// could not. VL_HOST_PROGRAM is the test target's path of the host program.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

inline void prepareDataFolder(QProcessEnvironment& environment, const QString& folder, int ceilingMs) {
  QProcess host;
  host.setProcessEnvironment(environment);
  host.start(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), folder});
  ASSERT_TRUE(host.waitForFinished(ceilingMs));
  ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), folder + QStringLiteral("/VARENLUX1000.ini"));
}
