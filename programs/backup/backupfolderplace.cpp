/*
 * Tells whether a backup folder is a data folder or lies below it. Both paths are resolved through
 * their links, and liesInsideResolved then compares them as text.
 */
#include "programs/backup/backupfolderplace.h"

#include <QDir>
#include <QFileInfo>

namespace safekeep {

QString BackupFolderPlace::resolved(const QString& folder) {
  const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  // The longest leading part that is there, resolved, with the rest as written.
  QString there = path;
  QString rest;
  // Climbs to the nearest existing ancestor. For /a/b/c with only /a there, rest ends as b/c and
  // there as /a. If no ancestor exists up to the root, the path is returned as written.
  while (!QFileInfo::exists(there)) {
    const QFileInfo part(there);
    if (part.isRoot()) return path;
    rest = rest.isEmpty() ? part.fileName() : part.fileName() + QLatin1Char('/') + rest;
    there = part.absolutePath();
  }
  const QString real = QFileInfo(there).canonicalFilePath();
  if (real.isEmpty()) return path;
  return rest.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + rest);
}

bool BackupFolderPlace::liesInside(const QString& backupFolder, const QString& dataFolder) {
  return liesInsideResolved(resolved(backupFolder), resolved(dataFolder));
}

bool BackupFolderPlace::liesInsideResolved(const QString& backups, const QString& data) {
  if (backups.isEmpty() || data.isEmpty()) return false;
  if (backups == data) return true;
  // The added slash keeps /data2 from counting as inside /data.
  return backups.startsWith(data == QLatin1String("/") ? data : data + QLatin1Char('/'));
}

}  // namespace safekeep
