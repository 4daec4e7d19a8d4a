#include "programs/backup/folderruns.h"

#include "programs/backup/backupfolderplace.h"

#include "platform/core/datafolderidentity.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace safekeep {

FolderRuns::FolderRuns(const BackupRunRecords& records, const QString& backupFolder, const QString& dataFolder, QString folderId)
    : FolderRuns(records, backupFolder, dataFolder, std::move(folderId), BackupRunRecords::Place::of(dataFolder)) {}

FolderRuns::FolderRuns(const BackupRunRecords& records, const QString& backupFolder, const QString& dataFolder, QString folderId,
                       BackupRunRecords::Place place)
    : m_records(records),
      m_dataPath(platform::DataFolderIdentity::pathOf(dataFolder)),
      m_folderId(std::move(folderId)),
      m_place(std::move(place)),
      m_inside(BackupFolderPlace::liesInside(backupFolder, dataFolder)),
      m_made(m_folderId.isEmpty() ? std::nullopt : platform::DataFolderIdentity::runsMade(dataFolder)) {}

namespace {
// Whether a recorded part of a place is the same as here (one not recorded, or not known here, is).
bool same(const QString& recorded, const QString& here) { return recorded.isEmpty() || here.isEmpty() || recorded == here; }
}  // namespace

bool FolderRuns::madeHere(const BackupRunRecords::Record& record) const {
  return record.place.inode.isEmpty() ||
         (record.place.inode == m_place.inode && same(record.place.host, m_place.host) && same(record.place.machine, m_place.machine));
}

bool FolderRuns::madeUnderThisBoot(const BackupRunRecords::Record& record) const {
  return !record.place.boot.isEmpty() && record.place.boot == m_place.boot && same(record.place.host, m_place.host) &&
         same(record.place.machine, m_place.machine);
}

bool FolderRuns::heldBefore(const QString& id) const {
  return m_made && std::any_of(m_made->begin(), m_made->end(), [&](const platform::DataFolderIdentity::MadeRun& run) {
           return run.id == id && id != m_folderId;
         });
}

bool FolderRuns::madeByANamesake(const BackupRunRecords::Record& record, const QString& moment) const {
  if (!record.listed || m_folderId.isEmpty() || (record.folderId != m_folderId && !heldBefore(record.folderId))) return false;
  return !m_made || !m_made->contains(platform::DataFolderIdentity::MadeRun{record.folderId, record.runNumber, moment});
}

qint64 FolderRuns::firstRunHere() const {
  if (!m_firstRunHere) {
    qint64 first = std::numeric_limits<qint64>::max();
    for (const QString& moment : m_records.runs()) {
      const std::optional<BackupRunRecords::Record> record = m_records.recordOf(moment);
      if (record && record->folderId == m_folderId && record->runNumber > 0 && madeHere(*record) &&
          !madeByANamesake(*record, moment))
        first = std::min(first, record->place.firstHere > 0 ? record->place.firstHere : record->runNumber);
    }
    m_firstRunHere = first;
  }
  return *m_firstRunHere;
}

bool FolderRuns::lives(const BackupRunRecords::Record& record) {
  if (record.folderPath.isEmpty() || !QFileInfo(record.folderPath).isDir()) return false;
  return platform::DataFolderIdentity::of(record.folderPath) == record.folderId ||
         !platform::DataFolderIdentity::problemOf(record.folderPath).isEmpty();
}

FolderRuns::Owner FolderRuns::ownerOf(const QString& moment) const {
  const std::optional<BackupRunRecords::Record> record = m_records.recordOf(moment);
  if (!record) return Owner::Earlier;
  if (m_made && m_made->contains(platform::DataFolderIdentity::MadeRun{record->folderId, record->runNumber, moment}))
    return record->folderId == m_folderId ? Owner::Own : Owner::Former;
  // A run its folder listed (listed=yes) that this folder does not list was made by another folder of
  // its id, or of an id it held before; a folder that lists no runs made none of them. A run of a build
  // that listed none is told by its place.
  if (madeByANamesake(*record, moment)) return Owner::Namesake;
  if (!m_folderId.isEmpty() && record->folderId == m_folderId) {
    if (madeHere(*record)) return Owner::Own;
    // Made somewhere else after this folder's first run here: by another folder that is still written.
    if (record->runNumber > firstRunHere()) return Owner::Other;
    // Before: this folder's earlier place, certainly so when it was made on this machine since its boot.
    return madeUnderThisBoot(*record) ? Owner::Own : Owner::Elsewhere;
  }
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

QStringList FolderRuns::namesakesOf(const QStringList& moments) const {
  QStringList namesakes;
  for (const QString& moment : moments)
    if (ownerOf(moment) == Owner::Namesake && m_records.folderIdOf(moment) == m_folderId) namesakes << moment;
  return namesakes;
}

QList<platform::DataFolderIdentity::MadeRun> FolderRuns::madeAsPlacesTell(const QStringList& moments) const {
  QList<platform::DataFolderIdentity::MadeRun> made;
  if (m_made) return made;
  for (const QString& moment : moments) {
    const Owner owner = ownerOf(moment);
    if (owner != Owner::Own && owner != Owner::Elsewhere) continue;
    const std::optional<BackupRunRecords::Record> record = m_records.recordOf(moment);
    if (record && record->folderId == m_folderId) made.append({record->folderId, record->runNumber, moment});
  }
  return made;
}

const char* FolderRuns::word(Owner owner) {
  switch (owner) {
    case Owner::Own:
      return "own";
    case Owner::Earlier:
      return "earlier";
    case Owner::Carried:
      return "carried";
    case Owner::Elsewhere:
      return "elsewhere";
    case Owner::Former:
      return "former";
    case Owner::Namesake:
      return "namesake";
    case Owner::Other:
      break;
  }
  return "other";
}

}  // namespace safekeep
