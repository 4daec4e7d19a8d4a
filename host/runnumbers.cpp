#include "host/runnumbers.h"

#include "host/demolis.h"
#include "host/demoworklist.h"
#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace host {

int RunNumbers::Seen::highest() const { return std::max({database, runLogs, lisLog}); }

QString RunNumbers::Seen::text() const {
  const auto up = [](int run) { return run == 0 ? QStringLiteral("none") : QStringLiteral("up to %1").arg(run); };
  return QStringLiteral("the main database holds runs %1, the run logs %2, the LIS log %3")
      .arg(up(database), up(runLogs), up(lisLog));
}

int RunNumbers::highestInRunLogs(const QString& runs) {
  static const QRegularExpression runLog(QStringLiteral("^run-([0-9]+)-.*\\.log$"));
  int highest = 0;
  for (const QString& name : QDir(runs).entryList({QStringLiteral("run-*.log")}, QDir::Files)) {
    const QRegularExpressionMatch match = runLog.match(name);
    if (match.hasMatch()) highest = std::max(highest, match.captured(1).toInt());
  }
  return highest;
}

int RunNumbers::highestInFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return 0;
  if (!file.open(QIODevice::ReadOnly))
    throw platform::Error(LogUnreadable, QStringLiteral("RunNumbers"),
                          QStringLiteral("the log %1 cannot be read (%2): the run numbers it holds cannot be told, so "
                                         "no run number is given")
                              .arg(path, file.errorString()));
  int highest = 0;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    // Most lines name no sample: only those with a dash are looked at closely.
    if (line.contains('-')) highest = std::max(highest, DemoWorklist::highestRunIn(QString::fromLatin1(line)));
  }
  if (file.error() != QFileDevice::NoError)
    throw platform::Error(LogUnreadable, QStringLiteral("RunNumbers"),
                          QStringLiteral("the log %1 could not be read to its end (%2): the run numbers it holds cannot "
                                         "be told, so no run number is given")
                              .arg(path, file.errorString()));
  return highest;
}

RunNumbers::Seen RunNumbers::seen(const DataFolder& folder) {
  Seen seen;
  seen.database = DemoWorklist::nextRun(folder.mainDatabasePath()) - 1;
  seen.runLogs = highestInRunLogs(folder.runsPath());
  const QString own = QDir(folder.path()).filePath(QStringLiteral("LIS.log"));
  seen.lisLog = highestInFile(own);
  const QString named = DemoLis::logPath().trimmed();
  if (!named.isEmpty() && QFileInfo(named).absoluteFilePath() != QFileInfo(own).absoluteFilePath())
    seen.lisLog = std::max(seen.lisLog, highestInFile(named));
  return seen;
}

}  // namespace host
