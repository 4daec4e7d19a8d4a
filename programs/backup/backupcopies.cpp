#include "programs/backup/backupcopies.h"

#include "programs/backup/backuperrors.h"

#include "platform/core/oledate.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace safekeep {

QString BackupCopies::baseName(const QString& filePath) { return QFileInfo(filePath).completeBaseName(); }

QString BackupCopies::momentText(double when) { return momentText(platform::OleDate::toDateTime(when)); }

QString BackupCopies::momentText(const QDateTime& when) { return when.toString(QStringLiteral("yyyyMMddHHmmss")); }

QString BackupCopies::copyName(const QString& baseName, double when) { return copyName(baseName, momentText(when)); }

QString BackupCopies::copyName(const QString& baseName, const QString& moment) { return baseName + moment + QStringLiteral(".bak"); }

QString BackupCopies::copyPath(const QString& baseName, const QString& moment) const {
  return QDir(m_folder).filePath(copyName(baseName, moment));
}

bool BackupCopies::momentTaken(const QString& moment, const QStringList& baseNames, const QString& recordName) const {
  const QDir folder(m_folder);
  // A link that leads nowhere takes its name too.
  const auto there = [&](const QString& name) {
    const QFileInfo file(folder.filePath(name));
    return file.exists() || file.isSymLink();
  };
  if (there(recordName)) return true;
  for (const QString& baseName : baseNames)
    if (there(copyName(baseName, moment)) || there(copyName(baseName, moment) + QStringLiteral(".part"))) return true;
  return false;
}

namespace {
QStringList namesMatching(const QString& folder, const QString& baseName, const QString& ending) {
  const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(baseName) + QStringLiteral("[0-9]{14}") +
                               QRegularExpression::escape(ending) + QStringLiteral("$"));
  QStringList names;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    if (own.match(name).hasMatch()) names << name;
  return names;
}
}  // namespace

QStringList BackupCopies::partialCopiesOf(const QString& baseName) const {
  return namesMatching(m_folder, baseName, QStringLiteral(".bak.part"));
}

QStringList BackupCopies::copiesOf(const QString& baseName) const {
  QStringList copies = namesMatching(m_folder, baseName, QStringLiteral(".bak"));
  // Same base, same length: the names sort as their moments do.
  copies.sort(Qt::CaseSensitive);
  return copies;
}

namespace {
void removeBackupFile(const QString& path) {
  if (!QFile::remove(path))
    throw platform::Error(FileError::PathFileAccess, QString(), QStringLiteral("Path/File access error: cannot delete %1").arg(path));
}
}  // namespace

QStringList BackupCopies::momentsOf(const QString& baseName) const {
  QStringList moments;
  for (const QString& copy : copiesOf(baseName)) moments << copy.mid(baseName.size(), 14);
  return moments;
}

bool BackupCopies::holdsRun(const QString& moment, const QStringList& baseNames) const {
  for (const QString& baseName : baseNames)
    if (QFileInfo::exists(QDir(m_folder).filePath(baseName + moment + QStringLiteral(".bak")))) return true;
  return false;
}

QStringList BackupCopies::removeRun(const QString& moment, const QStringList& baseNames) const {
  QStringList deleted;
  for (const QString& baseName : baseNames) {
    const QString name = baseName + moment + QStringLiteral(".bak");
    if (!QFileInfo::exists(QDir(m_folder).filePath(name))) continue;
    removeBackupFile(QDir(m_folder).filePath(name));
    deleted << name;
  }
  return deleted;
}

void BackupCopies::removeOrphanedSideFiles(const QString& baseName) const {
  // A reader of an earlier build's copy may have left them.
  for (const QString& ending : {QStringLiteral(".bak-wal"), QStringLiteral(".bak-shm"), QStringLiteral(".bak-journal")})
    for (const QString& side : namesMatching(m_folder, baseName, ending))
      if (!QFileInfo::exists(QDir(m_folder).filePath(side.left(side.lastIndexOf(QLatin1Char('-'))))))
        removeBackupFile(QDir(m_folder).filePath(side));
}

}  // namespace safekeep
