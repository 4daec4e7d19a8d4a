#pragma once
// Where window tests save their screenshots. VL_SCREENSHOTS names a folder to keep them in for a person
// to look at; without it they go to a folder of this test process's own under the temporary folder
// (TMPDIR), removed when the process ends, so that runs of other users or at the same time never meet.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace platform::testing {

inline QString screenshotPath(const QString& fileName) {
  const QString chosen = qEnvironmentVariable("VL_SCREENSHOTS");
  if (!chosen.isEmpty()) {
    QDir().mkpath(chosen);
    return QDir(chosen).filePath(fileName);
  }
  static const QTemporaryDir own(QDir(QDir::tempPath()).filePath(QStringLiteral("vl-screenshots-XXXXXX")));
  return own.filePath(fileName);
}

}  // namespace platform::testing
