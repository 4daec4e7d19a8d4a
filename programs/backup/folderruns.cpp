#include "programs/backup/folderruns.h"

#include "programs/backup/backupfolderplace.h"

#include "platform/core/datafolderidentity.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace safekeep {

FolderRuns::FolderRuns(const BackupRunRecords& records, const QString& backupFolder, const QString& dataFolder, QString folderId)
    : m_records(records),
      m_dataPath(platform::DataFolderIdentity::pathOf(dataFolder)),
      m_folderId(std::move(folderId)),
      m_inside(BackupFolderPlace::liesInside(backupFolder, dataFolder)) {}

bool FolderRuns::lives(const BackupRunRecords::Record& record) {
  if (record.folderPath.isEmpty() || !QFileInfo(record.folderPath).isDir()) return false;
  return platform::DataFolderIdentity::of(record.folderPath) == record.folderId ||
         !platform::DataFolderIdentity::problemOf(record.folderPath).isEmpty();
}

FolderRuns::Owner FolderRuns::ownerOf(const QString& moment) const {
  const std::optional<BackupRunRecords::Record> record = m_records.recordOf(moment);
  if (!record) return Owner::Earlier;
  if (!m_folderId.isEmpty() && record->folderId == m_folderId) return Owner::Own;
  if (!m_inside) return Owner::Other;
  // Made into the recorded folder's own backup folder: it came here with this folder, copied from it.
  if (!record->backupFolder.isEmpty())
    return BackupFolderPlace::liesInsideResolved(record->backupFolder, record->folderPath) ? Owner::Carried : Owner::Other;
  return record->folderPath != m_dataPath && lives(*record) ? Owner::Other : Owner::Carried;
}

bool FolderRuns::rotatedAsOwn(Owner owner) const {
  return owner == Owner::Own || owner == Owner::Carried || (owner == Owner::Earlier && m_inside);
}

QStringList FolderRuns::ownOf(const QStringList& moments, bool forRotation) const {
  QStringList own;
  for (const QString& moment : moments) {
    const Owner owner = ownerOf(moment);
    if (forRotation ? rotatedAsOwn(owner) : restoredAsOwn(owner)) own << moment;
  }
  return own;
}

const char* FolderRuns::word(Owner owner) {
  switch (owner) {
    case Owner::Own:
      return "own";
    case Owner::Earlier:
      return "earlier";
    case Owner::Carried:
      return "carried";
    case Owner::Other:
      break;
  }
  return "other";
}

}  // namespace safekeep
