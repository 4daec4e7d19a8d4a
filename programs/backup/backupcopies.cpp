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

QStringList BackupCopies::keepNewest(const QString& baseName, int keep) const {
  QStringList copies = copiesOf(baseName);
  const auto remove = [this](const QString& name) {
    if (!QFile::remove(QDir(m_folder).filePath(name)))
      throw platform::Error(FileError::PathFileAccess, QString(),
                            QStringLiteral("Path/File access error: cannot delete %1").arg(QDir(m_folder).filePath(name)));
  };
  QStringList deleted;
  while (copies.size() > keep) {
    const QString oldest = copies.takeFirst();
    remove(oldest);
    deleted << oldest;
  }
  // The side files of a copy that is gone (a reader of an earlier build's copy may have left them):
  // they belong to nothing any more.
  for (const QString& ending : {QStringLiteral(".bak-wal"), QStringLiteral(".bak-shm"), QStringLiteral(".bak-journal")})
    for (const QString& side : namesMatching(m_folder, baseName, ending))
      if (!QFileInfo::exists(QDir(m_folder).filePath(side.left(side.lastIndexOf(QLatin1Char('-')))))) remove(side);
  return deleted;
}

}  // namespace safekeep
