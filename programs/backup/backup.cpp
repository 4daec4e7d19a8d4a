#include "programs/backup/backup.h"

#include "programs/backup/backupcopies.h"
#include "programs/backup/backuperrors.h"
#include "programs/backup/backupfolderlock.h"
#include "programs/backup/backupfolderplace.h"
#include "programs/backup/backuprunrecords.h"
#include "programs/backup/databasecleanup.h"
#include "programs/backup/folderruns.h"

#include "programs/common/logevent.h"

#include "platform/core/applicationeventlog.h"
#include "platform/core/clock.h"
#include "platform/core/datafolderidentity.h"
#include "platform/core/lockholder.h"
#include "platform/core/errortrail.h"
#include "platform/core/fileaccess.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/variantconvert.h"
#include "platform/core/wholefile.h"
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"
#include "platform/db/statement.h"

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QVariant>

#include <utility>
#include <vector>

namespace safekeep {

using platform::SettingsStore;
using platform::VariantConvert;
using platform::db::DatabaseMaintenance;

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("Backup"));
constexpr int16_t kWarningSeverity = 1;  // a warning, in the event log
const QString kPaths = QStringLiteral("Paths");
const QString kSafekeep = QStringLiteral("Safekeep");

const char* const kPauseKey = "LDB_EXISTS_PAUSE";

// Each retention setting: its key, its default and the name of its property (its trail piece).
struct RetentionKey {
  const char* key;
  const char* defaultValue;
  const char* property;
};
constexpr RetentionKey kRetentionKeys[] = {
    {"MAX_DAYS_PATIENT_RESULTS", "62", "MaxPatientResults"},
    {"MAX_DAYS_NOT_PATIENT_RESULTS", "366", "MaxNotPatientResults"},
    {"MAX_DAYS_RAWDATA", "7", "MaxRawData"},
    {"MAX_DAYS_ERRORS", "90", "MaxErrors"},
    {"MAX_BACKUPS", "5", "MaxBackups"},
};
const RetentionKey& keyOf(Backup::Retention setting) { return kRetentionKeys[static_cast<int>(setting)]; }

QString pathSetting(const char* key) { return SettingsStore::value(kPaths, QString::fromLatin1(key), QString()); }

QString sizeText(int64_t bytes) {
  return bytes >= (int64_t(1) << 20) ? QStringLiteral("%1 MiB").arg(bytes / double(1 << 20), 0, 'f', 1)
                                     : QStringLiteral("%1 bytes").arg(bytes);
}

void checkDays(int16_t value, const char* key, const platform::TextServer& texts) {
  if (value >= Backup::kMinDays && value <= Backup::kMaxDays) return;
  throw platform::Error(BackupError::RetentionOutOfRange, QString(),
                        QStringLiteral("%1 %2 = %3").arg(texts.GetText(BackupText::RetentionOutOfRange),
                                                         QString::fromLatin1(key), QString::number(value)));
}

// An assignment's check: days from 1 to 999, copies from 1 to 10.
void checkAssignment(Backup::Retention setting, int16_t value, const platform::TextServer& texts) {
  if (setting != Backup::Retention::Backups) return checkDays(value, keyOf(setting).key, texts);
  if (value > Backup::kMaxBackups)
    throw platform::Error(BackupError::BackupsOutOfRange, QString(), texts.GetText(BackupText::TooManyBackups));
  // Keeping no copy would delete the copy a run has just made.
  if (value < Backup::kMinBackups)
    throw platform::Error(BackupError::BackupsOutOfRange, QString(), texts.GetText(BackupText::TooFewBackups));
}
}  // namespace

int16_t Backup::storedRetention(Retention setting) {
  // No trail piece: the constructor, which reads them too, passes its errors on unchanged.
  const RetentionKey& key = keyOf(setting);
  return VariantConvert::toInteger(
      QVariant(SettingsStore::value(kSafekeep, QString::fromLatin1(key.key), QString::fromLatin1(key.defaultValue))));
}

void Backup::storeRetention(Retention setting, int16_t value, const platform::TextServer& texts) {
  const RetentionKey& key = keyOf(setting);
  kTrail.plain(key.property, [&] { checkAssignment(setting, value, texts); });
  SettingsStore::setValue(kSafekeep, QString::fromLatin1(key.key), QString::number(value));
}

Backup::Backup() : m_textServer(std::make_unique<platform::TextServer>()) {
  m_freeSpace = [](const QString& folder) -> int64_t {
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
  };
  m_backupFolder = pathSetting("PATH_TO_BACKUPS");
  m_mainDatabase = pathSetting("PATH_TO_MAINDB");
  m_errorsDatabase = pathSetting("PATH_TO_ERRORSDB");
  m_languagesDatabase = pathSetting("PATH_TO_LANGDB");
  m_lisLog = pathSetting("PATH_TO_LISLOG");
  // Stored values are taken as they are (a run refuses those out of range, and the window shows them
  // for correcting); reading writes nothing: the settings file holds only what a person set.
  m_maxPatientResults = storedRetention(Retention::PatientResults);
  m_maxNotPatientResults = storedRetention(Retention::NotPatientResults);
  m_maxRawData = storedRetention(Retention::RawData);
  m_maxErrors = storedRetention(Retention::Errors);
  m_maxBackups = storedRetention(Retention::Backups);
  kTrail.plain("MaxBackups", [&] {
    if (m_maxBackups > kMaxBackups)
      throw platform::Error(BackupError::BackupsOutOfRange, QString(), m_textServer->GetText(BackupText::TooManyBackups));
  });
  OpenConnection();
}

Backup::~Backup() = default;

void Backup::assign(int16_t& field, Retention setting, int16_t value) {
  storeRetention(setting, value, *m_textServer);
  field = value;
}

void Backup::setMaxPatientResults(int16_t nNewValue) { assign(m_maxPatientResults, Retention::PatientResults, nNewValue); }
void Backup::setMaxNotPatientResults(int16_t nNewValue) {
  assign(m_maxNotPatientResults, Retention::NotPatientResults, nNewValue);
}
void Backup::setMaxRawData(int16_t nNewValue) { assign(m_maxRawData, Retention::RawData, nNewValue); }
void Backup::setMaxErrors(int16_t nNewValue) { assign(m_maxErrors, Retention::Errors, nNewValue); }
void Backup::setMaxBackups(int16_t nNewValue) { assign(m_maxBackups, Retention::Backups, nNewValue); }

void Backup::checkRetention() const {
  checkDays(m_maxPatientResults, keyOf(Retention::PatientResults).key, *m_textServer);
  checkDays(m_maxNotPatientResults, keyOf(Retention::NotPatientResults).key, *m_textServer);
  checkDays(m_maxRawData, keyOf(Retention::RawData).key, *m_textServer);
  checkDays(m_maxErrors, keyOf(Retention::Errors).key, *m_textServer);
  if (m_maxBackups < kMinBackups || m_maxBackups > kMaxBackups)
    throw platform::Error(BackupError::BackupsOutOfRange, QString(),
                          QStringLiteral("%1 %2 = %3")
                              .arg(m_textServer->GetText(m_maxBackups < kMinBackups ? BackupText::TooFewBackups
                                                                                     : BackupText::TooManyBackups),
                                   QString::fromLatin1(keyOf(Retention::Backups).key), QString::number(m_maxBackups)));
}

void Backup::progress(const QString& step, int64_t done, int64_t total) {
  if (m_listener) m_listener->Progress(step, done, total);
}

void Backup::warn(int32_t number, const QString& text) {
  platform::ApplicationEventLog::LogEvent(platform::ApplicationEventLog::Type::Warning, text);
  try {
    common::LogEvent(number, kWarningSeverity, QStringLiteral("Backup"), text);
  } catch (const platform::Error& error) {
    // Said where it can be: the run goes on.
    platform::ApplicationEventLog::LogEvent(platform::ApplicationEventLog::Type::Warning,
                                            QStringLiteral("%1 (not in the event log %2: %3)").arg(text, m_errorsDatabase, error.description()));
  }
  progress(text);
}

void Backup::BackupAndArchive() {
  kTrail.plain("BackupAndArchive", [&] {
    // The backup folder's lock, taken with the copies, goes with the run however it ends.
    const auto release = qScopeGuard([this] { m_folderLock.reset(); });
    checkRetention();
    if (m_listener) m_listener->BackupStarted();
    QStringList databases{m_mainDatabase, m_errorsDatabase, m_languagesDatabase};
    if (!IsTestMode()) {
      QList<Source> files;
      for (const QString& database : databases) files.append({database, true});
      if (!m_lisLog.isEmpty() && QFileInfo::exists(m_lisLog)) files.append({m_lisLog, false});
      BackupFiles(files);
      if (stopAsked()) throw runStopped(m_textServer->GetText(BackupText::RunCopiesKept));
      DBCleanup();
    } else {
      progress(m_textServer->GetText(BackupText::ProgressTestMode));
    }
    CompactDB(databases);
    if (m_listener) m_listener->BackupCompleted();
  });
}

bool Backup::IsTestMode() {
  return kTrail.plain("BackupAndArchive", [&] {
    if (!m_connection)
      throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    platform::db::Statement statement(m_connection->handle(), QStringLiteral("SELECT IC_TestModeOn FROM VarenluxConfiguration"));
    if (!statement.step())
      throw platform::Error(BackupError::NoConfiguration, QString(), m_textServer->GetText(BackupText::NoConfiguration));
    const QVariant value = statement.value(0);
    if (VariantConvert::isNull(value)) throw platform::Error::runtime(platform::RuntimeError::InvalidUseOfNull);
    return VariantConvert::toBoolean(value);
  });
}

int64_t Backup::totalSize(const QStringList& files) {
  int64_t total = 0;
  for (const QString& file : files) {
    const QFileInfo info(file);
    if (!info.isFile())
      throw platform::Error(FileError::FileNotFound, QString(), QStringLiteral("File not found: %1").arg(file));
    total += info.size();
    const QFileInfo log(file + QStringLiteral("-wal"));
    if (log.isFile()) total += log.size();
  }
  return total;
}

void Backup::BackupFiles(const QList<Source>& files) {
  kTrail.plain("BackupFiles", [&] {
    // Said first: whatever else is wrong, a run cannot go on without it.
    if (m_backupFolder.isEmpty())
      throw platform::Error(FileError::PathNotFound, QString(),
                            QStringLiteral("Path not found: no backup folder is set (PATHS/PATH_TO_BACKUPS)"));
    QStringList paths;
    for (const Source& file : files) paths << file.path;
    const int64_t total = totalSize(paths);
    // Only the last level is made (a missing parent is a drive that is not there); one that is there is
    // brought to the access rule, as the copies hold the lab's data.
    if (!QFileInfo(QFileInfo(m_backupFolder).absolutePath()).isDir())
      throw platform::Error(FileError::PathNotFound, QString(),
                            QStringLiteral("Path not found: cannot create the backup folder %1").arg(m_backupFolder));
    if (!platform::FileAccess::makeFolder(m_backupFolder)) {
      // The drive is there: the reason mkdir gave (a full disk, a read-only one) is the one to act on.
      const int failure = errno;
      throw platform::Error(FileError::PathNotFound, QString(),
                            QStringLiteral("Path not found: cannot create the backup folder %1: %2")
                                .arg(m_backupFolder, platform::WholeFile::reason(failure)));
    }
    // Another run in this folder (another account's, or one with another temporary folder) would take
    // this run's partial copies for leftovers, and this run its: one run at a time works here.
    auto folderLock = std::make_unique<BackupFolderLock>(m_backupFolder);
    if (!folderLock->tryLock())
      throw platform::Error(BackupError::FolderInUse, QString(),
                            m_textServer->GetText(BackupText::FolderInUse).arg(m_backupFolder, platform::LockHolder::of(m_backupFolder)));
    // Held to the run's end: the purge and the compaction are this run's work too.
    m_folderLock = std::move(folderLock);
    // The copies land in the backup folder: its file system is the one that must hold them.
    const int64_t available = m_freeSpace(m_backupFolder);
    progress(m_textServer->GetText(BackupText::ProgressSpace).arg(sizeText(total), sizeText(available), m_backupFolder));
    if (total >= available)
      throw platform::Error(BackupError::NotEnoughSpace, QString(), m_textServer->GetText(BackupText::NotEnoughSpace));
    const BackupCopies copies(m_backupFolder);
    // The copies of this run (under names the folder did not hold before): a run that stops part-way
    // removes them again, so the folder keeps only whole sets.
    QStringList madeNow;
    for (const Source& file : files) removeLeftovers(BackupCopies::baseName(file.path));
    QStringList baseNames;
    for (const Source& file : files) baseNames << BackupCopies::baseName(file.path);
    // The run is its data folder's, and says so before its first copy: a backup folder shared with a
    // copy of the folder keeps each folder's runs apart (a run cut short leaves its record with partial
    // copies only, which the next run removes).
    const QString dataFolder = QFileInfo(m_mainDatabase).absolutePath();
    QString folderId = platform::DataFolderIdentity::claim(dataFolder);
    const BackupRunRecords records(m_backupFolder, BackupCopies::baseName(m_mainDatabase));
    const QString moment = freeMoment(copies, records, baseNames);
    // The run's place among the runs: after every run recorded here, whatever the clock says.
    const qint64 runNumber = records.nextRunNumber();
    BackupRunRecords::Place place = BackupRunRecords::Place::of(dataFolder);
    const FolderRuns before(records, m_backupFolder, dataFolder, folderId, place);
    // The folder's first run where it is now, carried from run to run: the runs let go take it with them.
    place.firstHere = std::min(runNumber, before.firstRunHere());
    // The run goes into the folder's list of the runs it made before its record is written, so that a run
    // cut short is never one the folder does not know it made. Runs under its id it did not make are
    // another folder's of the same id (listed by the folder that made them, also where this folder lists
    // none yet): from this run on the folder has an id of its own, and says so.
    const QStringList namesakes = before.namesakesOf(records.runs());
    const QString sharedId = folderId;
    folderId = platform::DataFolderIdentity::recordRun(dataFolder, runNumber, moment, before.madeAsPlacesTell(records.runs()),
                                                       !namesakes.isEmpty());
    if (!namesakes.isEmpty())
      warn(BackupText::ProgressFolderIdRenewed, m_textServer->GetText(BackupText::ProgressFolderIdRenewed)
                                                    .arg(m_backupFolder, sharedId, namesakes.join(QStringLiteral(", ")), folderId));
    records.write(moment, folderId, platform::DataFolderIdentity::pathOf(dataFolder), BackupFolderPlace::resolved(m_backupFolder),
                  runNumber, place, true);
    // What a run that ends part-way made goes again: its copies and its record.
    const auto removeRun = [&] {
      QStringList notRemoved = removeCopies(madeNow);
      if (!QFile::remove(records.recordPath(moment))) notRemoved << records.recordPath(moment);
      return notRemoved;
    };
    for (const Source& file : files) {
      // A run asked to stop does not begin another copy, and leaves no set that is not whole.
      if (stopAsked()) {
        const QStringList notRemoved = removeRun();
        throw runStopped(runCopiesText(int(madeNow.size()), notRemoved));
      }
      const QString destination = copies.copyPath(BackupCopies::baseName(file.path), moment);
      try {
        copyFile(file, destination);
      } catch (const platform::Error& error) {
        throw copyFailed(file.path, destination, error, int(madeNow.size()), removeRun());
      }
      madeNow << destination;
      if (m_listener) m_listener->FileCopied(file.path, destination);
    }
    // The set is whole: only now may the oldest runs of this folder go.
    DeleteOldestRuns(records, folderId, baseNames, moment);
    if (m_listener) m_listener->BackupFilesCompleted();
  });
}

QString Backup::freeMoment(const BackupCopies& copies, const BackupRunRecords& records, const QStringList& baseNames) {
  // In the clock's fields as they read (zone-free): a second more is the next name, whatever the zone.
  QDateTime named = platform::OleDate::toDateTime(platform::Clock::now());
  const auto taken = [&](const QString& moment) {
    return copies.momentTaken(moment, baseNames, QFileInfo(records.recordPath(moment)).fileName());
  };
  while (taken(BackupCopies::momentText(named))) named = named.addSecs(1);
  return BackupCopies::momentText(named);
}

void Backup::copyFile(const Source& file, const QString& destination) {
  const QString step = m_textServer->GetText(BackupText::ProgressCopying).arg(file.path, destination);
  if (!file.database) {
    progress(step);
    DatabaseMaintenance::copyFileDurably(file.path, destination);
    return;
  }
  const int64_t bytes = QFileInfo(file.path).size();
  const auto road = DatabaseMaintenance::copyDatabase(file.path, destination, [&](int64_t pagesDone, int64_t pageCount) {
    progress(step, pageCount > 0 ? static_cast<int64_t>(double(bytes) * pagesDone / pageCount) : bytes, bytes);
  });
  progress(road == DatabaseMaintenance::CopyRoad::WholeFile
               ? m_textServer->GetText(BackupText::ProgressCopiedWhole).arg(file.path)
               : m_textServer->GetText(BackupText::ProgressCopiedPages).arg(file.path));
}

QStringList Backup::removeCopies(const QStringList& copies) {
  QStringList kept;
  for (const QString& copy : copies) {
    if (QFile::remove(copy)) {
      progress(m_textServer->GetText(BackupText::ProgressCopyRemoved).arg(copy));
    } else {
      kept << copy;
    }
  }
  return kept;
}

QString Backup::runCopiesText(int madeNow, const QStringList& notRemoved) const {
  // What became of this run's own copies, as it is: none made yet, one or all of them removed, or
  // some left behind by name.
  if (!notRemoved.isEmpty())
    return m_textServer->GetText(BackupText::RunCopiesNotRemoved).arg(notRemoved.join(QStringLiteral(", ")));
  if (madeNow == 0) return m_textServer->GetText(BackupText::NoRunCopyMade);
  if (madeNow == 1) return m_textServer->GetText(BackupText::RunCopyRemoved);
  return m_textServer->GetText(BackupText::RunCopiesRemoved).arg(madeNow);
}

platform::Error Backup::copyFailed(const QString& source, const QString& destination, const platform::Error& cause,
                                   int madeNow, const QStringList& notRemoved) const {
  // The person reads which file could not be copied where, and why; the engine's number and source
  // would tell a file copy as a database statement.
  const QString description = m_textServer->GetText(BackupText::CopyFailed).arg(source, destination, cause.description());
  return platform::Error(BackupError::CopyFailed, QString(),
                         description + QLatin1Char(' ') + runCopiesText(madeNow, notRemoved));
}

bool Backup::stopAsked() const { return m_stopAsked && m_stopAsked(); }

platform::Error Backup::runStopped(const QString& copies) const {
  return platform::Error(BackupError::RunStopped, QString(),
                        m_textServer->GetText(BackupText::RunStopped) + QLatin1Char(' ') + copies);
}

void Backup::removeLeftovers(const QString& baseName) {
  for (const QString& leftover : BackupCopies(m_backupFolder).partialCopiesOf(baseName)) {
    const QString path = QDir(m_backupFolder).filePath(leftover);
    if (!QFile::remove(path))
      throw platform::Error(FileError::PathFileAccess, QString(),
                            QStringLiteral("Path/File access error: cannot delete %1, left by a run that did not end").arg(path));
    progress(m_textServer->GetText(BackupText::ProgressLeftoverRemoved).arg(path));
  }
}

void Backup::DeleteOldestRuns(const BackupRunRecords& records, const QString& folderId, const QStringList& baseNames,
                              const QString& ownRun) {
  kTrail.plain("DeleteOldestFile", [&] {
    const BackupCopies copies(m_backupFolder);
    const FolderRuns folderRuns(records, m_backupFolder, QFileInfo(m_mainDatabase).absolutePath(), folderId);
    // The record of a run of this folder cut short before any of its copies was whole: no run to keep.
    for (const QString& moment : folderRuns.ownOf(records.runs(), true))
      if (!copies.holdsRun(moment, baseNames)) records.remove(moment);
    // The folder's runs, each set of moments in the order the runs were made, with the base names they
    // are counted by: in the folder's own backup folder each file's copies apart (those of earlier builds
    // carry each its own moment), elsewhere the runs (each of one moment).
    std::vector<std::pair<BackupRunRecords::Order, QStringList>> sets;
    if (folderRuns.inside()) {
      for (const QString& baseName : baseNames)
        sets.emplace_back(records.inRunOrder(folderRuns.ownOf(copies.momentsOf(baseName), true)), QStringList{baseName});
    } else {
      sets.emplace_back(records.inRunOrder(folderRuns.ownOf(records.runs(), true)), baseNames);
    }
    // Where the order cannot be told, which runs are the oldest cannot either: none goes, and it is said.
    QStringList unplaced;
    for (const auto& set : sets)
      for (const QString& moment : set.first.unplaced)
        if (!unplaced.contains(moment)) unplaced << moment;
    if (!unplaced.isEmpty()) {
      warn(BackupText::ProgressRunOrderUnknown,
           m_textServer->GetText(BackupText::ProgressRunOrderUnknown).arg(unplaced.join(QStringLiteral(", ")), m_backupFolder));
      return;
    }
    // The oldest of each set go until MaxBackups remain; this run's own copies never go.
    for (const auto& [order, ofBaseNames] : sets) {
      QStringList older = order.oldestFirst;
      const bool holdsOwnRun = older.removeAll(ownRun) > 0;
      while (older.size() + (holdsOwnRun ? 1 : 0) > m_maxBackups) {
        const QString oldest = older.takeFirst();
        for (const QString& deleted : copies.removeRun(oldest, ofBaseNames))
          progress(m_textServer->GetText(BackupText::ProgressOldCopyDeleted).arg(deleted));
        if (!copies.holdsRun(oldest, baseNames)) records.remove(oldest);
      }
    }
    for (const QString& baseName : baseNames) copies.removeOrphanedSideFiles(baseName);
  });
}

void Backup::DBCleanup() {
  kTrail.plain("DBCleanup", [&] {
    DatabaseCleanup cleanup(*m_connection, m_errorsDatabase,
                            {m_maxPatientResults, m_maxNotPatientResults, m_maxRawData, m_maxErrors}, [this] {
                              if (stopAsked()) throw runStopped(m_textServer->GetText(BackupText::RunStoppedInCleanup));
                            });
    if (m_letHeldPurgeGo) cleanup.letHeldGo();
    m_rowsPurged = 0;
    const auto moment = [](double when) { return platform::OleDate::toIsoText(when); };
    // What a let-go takes beyond the record is said before it goes.
    cleanup.setLetGoTaking([&](const QString& table, int rows, std::optional<double> madeBefore) {
      progress(madeBefore ? m_textServer->GetText(BackupText::ProgressLetGoTaking).arg(rows).arg(table, moment(*madeBefore))
                          : m_textServer->GetText(BackupText::ProgressLetGoTakingNoRun).arg(rows).arg(table));
    });
    // A long purge says how far it is, each tenth of a table's rows to go (a purge done in one
    // transaction says only its count when it ends).
    int lastTenth = 0;
    QString lastTable;
    cleanup.setProgress([&](const QString& table, int done, int total) {
      m_rowsPurged = cleanup.rowsPurged();
      if (table != lastTable) lastTenth = 0;
      lastTable = table;
      const int tenth = total > 0 ? int(int64_t(done) * 10 / total) : 10;
      if (tenth <= lastTenth || (done >= total && lastTenth == 0)) return;
      lastTenth = tenth;
      progress(m_textServer->GetText(BackupText::ProgressPurgedSoFar).arg(table).arg(done).arg(total));
    });
    // Each table's count as its purge ends (the rows left without their parent too), not all at the end.
    cleanup.setTableDone([&](const QString& table, int purged) {
      m_rowsPurged = cleanup.rowsPurged();
      progress(m_textServer->GetText(BackupText::ProgressPurgedTable).arg(table).arg(purged));
    });
    // A clock that went back, or one far ahead of what the lab last stored, is said: the runs' record of
    // the order of making holds back what such a clock would purge.
    QString clockWarning;
    if (cleanup.clockBehind()) {
      clockWarning = m_textServer->GetText(BackupText::ProgressClockBehind).arg(moment(cleanup.clock()), moment(cleanup.newestStored()));
    } else if (cleanup.clockFarAhead()) {
      clockWarning = m_textServer->GetText(BackupText::ProgressClockFarAhead)
                         .arg(moment(cleanup.clock()))
                         .arg(int((cleanup.clock() - cleanup.newestStored()) * 86400 + 0.5) / 86400)
                         .arg(moment(cleanup.newestStored()));
    }
    if (!clockWarning.isEmpty()) {
      warn(cleanup.clockBehind() ? BackupText::ProgressClockBehind : BackupText::ProgressClockFarAhead, clockWarning);
    }
    progress(m_textServer->GetText(BackupText::ProgressPurging));
    cleanup.CleanUpVarenluxDB();
    cleanup.CleanUpErrorLogDB();
    m_rowsPurged = cleanup.rowsPurged();
    const PurgedRows& purged = cleanup.purged();
    const auto day = [&](int16_t days) { return platform::OleDate::toDate(cleanup.cutOff(days)).toString(Qt::ISODate); };
    progress(m_textServer->GetText(BackupText::ProgressPurgedPatientResults)
                 .arg(purged.patientResults).arg(m_maxPatientResults).arg(day(m_maxPatientResults)));
    progress(m_textServer->GetText(BackupText::ProgressPurgedOtherResults)
                 .arg(purged.otherResults).arg(m_maxNotPatientResults).arg(day(m_maxNotPatientResults)));
    progress(m_textServer->GetText(BackupText::ProgressPurgedRawData)
                 .arg(purged.rawData).arg(m_maxRawData).arg(day(m_maxRawData)));
    progress(m_textServer->GetText(BackupText::ProgressPurgedAdjustments)
                 .arg(purged.staleAdjustments).arg(purged.orphanRows));
    progress(m_textServer->GetText(BackupText::ProgressPurgedUnusedLots).arg(purged.unusedKitLots).arg(purged.unusedControlLots));
    progress(m_textServer->GetText(BackupText::ProgressPurgedEvents)
                 .arg(purged.events).arg(m_maxErrors).arg(day(m_maxErrors)));
    // What the order of making held back is said, with why and what can act on it.
    const HeldRows& held = cleanup.held();
    m_purgeHeld = held.rows;
    // A let-go run says what it took beyond the record, none included.
    if (cleanup.heldLetGo()) {
      const int tookByRecord = held.letGoTaken - held.noPreviousRunTaken;
      if (tookByRecord > 0)
        warn(BackupText::ProgressHeldPurgeLetGo,
             m_textServer->GetText(BackupText::ProgressHeldPurgeLetGo).arg(moment(cleanup.clock())).arg(tookByRecord));
      else if (!held.noPreviousRun)
        warn(BackupText::ProgressHeldPurgeLetGoTookNone,
             m_textServer->GetText(BackupText::ProgressHeldPurgeLetGoTookNone).arg(moment(cleanup.clock())));
    }
    // A first run says it is the first, and what it did with what was made before it.
    if (held.noPreviousRun && held.noPreviousRunTaken > 0)
      warn(BackupText::ProgressPurgeNoPreviousRunLetGo,
           m_textServer->GetText(BackupText::ProgressPurgeNoPreviousRunLetGo).arg(held.noPreviousRunTaken));
    else if (held.noPreviousRun)
      warn(BackupText::ProgressPurgeNoPreviousRun, m_textServer->GetText(BackupText::ProgressPurgeNoPreviousRun)
                                                       .arg(held.noPreviousRunRows)
                                                       .arg(held.noPreviousRunTables.join(QStringLiteral(", "))));
    if (held.restoredSince) warn(BackupText::ProgressPurgeRestoredSince, m_textServer->GetText(BackupText::ProgressPurgeRestoredSince));
    if (!cleanup.lockHeld().isEmpty())
      warn(BackupText::ProgressPurgeLockHeld, m_textServer->GetText(BackupText::ProgressPurgeLockHeld)
                                                  .arg(cleanup.rowsPurged())
                                                  .arg(cleanup.lockHeldFile(), cleanup.lockHeld()));
    // The rows of a table with no run recorded are the first run's: it said so above.
    const int heldByRecord = held.rows - held.noPreviousRunRows;
    if (heldByRecord > 0) {
      // Only a remedy that can act: a let-go where it would take some of them (never in the run that was
      // let go), else when they go by themselves.
      const QString remedy =
          held.letGoWouldTake > 0 && !cleanup.heldLetGo()
              ? m_textServer->GetText(BackupText::HeldPurgeLetGoTakes)
                    .arg(held.letGoWouldTake)
                    .arg(m_textServer->GetText(BackupText::HowToLetHeldPurgeGo).arg(m_textServer->GetText(BackupText::LetHeldPurgeGo)))
              : m_textServer->GetText(BackupText::HeldPurgeGoesByItself);
      if (held.clockStep)
        warn(BackupText::ProgressPurgeHeldByClock, m_textServer->GetText(BackupText::ProgressPurgeHeldByClock)
                                                       .arg(heldByRecord)
                                                       .arg(moment(held.clockStep->from), moment(held.clockStep->to), remedy));
      else if (held.unconfirmedStep)
        warn(BackupText::ProgressPurgeHeldUnconfirmed,
             m_textServer->GetText(BackupText::ProgressPurgeHeldUnconfirmed)
                 .arg(heldByRecord)
                 .arg(moment(held.unconfirmedStep->from), moment(held.unconfirmedStep->to)));
      else
        warn(BackupText::ProgressPurgeHeldByOrder,
             m_textServer->GetText(BackupText::ProgressPurgeHeldByOrder).arg(heldByRecord).arg(remedy));
    }
    cleanup.recordRun();
    if (m_listener) m_listener->DatabaseCleanupCompleted();
  });
}

void Backup::CompactDB(QStringList& sPathToDB) {
  kTrail.plain("CompactDB", [&] {
    // Our own connection would keep the main database from being compacted.
    m_connection.reset();
    try {
      const QString pauseText = SettingsStore::value(kSafekeep, QString::fromLatin1(kPauseKey), QStringLiteral("2"));
      // The number at the start of the text; none reads as 0.
      const QRegularExpressionMatch leading =
          QRegularExpression(QStringLiteral("^\\s*[-+]?[0-9]+(\\.[0-9]*)?")).match(pauseText);
      const int16_t pause =
          VariantConvert::roundToInteger(leading.hasMatch() ? leading.captured(0).trimmed().toDouble() : 0.0);
      for (qsizetype done = 0; done < sPathToDB.size(); ++done) {
        if (stopAsked())
          throw runStopped(m_textServer->GetText(BackupText::RunStoppedInCompaction).arg(done).arg(sPathToDB.size()));
        const QString& path = sPathToDB.at(done);
        progress(m_textServer->GetText(BackupText::ProgressCompacting).arg(path));
        DatabaseMaintenance::PageUse pages;
        const auto outcome = DatabaseMaintenance::compactDatabase(path, std::max<int16_t>(pause, 0) * 1000, &pages);
        if (outcome == DatabaseMaintenance::CompactOutcome::InUse) {
          warn(BackupText::ProgressCompactingPrevented, m_textServer->GetText(BackupText::ProgressCompactingPrevented).arg(path));
        } else if (outcome == DatabaseMaintenance::CompactOutcome::LittleToReclaim) {
          progress(m_textServer->GetText(BackupText::ProgressNotCompacted)
                       .arg(path)
                       .arg(pages.freePages)
                       .arg(pages.pageCount)
                       .arg(DatabaseMaintenance::kPagesPerFreePageWorthCompacting));
        }
      }
    } catch (...) {
      // The object stays usable: its connection comes back even when a compaction failed.
      try {
        OpenConnection();
      } catch (...) {
      }
      throw;
    }
    OpenConnection();
    if (m_listener) m_listener->DatabaseCompactingCompleted();
  });
}

void Backup::OpenConnection() {
  kTrail.plain("OpenConnection", [&] { m_connection = platform::db::Connection::open(m_mainDatabase); });
}

}  // namespace safekeep
