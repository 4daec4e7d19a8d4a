#include "programs/backup/backuprunrecords.h"

#include "programs/backup/backuperrors.h"

#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace safekeep {

namespace {
const QString kRecordEnding = QStringLiteral(".run");
const QString kFolderIdKey = QStringLiteral("folder-id=");
const QString kFolderKey = QStringLiteral("folder=");
const QString kRunNumberKey = QStringLiteral("run-number=");
const QString kBackupsKey = QStringLiteral("backups=");

platform::Error recordError(const QString& path, const QString& why) {
  return platform::Error(FileError::PathFileAccess, QString(), QStringLiteral("Path/File access error: %1 %2").arg(path, why));
}
}  // namespace

QString BackupRunRecords::recordPath(const QString& moment) const {
  return QDir(m_folder).filePath(m_mainBaseName + moment + kRecordEnding);
}

std::optional<BackupRunRecords::Record> BackupRunRecords::recordOf(const QString& moment) const {
  const QString path = recordPath(moment);
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) throw recordError(path, QStringLiteral("cannot be read: ") + file.errorString());
  Record record;
  QString numberLine;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (line.startsWith(kFolderIdKey) && record.folderId.isEmpty()) record.folderId = line.mid(kFolderIdKey.size());
    if (line.startsWith(kFolderKey) && record.folderPath.isEmpty()) record.folderPath = line.mid(kFolderKey.size());
    if (line.startsWith(kBackupsKey) && record.backupFolder.isEmpty()) record.backupFolder = line.mid(kBackupsKey.size());
    if (line.startsWith(kRunNumberKey)) {
      // Which of two numbers the run took cannot be told: its place among the runs neither.
      if (!numberLine.isEmpty())
        throw recordError(path, QStringLiteral("holds two run numbers (%1, %2): correct it by hand to the one the run took").arg(numberLine, line));
      numberLine = line;
      bool isNumber = false;
      record.runNumber = line.mid(kRunNumberKey.size()).toLongLong(&isNumber);
      if (!isNumber || record.runNumber < 1)
        throw recordError(path, QStringLiteral("holds no run number that can be read (%1)").arg(line));
    }
  }
  if (record.folderId.isEmpty()) throw recordError(path, QStringLiteral("names no data folder (no folder-id= line)"));
  return record;
}

QString BackupRunRecords::folderIdOf(const QString& moment) const {
  const std::optional<Record> record = recordOf(moment);
  return record ? record->folderId : QString();
}

qint64 BackupRunRecords::runNumberOf(const QString& moment) const {
  const std::optional<Record> record = recordOf(moment);
  return record ? record->runNumber : 0;
}

qint64 BackupRunRecords::nextRunNumber() const {
  qint64 highest = 0;
  QString highestRun;
  for (const QString& moment : runs()) {
    const qint64 number = runNumberOf(moment);
    if (number > highest) {
      highest = number;
      highestRun = moment;
    }
  }
  if (highest == std::numeric_limits<qint64>::max())
    throw recordError(recordPath(highestRun), QStringLiteral("holds run number %1, which no run can follow: correct it by hand to "
                                                             "the number after the highest of the other runs' records")
                                                  .arg(highest));
  return highest + 1;
}

BackupRunRecords::Order BackupRunRecords::inRunOrder(const QStringList& moments) const {
  std::vector<std::pair<qint64, QString>> runs;
  for (const QString& moment : moments) runs.emplace_back(runNumberOf(moment), moment);
  // Unnumbered (0) first by their text; numbered by number (a number is never taken twice).
  std::sort(runs.begin(), runs.end());
  Order order;
  QString firstNumberedName;
  for (const auto& [number, moment] : runs) {
    order.oldestFirst << moment;
    if (number > 0 && (firstNumberedName.isEmpty() || moment < firstNumberedName)) firstNumberedName = moment;
  }
  for (const auto& [number, moment] : runs)
    if (number == 0 && !firstNumberedName.isEmpty() && moment > firstNumberedName) order.unplaced << moment;
  return order;
}

bool BackupRunRecords::write(const QString& moment, const QString& folderId, const QString& folderPath,
                             const QString& backupFolder, qint64 runNumber) const {
  const QString path = recordPath(moment);
  const QString earlier = folderIdOf(moment);
  if (!earlier.isEmpty() && earlier != folderId)
    throw recordError(path, QStringLiteral("is another data folder's: its backup run was made at the same second; run again"));
  const QByteArray content = (kFolderIdKey + folderId + QLatin1Char('\n') + kFolderKey + folderPath + QLatin1Char('\n') +
                              kBackupsKey + backupFolder + QLatin1Char('\n') + kRunNumberKey + QString::number(runNumber) +
                              QLatin1Char('\n'))
                                 .toUtf8();
  if (const auto failure = platform::WholeFile::write(path, content))
    throw recordError(path, QStringLiteral("cannot be written: ") + failure->reason);
  return earlier.isEmpty();
}

QStringList BackupRunRecords::runs() const {
  const QRegularExpression record(QStringLiteral("^") + QRegularExpression::escape(m_mainBaseName) + QStringLiteral("([0-9]{14})") +
                                  QRegularExpression::escape(kRecordEnding) + QStringLiteral("$"));
  QStringList moments;
  for (const QString& name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
    const QRegularExpressionMatch found = record.match(name);
    if (found.hasMatch()) moments << found.captured(1);
  }
  return moments;
}

QStringList BackupRunRecords::runsOf(const QString& folderId) const {
  QStringList moments;
  for (const QString& moment : runs())
    if (folderIdOf(moment) == folderId) moments << moment;
  return moments;
}

void BackupRunRecords::remove(const QString& moment) const {
  const QString path = recordPath(moment);
  if (QFile::exists(path) && !QFile::remove(path)) throw recordError(path, QStringLiteral("cannot be deleted"));
}

}  // namespace safekeep
