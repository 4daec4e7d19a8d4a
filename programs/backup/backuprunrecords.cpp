#include "programs/backup/backuprunrecords.h"

#include "programs/backup/backuperrors.h"

#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace safekeep {

namespace {
const QString kRecordEnding = QStringLiteral(".run");
const QString kFolderIdKey = QStringLiteral("folder-id=");
const QString kFolderKey = QStringLiteral("folder=");

platform::Error recordError(const QString& path, const QString& why) {
  return platform::Error(FileError::PathFileAccess, QString(), QStringLiteral("Path/File access error: %1 %2").arg(path, why));
}
}  // namespace

QString BackupRunRecords::recordPath(const QString& moment) const {
  return QDir(m_folder).filePath(m_mainBaseName + moment + kRecordEnding);
}

QString BackupRunRecords::folderIdOf(const QString& moment) const {
  const QString path = recordPath(moment);
  QFile file(path);
  if (!file.exists()) return QString();
  if (!file.open(QIODevice::ReadOnly)) throw recordError(path, QStringLiteral("cannot be read: ") + file.errorString());
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    if (line.startsWith(kFolderIdKey) && line.size() > kFolderIdKey.size()) return line.mid(kFolderIdKey.size());
  throw recordError(path, QStringLiteral("names no data folder (no folder-id= line)"));
}

bool BackupRunRecords::write(const QString& moment, const QString& folderId, const QString& folderPath) const {
  const QString path = recordPath(moment);
  const QString earlier = folderIdOf(moment);
  if (!earlier.isEmpty() && earlier != folderId)
    throw recordError(path, QStringLiteral("is another data folder's: its backup run was made at the same second; run again"));
  const QByteArray content = (kFolderIdKey + folderId + QLatin1Char('\n') + kFolderKey + folderPath + QLatin1Char('\n')).toUtf8();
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
