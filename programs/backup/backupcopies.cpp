#include "programs/backup/backupcopies.h"

#include "programs/backup/backuperrors.h"

#include "platform/core/oledate.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace safekeep {

QString BackupCopies::baseName(const QString& filePath) { return QFileInfo(filePath).completeBaseName(); }

QString BackupCopies::copyName(const QString& baseName, double when) {
  return baseName + platform::OleDate::toDateTime(when).toString(QStringLiteral("yyyyMMddHHmmss")) +
         QStringLiteral(".bak");
}

QString BackupCopies::copyPath(const QString& baseName, double when) const {
  return QDir(m_folder).filePath(copyName(baseName, when));
}

QStringList BackupCopies::copiesOf(const QString& baseName) const {
  const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(baseName) +
                               QStringLiteral("[0-9]{14}\\.bak$"));
  QStringList copies;
  for (const QString& name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden))
    if (own.match(name).hasMatch()) copies << name;
  // Same base, same length: the names sort as their moments do.
  copies.sort(Qt::CaseSensitive);
  return copies;
}

QStringList BackupCopies::keepNewest(const QString& baseName, int keep) const {
  QStringList copies = copiesOf(baseName);
  QStringList deleted;
  while (copies.size() > keep) {
    const QString oldest = copies.takeFirst();
    if (!QFile::remove(QDir(m_folder).filePath(oldest)))
      throw platform::Error(FileError::PathFileAccess, QString(),
                            QStringLiteral("Path/File access error: cannot delete %1").arg(QDir(m_folder).filePath(oldest)));
    deleted << oldest;
  }
  return deleted;
}

}  // namespace safekeep
