#include "programs/backup/backup.h"

#include "programs/backup/backupcopies.h"
#include "programs/backup/backuperrors.h"
#include "programs/backup/databasecleanup.h"

#include "platform/core/applicationeventlog.h"
#include "platform/core/clock.h"
#include "platform/core/errortrail.h"
#include "platform/core/fileaccess.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QVariant>

namespace safekeep {

using platform::SettingsStore;
using platform::VariantConvert;
using platform::db::DatabaseMaintenance;

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("Backup"));
const QString kPaths = QStringLiteral("Paths");
const QString kSafekeep = QStringLiteral("Safekeep");

const char* const kPatientKey = "MAX_DAYS_PATIENT_RESULTS";
const char* const kOtherKey = "MAX_DAYS_NOT_PATIENT_RESULTS";
const char* const kRawDataKey = "MAX_DAYS_RAWDATA";
const char* const kErrorsKey = "MAX_DAYS_ERRORS";
const char* const kBackupsKey = "MAX_BACKUPS";
const char* const kPauseKey = "LDB_EXISTS_PAUSE";

QString pathSetting(const char* key) { return SettingsStore::value(kPaths, QString::fromLatin1(key), QString()); }

int16_t storedNumber(const char* key, const char* defaultValue) {
  return VariantConvert::toInteger(
      QVariant(SettingsStore::value(kSafekeep, QString::fromLatin1(key), QString::fromLatin1(defaultValue))));
}

QString sizeText(int64_t bytes) {
  return bytes >= (int64_t(1) << 20) ? QStringLiteral("%1 MiB").arg(bytes / double(1 << 20), 0, 'f', 1)
                                     : QStringLiteral("%1 bytes").arg(bytes);
}
}  // namespace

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
  // for correcting), but each key is written back so that all five are in the store.
  storeRetention(m_maxPatientResults, storedNumber(kPatientKey, "62"), kPatientKey);
  storeRetention(m_maxNotPatientResults, storedNumber(kOtherKey, "366"), kOtherKey);
  storeRetention(m_maxRawData, storedNumber(kRawDataKey, "7"), kRawDataKey);
  storeRetention(m_maxErrors, storedNumber(kErrorsKey, "90"), kErrorsKey);
  const int16_t backups = storedNumber(kBackupsKey, "5");
  kTrail.plain("MaxBackups", [&] {
    if (backups > kMaxBackups)
      throw platform::Error(BackupError::BackupsOutOfRange, QString(), m_textServer->GetText(BackupText::TooManyBackups));
  });
  storeRetention(m_maxBackups, backups, kBackupsKey);
  OpenConnection();
}

Backup::~Backup() = default;

void Backup::storeRetention(int16_t& field, int16_t value, const char* key) {
  field = value;
  SettingsStore::setValue(kSafekeep, QString::fromLatin1(key), QString::number(field));
}

namespace {
void checkDays(int16_t value, const char* key, const platform::TextServer& texts) {
  if (value >= Backup::kMinDays && value <= Backup::kMaxDays) return;
  throw platform::Error(BackupError::RetentionOutOfRange, QString(),
                        QStringLiteral("%1 %2 = %3").arg(texts.GetText(BackupText::RetentionOutOfRange),
                                                         QString::fromLatin1(key), QString::number(value)));
}
}  // namespace

void Backup::setMaxPatientResults(int16_t nNewValue) {
  kTrail.plain("MaxPatientResults", [&] { checkDays(nNewValue, kPatientKey, *m_textServer); });
  storeRetention(m_maxPatientResults, nNewValue, kPatientKey);
}

void Backup::setMaxNotPatientResults(int16_t nNewValue) {
  kTrail.plain("MaxNotPatientResults", [&] { checkDays(nNewValue, kOtherKey, *m_textServer); });
  storeRetention(m_maxNotPatientResults, nNewValue, kOtherKey);
}

void Backup::setMaxRawData(int16_t nNewValue) {
  kTrail.plain("MaxRawData", [&] { checkDays(nNewValue, kRawDataKey, *m_textServer); });
  storeRetention(m_maxRawData, nNewValue, kRawDataKey);
}

void Backup::setMaxErrors(int16_t nNewValue) {
  kTrail.plain("MaxErrors", [&] { checkDays(nNewValue, kErrorsKey, *m_textServer); });
  storeRetention(m_maxErrors, nNewValue, kErrorsKey);
}

void Backup::setMaxBackups(int16_t nNewValue) {
  kTrail.plain("MaxBackups", [&] {
    if (nNewValue > kMaxBackups)
      throw platform::Error(BackupError::BackupsOutOfRange, QString(), m_textServer->GetText(BackupText::TooManyBackups));
    // Keeping no copy would delete the copy a run has just made.
    if (nNewValue < kMinBackups)
      throw platform::Error(BackupError::BackupsOutOfRange, QString(), m_textServer->GetText(BackupText::TooFewBackups));
  });
  storeRetention(m_maxBackups, nNewValue, kBackupsKey);
}

void Backup::checkRetention() const {
  checkDays(m_maxPatientResults, kPatientKey, *m_textServer);
  checkDays(m_maxNotPatientResults, kOtherKey, *m_textServer);
  checkDays(m_maxRawData, kRawDataKey, *m_textServer);
  checkDays(m_maxErrors, kErrorsKey, *m_textServer);
  if (m_maxBackups < kMinBackups || m_maxBackups > kMaxBackups)
    throw platform::Error(BackupError::BackupsOutOfRange, QString(),
                          QStringLiteral("%1 %2 = %3")
                              .arg(m_textServer->GetText(m_maxBackups < kMinBackups ? BackupText::TooFewBackups
                                                                                     : BackupText::TooManyBackups),
                                   QString::fromLatin1(kBackupsKey), QString::number(m_maxBackups)));
}

void Backup::progress(const QString& step, int64_t done, int64_t total) {
  if (m_listener) m_listener->Progress(step, done, total);
}

void Backup::BackupAndArchive() {
  kTrail.plain("BackupAndArchive", [&] {
    checkRetention();
    if (m_listener) m_listener->BackupStarted();
    QStringList databases{m_mainDatabase, m_errorsDatabase, m_languagesDatabase};
    if (!IsTestMode()) {
      QList<Source> files;
      for (const QString& database : databases) files.append({database, true});
      if (!m_lisLog.isEmpty() && QFileInfo::exists(m_lisLog)) files.append({m_lisLog, false});
      BackupFiles(files);
      DBCleanup();
    } else {
      progress(QStringLiteral("test mode is on: no copies, no clean-up"));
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
    if (!QFileInfo(QFileInfo(m_backupFolder).absolutePath()).isDir() || !platform::FileAccess::makeFolder(m_backupFolder))
      throw platform::Error(FileError::PathNotFound, QString(),
                            QStringLiteral("Path not found: cannot create the backup folder %1").arg(m_backupFolder));
    // The copies land in the backup folder: its file system is the one that must hold them.
    const int64_t available = m_freeSpace(m_backupFolder);
    progress(QStringLiteral("%1 to copy, %2 free in %3").arg(sizeText(total), sizeText(available), m_backupFolder));
    if (total >= available)
      throw platform::Error(BackupError::NotEnoughSpace, QString(), m_textServer->GetText(BackupText::NotEnoughSpace));
    const BackupCopies copies(m_backupFolder);
    // The copies of this run under names the folder did not hold before: a run that stops part-way
    // removes them again, so the folder keeps only whole sets (a copy that replaced one of the same
    // second is itself whole, and stays).
    QStringList madeNow;
    for (const Source& file : files) {
      const QString destination = copies.copyPath(BackupCopies::baseName(file.path), platform::Clock::now());
      const bool newName = !QFileInfo::exists(destination);
      try {
        copyFile(file, destination);
      } catch (const platform::Error& error) {
        throw copyFailed(file.path, destination, error, int(madeNow.size()), removeCopies(madeNow));
      }
      if (newName) madeNow << destination;
      if (m_listener) m_listener->FileCopied(file.path, destination);
    }
    // The set is whole: only now may the oldest copies of each file go.
    for (const Source& file : files) DeleteOldestFile(BackupCopies::baseName(file.path));
    if (m_listener) m_listener->BackupFilesCompleted();
  });
}

void Backup::copyFile(const Source& file, const QString& destination) {
  const QString step = QStringLiteral("copying %1 to %2").arg(file.path, destination);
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
               ? QStringLiteral("copied %1 whole: the write-ahead log held nothing of the copied moment").arg(file.path)
               : QStringLiteral("copied %1 page by page: the write-ahead log held changes of the copied moment").arg(file.path));
}

QStringList Backup::removeCopies(const QStringList& copies) {
  QStringList kept;
  for (const QString& copy : copies) {
    if (QFile::remove(copy)) {
      progress(QStringLiteral("removed the copy %1: the run's set of copies is not whole").arg(copy));
    } else {
      kept << copy;
    }
  }
  return kept;
}

platform::Error Backup::copyFailed(const QString& source, const QString& destination, const platform::Error& cause,
                                   int madeNow, const QStringList& notRemoved) const {
  // The person reads which file could not be copied where, and why; the engine's number and source
  // would tell a file copy as a database statement.
  QString description = m_textServer->GetText(BackupText::CopyFailed).arg(source, destination, cause.description());
  // What became of this run's own copies, as it is: none made yet, one or all of them removed, or
  // some left behind by name.
  QString copies;
  if (!notRemoved.isEmpty())
    copies = m_textServer->GetText(BackupText::RunCopiesNotRemoved).arg(notRemoved.join(QStringLiteral(", ")));
  else if (madeNow == 0)
    copies = m_textServer->GetText(BackupText::NoRunCopyMade);
  else if (madeNow == 1)
    copies = m_textServer->GetText(BackupText::RunCopyRemoved);
  else
    copies = m_textServer->GetText(BackupText::RunCopiesRemoved).arg(madeNow);
  description += QLatin1Char(' ') + copies;
  return platform::Error(BackupError::CopyFailed, QString(), description);
}

void Backup::DeleteOldestFile(const QString& baseName) {
  kTrail.plain("DeleteOldestFile", [&] {
    for (const QString& deleted : BackupCopies(m_backupFolder).keepNewest(baseName, m_maxBackups))
      progress(QStringLiteral("deleted the old copy %1").arg(deleted));
  });
}

void Backup::DBCleanup() {
  kTrail.plain("DBCleanup", [&] {
    DatabaseCleanup cleanup(*m_connection, m_errorsDatabase,
                            {m_maxPatientResults, m_maxNotPatientResults, m_maxRawData, m_maxErrors});
    progress(QStringLiteral("purging rows older than the retention settings"));
    cleanup.CleanUpVarenluxDB();
    cleanup.CleanUpErrorLogDB();
    const PurgedRows& purged = cleanup.purged();
    const auto day = [](int16_t days) { return platform::OleDate::toDate(DatabaseCleanup::cutOff(days)).toString(Qt::ISODate); };
    progress(QStringLiteral("purged %1 patient results older than %2 days (created up to %3 00:00)")
                 .arg(purged.patientResults).arg(m_maxPatientResults).arg(day(m_maxPatientResults)));
    progress(QStringLiteral("purged %1 other results older than %2 days (created up to %3 00:00)")
                 .arg(purged.otherResults).arg(m_maxNotPatientResults).arg(day(m_maxNotPatientResults)));
    progress(QStringLiteral("purged %1 raw data rows older than %2 days (created up to %3 00:00)")
                 .arg(purged.rawData).arg(m_maxRawData).arg(day(m_maxRawData)));
    progress(QStringLiteral("purged %1 unfinished adjustments and %2 rows left without their parent")
                 .arg(purged.staleAdjustments).arg(purged.orphanRows));
    progress(QStringLiteral("purged %1 events of the event log older than %2 days (before %3)")
                 .arg(purged.events).arg(m_maxErrors).arg(day(m_maxErrors)));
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
      for (const QString& path : sPathToDB) {
        progress(QStringLiteral("compacting %1").arg(path));
        DatabaseMaintenance::PageUse pages;
        const auto outcome = DatabaseMaintenance::compactDatabase(path, std::max<int16_t>(pause, 0) * 1000, &pages);
        if (outcome == DatabaseMaintenance::CompactOutcome::InUse) {
          const QString warning = QStringLiteral("%1 prevented compacting database: it is open in another connection").arg(path);
          platform::ApplicationEventLog::LogEvent(platform::ApplicationEventLog::Type::Warning, warning);
          progress(warning);
        } else if (outcome == DatabaseMaintenance::CompactOutcome::LittleToReclaim) {
          progress(QStringLiteral("%1 not compacted: %2 of its %3 pages are free, fewer than 1 in %4")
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
