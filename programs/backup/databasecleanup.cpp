#include "programs/backup/databasecleanup.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/wholefile.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>
#include <limits>

namespace safekeep {

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("Backup"));

// The rows each purge leaves without their parent, in the order that frees the next: results go
// first, which frees kits, samples and LIS tests; samples free their link rows and ratio results;
// control-level rows free controls.
struct Orphans {
  const char* table;
  const char* key;
  const char* query;
};
const Orphans kOrphans[] = {
    {"Kits", "Kits_ID",
     "SELECT Kits.Kits_ID FROM Kits LEFT JOIN Results ON Kits.Kits_ID = Results.Res_KitsID "
     "WHERE Kits.Kits_Active = 0 AND Results.Res_KitsID IS NULL"},
    {"Samples", "Sam_ID",
     "SELECT Samples.Sam_ID FROM Samples LEFT JOIN Results ON Samples.Sam_ID = Results.Res_SamplesID "
     "WHERE Samples.Sam_Status >= 20 AND Results.Res_SamplesID IS NULL"},
    {"VerifierSamples", "VS_ID",
     "SELECT VerifierSamples.VS_ID FROM VerifierSamples LEFT JOIN Samples ON VerifierSamples.VS_SamplesID = "
     "Samples.Sam_ID WHERE Samples.Sam_ID IS NULL"},
    {"AdjustorSamples", "AS_ID",
     "SELECT AdjustorSamples.AS_ID FROM AdjustorSamples LEFT JOIN Samples ON AdjustorSamples.AS_SamplesID = "
     "Samples.Sam_ID WHERE Samples.Sam_ID IS NULL"},
    {"ControlLevelSamples", "CLS_ID",
     "SELECT ControlLevelSamples.CLS_ID FROM ControlLevelSamples LEFT JOIN Samples ON "
     "ControlLevelSamples.CLS_SamplesID = Samples.Sam_ID WHERE Samples.Sam_ID IS NULL"},
    {"LISTests", "LISTst_ID",
     "SELECT LISTests.LISTst_ID FROM LISTests LEFT JOIN Results ON LISTests.LISTst_ResultsID = Results.Res_ID "
     "WHERE LISTests.LISTst_ResultsID > 0 AND Results.Res_ID IS NULL"},
    {"PatientSamples", "PS_ID",
     "SELECT PatientSamples.PS_ID FROM PatientSamples LEFT JOIN Samples ON PatientSamples.PS_SamplesID = "
     "Samples.Sam_ID WHERE Samples.Sam_ID IS NULL"},
    {"Controls", "Ctl_ID",
     "SELECT Controls.Ctl_ID FROM Controls LEFT JOIN ControlLevelSamples ON Controls.Ctl_ID = "
     "ControlLevelSamples.CLS_ControlsID WHERE Controls.Ctl_Active = 0 AND ControlLevelSamples.CLS_ControlsID IS NULL"},
    {"RatioResults", "RR_ID",
     "SELECT RatioResults.RR_ID FROM RatioResults LEFT JOIN Samples ON RatioResults.RR_SampleID = Samples.Sam_ID "
     "WHERE Samples.Sam_ID IS NULL"},
};

// The purges by the retention settings, each of one kind of row of its table.
const DatabaseCleanup::Purge kPatientResults{"Results", "Res_ID", "Res_Type = 1", "Res_TimeCreated", "<=", true};
const DatabaseCleanup::Purge kOtherResults{"Results", "Res_ID", "Res_Type > 1", "Res_TimeCreated", "<=", true};
const DatabaseCleanup::Purge kRawData{"RawData", "RawData_ID", "1 = 1", "TimeCreated", "<=", true};
const DatabaseCleanup::Purge kStaleAdjustments{"AdjustmentHistories", "AdjHist_ID",
                                               "AdjHist_CalibrationStatus > 0 AND AdjHist_CalibrationStatus < 10",
                                               "AdjHist_TimeCreated", "<=", false};
// The event log's rows have no key of their own: their row numbers grow as they are written.
const DatabaseCleanup::Purge kEvents{"ZEPErrors", "rowid", "1 = 1", "DateAndTime", "<", true};
const char* const kHeldRunsKey = "HeldRuns";
// The runtime's "Path/File access error".
constexpr int32_t kFileAccessError = 75;

// The newest moment of each table whose rows are made as the lab works.
const char* const kNewestStored[] = {
    "SELECT MAX(Sam_TimeCreated) FROM Samples",
    "SELECT MAX(Res_TimeCreated) FROM Results",
    "SELECT MAX(TimeCreated) FROM RawData",
    "SELECT MAX(AdjHist_TimeCreated) FROM AdjustmentHistories",
};
}  // namespace

DatabaseCleanup::DatabaseCleanup(platform::db::Connection& mainDatabase, QString errorsDatabasePath, RetentionDays days,
                                 StepCheck beforeStep)
    : m_main(mainDatabase), m_errorsPath(std::move(errorsDatabasePath)), m_days(days), m_beforeStep(std::move(beforeStep)) {
  m_clock = platform::Clock::now();
  kTrail.plain("NewestStored", [&] {
    // Each through its index where it has one.
    for (const char* newest : kNewestStored) {
      const QVariant value = m_main.scalar(QString::fromLatin1(newest));
      if (!value.isNull()) m_newestStored = std::max(m_newestStored, value.toDouble());
    }
  });
  kTrail.plain("PreviousRun", [&] {
    readRecord();
    for (const Purge* purge : {&kPatientResults, &kRawData, &kStaleAdjustments}) {
      const qint64 highest = highestKey(m_main, purge->table, purge->key);
      m_startKeys[QString::fromLatin1(purge->table)] = highest;
      m_previousKeys[QString::fromLatin1(purge->table)] = previousKey(purge->table, highest);
    }
    m_previousHeldRuns = m_previousRecord.value(QString::fromLatin1(kHeldRunsKey), QStringLiteral("0")).toInt();
  });
}

QString DatabaseCleanup::recordPath() const {
  const QFileInfo main(m_main.path());
  return main.dir().filePath(main.completeBaseName() + QStringLiteral(".purge"));
}

void DatabaseCleanup::readRecord() {
  QFile file(recordPath());
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw platform::Error(kFileAccessError, QString(),
                          QStringLiteral("Path/File access error: cannot read %1: %2").arg(file.fileName(), file.errorString()));
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype equals = line.indexOf('=');
    if (equals > 0) m_previousRecord.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
  }
}

qint64 DatabaseCleanup::highestKey(platform::db::Connection& database, const char* table, const char* key) {
  // A key given and deleted since is counted too where the engine keeps the highest one given.
  const bool counted = database.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"))
                           .toInt() > 0;
  const QString given = counted ? QStringLiteral("(SELECT seq FROM sqlite_sequence WHERE name = '%1')").arg(QLatin1String(table))
                                : QStringLiteral("0");
  return database
      .scalar(QStringLiteral("SELECT MAX(COALESCE(%1, 0), COALESCE((SELECT MAX(%2) FROM %3), 0))")
                  .arg(given, QLatin1String(key), QLatin1String(table)))
      .toLongLong();
}

qint64 DatabaseCleanup::previousKey(const char* table, qint64 highest) {
  bool number = false;
  const qint64 key = m_previousRecord.value(QString::fromLatin1(table)).toLongLong(&number);
  if (!number || key < 0 || key > highest) {
    m_held.noPreviousRun = true;
    return 0;
  }
  return key;
}

void DatabaseCleanup::recordRun() const {
  kTrail.plain("RecordRun", [&] {
    QByteArray content;
    for (const auto& [table, key] : m_startKeys) content += table.toUtf8() + '=' + QByteArray::number(key) + '\n';
    content += QByteArray(kHeldRunsKey) + '=' + QByteArray::number(m_held.heldRuns) + '\n';
    if (const auto failure = platform::WholeFile::write(recordPath(), content))
      throw platform::Error(kFileAccessError, QString(), QStringLiteral("Path/File access error: ") + failure->description);
  });
}

int DatabaseCleanup::purgeOlder(platform::db::Connection& database, const Purge& purge, double cutOff, int16_t days) {
  const QString table = QString::fromLatin1(purge.table);
  const QString key = QString::fromLatin1(purge.key);
  const QString kind = QString::fromLatin1(purge.kind);
  const QString older =
      QStringLiteral("%1 AND %2 %3 ?1").arg(kind, QLatin1String(purge.stamp), QLatin1String(purge.olderOp));
  const qint64 previous = m_previousKeys[table];
  const auto count = [&](const QString& condition, const QVariantList& values) {
    return database.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition), values).toInt();
  };
  // The first row, in the order of making, that the retention keeps: none made after it may go.
  const QVariant firstKept = database.scalar(
      QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 AND NOT (%4 %5 ?1)")
          .arg(key, table, kind, QLatin1String(purge.stamp), QLatin1String(purge.olderOp)),
      {cutOff});
  const qint64 bound = firstKept.isNull() ? std::numeric_limits<qint64>::max() : firstKept.toLongLong();
  const QString purgeable = older + QStringLiteral(" AND %1 <= ?2 AND %1 < ?3").arg(key);
  const int madeSince = count(older + QStringLiteral(" AND %1 > ?2").arg(key), {cutOff, previous});
  const int madeAfterKept = count(older + QStringLiteral(" AND %1 <= ?2 AND %1 > ?3").arg(key), {cutOff, previous, bound});
  m_held.madeSince += madeSince;
  m_held.madeAfterKept += madeAfterKept;
  if (purge.usualShare && days > 0) {
    const int wouldTake = count(purgeable, {cutOff, previous, bound});
    const int rowsSince = count(kind + QStringLiteral(" AND %1 > ?1").arg(key), {previous});
    const int rows = count(kind, {});
    // The usual share: what was made since the previous run, or a day's share of what the table holds.
    const bool farLarger = qint64(wouldTake) * days > qint64(kFarLarger) * std::max(qint64(rowsSince) * days, qint64(rows));
    if (farLarger && m_previousHeldRuns + 1 < kHeldRunsBeforePurge) {
      m_held.beyondShare += wouldTake;
      m_heldBeyondShare = true;
      m_held.heldRuns = m_previousHeldRuns + 1;
      return 0;
    }
  }
  const QString deletion = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, purgeable);
  return &database == &m_main ? deleteRows(deletion, {cutOff, previous, bound})
                              : database.Execute(deletion, {cutOff, previous, bound});
}

double DatabaseCleanup::reference() const { return m_newestStored > 0 ? std::min(m_clock, m_newestStored) : m_clock; }

int DatabaseCleanup::deleteRows(const QString& statement, const QVariantList& values) {
  if (m_beforeStep) m_beforeStep();
  return m_main.Execute(statement, values);
}

double DatabaseCleanup::cutOff(int16_t days) const { return platform::OleDate::datePart(reference()) - days; }

void DatabaseCleanup::CleanUpVarenluxDB() {
  kTrail.plain("CleanUpVarenluxDB", [&] {
    const double runningAdjustmentsFrom = reference() - kRunningAdjustmentHours / 24.0;
    PurgedRows counted = m_purged;
    m_main.runAtomically([&] {
      counted.patientResults += purgeOlder(m_main, kPatientResults, cutOff(m_days.patientResults), m_days.patientResults);
      counted.otherResults += purgeOlder(m_main, kOtherResults, cutOff(m_days.otherResults), m_days.otherResults);
      counted.rawData += purgeOlder(m_main, kRawData, cutOff(m_days.rawData), m_days.rawData);
      counted.staleAdjustments += purgeOlder(m_main, kStaleAdjustments, runningAdjustmentsFrom, 0);
      for (const Orphans& orphans : kOrphans) {
        const QString table = QString::fromLatin1(orphans.table);
        const int removed = DeleteRecords(table, QString::fromLatin1(orphans.key), QString::fromLatin1(orphans.query));
        // Lots taken out of use that nothing refers to any more are counted for what they are.
        (table == QLatin1String("Kits")       ? counted.unusedKitLots
         : table == QLatin1String("Controls") ? counted.unusedControlLots
                                              : counted.orphanRows) += removed;
      }
    });
    m_purged = counted;
  });
}

int DatabaseCleanup::DeleteRecords(const QString& table, const QString& key, const QString& orphanQuery) {
  return kTrail.plain("DeleteRecords", [&] {
    return deleteRows(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(table, key, orphanQuery));
  });
}

void DatabaseCleanup::CleanUpErrorLogDB() {
  kTrail.plain("CleanUpErrorLogDB", [&] {
    if (m_beforeStep) m_beforeStep();
    const auto errors = platform::db::Connection::open(m_errorsPath);
    const QString table = QString::fromLatin1(kEvents.table);
    const qint64 highest = highestKey(*errors, kEvents.table, kEvents.key);
    m_startKeys[table] = highest;
    m_previousKeys[table] = previousKey(kEvents.table, highest);
    int events = 0;
    errors->runAtomically([&] {
      events = purgeOlder(*errors, kEvents, cutOff(m_days.errors), m_days.errors);
    });
    m_purged.events += events;
  });
}

}  // namespace safekeep
