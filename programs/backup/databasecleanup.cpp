#include "programs/backup/databasecleanup.h"

#include "globals/varenluxglobals.h"

#include "programs/backup/batcheddeletion.h"

#include "platform/core/clock.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/db/connection.h"
#include "platform/db/enginefailure.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>

namespace safekeep {

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("Backup"));

QString recordPathOf(const platform::db::Connection& main) {
  const QFileInfo file(main.path());
  return file.dir().filePath(file.completeBaseName() + QStringLiteral(".purge"));
}

// The rows each purge leaves without their parent, in the order that frees the next: results go
// first, which frees kits, samples and LIS tests; samples free their link rows and ratio results;
// control-level rows free controls. Each asked row by row, so that a batch of keys costs its own rows.
struct Orphans {
  const char* table;
  const char* key;
  const char* condition;
};
const Orphans kOrphans[] = {
    {"Kits", "Kits_ID", "Kits_Active = 0 AND NOT EXISTS (SELECT 1 FROM Results WHERE Results.Res_KitsID = Kits.Kits_ID)"},
    {"Samples", "Sam_ID",
     "+Sam_Status >= {{Finished}} AND NOT EXISTS (SELECT 1 FROM Results WHERE Results.Res_SamplesID = Samples.Sam_ID)"},
    {"VerifierSamples", "VS_ID",
     "NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = VerifierSamples.VS_SamplesID)"},
    {"AdjustorSamples", "AS_ID",
     "NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = AdjustorSamples.AS_SamplesID)"},
    {"ControlLevelSamples", "CLS_ID",
     "NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = ControlLevelSamples.CLS_SamplesID)"},
    {"LISTests", "LISTst_ID",
     "LISTst_ResultsID > 0 AND NOT EXISTS (SELECT 1 FROM Results WHERE Results.Res_ID = LISTests.LISTst_ResultsID)"},
    {"PatientSamples", "PS_ID", "NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = PatientSamples.PS_SamplesID)"},
    {"Controls", "Ctl_ID",
     "Ctl_Active = 0 AND NOT EXISTS (SELECT 1 FROM ControlLevelSamples WHERE ControlLevelSamples.CLS_ControlsID = "
     "Controls.Ctl_ID)"},
    {"RatioResults", "RR_ID", "NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = RatioResults.RR_SampleID)"},
};

// The purges by the retention settings, each of one kind of row of its table.
const DatabaseCleanup::Purge kPatientResults{"Results", "Res_ID", "Res_Type = 1", "Res_TimeCreated", "<="};
const DatabaseCleanup::Purge kOtherResults{"Results", "Res_ID", "Res_Type > 1", "Res_TimeCreated", "<="};
const DatabaseCleanup::Purge kRawData{"RawData", "RawData_ID", "1 = 1", "TimeCreated", "<="};
const DatabaseCleanup::Purge kStaleAdjustments{"AdjustmentHistories", "AdjHist_ID",
                                               "AdjHist_CalibrationStatus > 0 AND AdjHist_CalibrationStatus < 10",
                                               "AdjHist_TimeCreated", "<="};
// The event log's rows have no key of their own: their row numbers grow as they are written, from the
// highest there. Its newest row stays, so that they go on growing after a purge that took the others
// (the runs place its rows by them, and know a copy put back by them).
const DatabaseCleanup::Purge kEvents{"ZEPErrors", "rowid", "1 = 1", "DateAndTime", "<", true};

// The newest moment of each table whose rows are made as the lab works.
const char* const kNewestStored[] = {
    "SELECT MAX(Sam_TimeCreated) FROM Samples",
    "SELECT MAX(Res_TimeCreated) FROM Results",
    "SELECT MAX(TimeCreated) FROM RawData",
    "SELECT MAX(AdjHist_TimeCreated) FROM AdjustmentHistories",
};

qint64 highestKey(platform::db::Connection& database, const char* table, const char* key) {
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
}  // namespace

DatabaseCleanup::DatabaseCleanup(platform::db::Connection& mainDatabase, QString errorsDatabasePath, RetentionDays days,
                                 StepCheck beforeStep)
    : m_main(mainDatabase),
      m_errorsPath(std::move(errorsDatabasePath)),
      m_days(days),
      m_beforeStep(std::move(beforeStep)),
      m_history(kTrail.plain("PreviousRun", [&] { return PurgeHistory(recordPathOf(mainDatabase)); })),
      m_deletion(mainDatabase, m_beforeStep) {
  m_clock = platform::Clock::now();
  kTrail.plain("NewestStored", [&] {
    // Each through its index where it has one.
    for (const char* newest : kNewestStored) {
      const QVariant value = m_main.scalar(QString::fromLatin1(newest));
      if (!value.isNull()) m_newestStored = std::max(m_newestStored, value.toDouble());
    }
  });
  kTrail.plain("PreviousRun", [&] {
    for (const Purge* purge : {&kPatientResults, &kRawData, &kStaleAdjustments}) markTable(m_main, *purge);
  });
}

void DatabaseCleanup::markTable(platform::db::Connection& database, const Purge& purge) {
  const QString table = QString::fromLatin1(purge.table);
  const QString key = QString::fromLatin1(purge.key);
  const QString stamp = QString::fromLatin1(purge.stamp);
  const auto stampOf = [&](qint64 of) -> std::optional<double> {
    const QVariant value = database.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1").arg(stamp, table, key), {of});
    if (value.isNull()) return std::nullopt;
    return value.toDouble();
  };
  PurgeHistory::Mark& mark = m_marks[table];
  mark.key = highestKey(database, purge.table, purge.key);
  mark.stamp = stampOf(mark.key);
  // A run is of this database's state while the rows it marked are as it saw them: a key it marked
  // that the table never reached, or a row of that key stamped otherwise, was made by the database the
  // record was kept for before a copy of an earlier state was put back. The runs before the latest one
  // that holds are this database's too.
  const std::vector<PurgeHistory::Run>& runs = m_history.runs();
  int valid = int(runs.size());
  for (; valid > 0; --valid) {
    const auto marked = runs[valid - 1].marks.find(table);
    if (marked == runs[valid - 1].marks.end()) break;
    const PurgeHistory::Mark& then = marked->second;
    if (then.key > mark.key) continue;
    if (!then.stamp) break;
    const std::optional<double> now = stampOf(then.key);
    if (!now || *now == *then.stamp) break;
  }
  m_validRuns[table] = valid;
  if (valid == 0) {
    m_held.noPreviousRun = true;
    if (!m_held.noPreviousRunTables.contains(table)) m_held.noPreviousRunTables << table;
  }
  if (valid < int(runs.size())) m_held.restoredSince = true;
}

void DatabaseCleanup::purgeOlder(platform::db::Connection& database, BatchedDeletion& deletion, const Purge& purge,
                                 double cutOff, int& purged) {
  const QString table = QString::fromLatin1(purge.table);
  const QString key = QString::fromLatin1(purge.key);
  const QString stamp = QString::fromLatin1(purge.stamp);
  const PurgeHistory::Mark& mark = m_marks[table];
  const int validRuns = m_validRuns[table];
  // Stamped older than the cut-off, made before this run began. Neither the stamp nor the key is walked
  // by here ("+"): the batches walk the key by their own bounds.
  const QString older = QStringLiteral("%1 AND +%2 %3 ?1 AND +%4 <= ?2").arg(QLatin1String(purge.kind), stamp,
                                                                             QLatin1String(purge.olderOp), key);
  QVariantList values{cutOff, mark.key};
  const PurgeHistory::Allowance allowance = m_history.allowance(table, validRuns, m_clock, cutOff, mark.key);
  // Made before a run the story places before the cut-off; or after it, up to the next run, stamped
  // after that run (summer time's repeated hour and a time sync may stamp them a little before it); or,
  // before the first run, made before every row the retention keeps.
  QString allowed = QStringLiteral("+%1 <= ?3").arg(key);
  values << allowance.key;
  qint64 upTo = allowance.key;
  if (allowance.beforeFirstRun) {
    const QVariant firstKept = database.scalar(
        QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 AND NOT (%4 %5 ?1)")
            .arg(key, table, QLatin1String(purge.kind), stamp, QLatin1String(purge.olderOp)),
        {cutOff});
    const qint64 keptFrom = firstKept.isNull() ? mark.key + 1 : firstKept.toLongLong();
    values << allowance.stampedKey << keptFrom;
    allowed = QStringLiteral("(%1 OR (+%2 <= ?4 AND +%2 < ?5))").arg(allowed, key);
    upTo = std::max(upTo, std::min(allowance.stampedKey, keptFrom - 1));
  } else if (allowance.stampedFrom) {
    values << allowance.stampedKey << *allowance.stampedFrom - PurgeHistory::kSmallBackStepDays;
    allowed = QStringLiteral("(%1 OR (+%2 <= ?4 AND +%3 >= ?5))").arg(allowed, key, stamp);
    upTo = std::max(upTo, allowance.stampedKey);
  }
  // What the record does not allow lies after the run it places before the cut-off: the counts walk
  // the key from there.
  QString notTaken = QStringLiteral("1 = 1");
  QString chosen = older + QStringLiteral(" AND ") + allowed;
  // What a person who let the held purge go on takes besides.
  QVariantList withLetGo = values;
  withLetGo << allowance.letGoKey << allowance.letGoFirstKey << allowance.letGoFirstStamp;
  const QString letGo = QStringLiteral("(+%1 <= ?%2 OR (+%1 <= ?%3 AND +%4 <= ?%5))")
                            .arg(key)
                            .arg(withLetGo.size() - 2)
                            .arg(withLetGo.size() - 1)
                            .arg(stamp)
                            .arg(withLetGo.size());
  // The rows stamped older than the cut-off after what the record allows that a let-go takes: asked of a
  // let-go run before it deletes, and of another run only when it holds rows back.
  const auto letGoTakes = [&] {
    return database
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 > ?3 AND %2 <= ?2 AND %4 AND NOT %5 AND %6")
                    .arg(table, key)
                    .arg(older, allowed, letGo),
                withLetGo)
        .toInt();
  };
  if (m_letGo) {
    const int taking = letGoTakes();
    values = withLetGo;
    if (validRuns == 0) m_held.noPreviousRunTaken += taking;
    m_held.letGoTaken += taking;
    if (taking > 0 && m_letGoTaking) m_letGoTaking(table, taking, allowance.letGoBefore);
    chosen = older + QStringLiteral(" AND (%1 OR %2)").arg(allowed, letGo);
    notTaken = QStringLiteral("NOT ") + letGo;
    upTo = std::max({upTo, allowance.letGoKey, allowance.letGoFirstKey});
  }
  const int held = database
                       .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 > ?3 AND %2 <= ?2 AND %3 AND NOT %4 AND %5")
                                   .arg(table, key, older, allowed, notTaken),
                               values)
                       .toInt();
  if (!m_letGo && validRuns > 0 && held > 0) m_held.letGoWouldTake += letGoTakes();
  m_held.rows += held;
  if (validRuns == 0) m_held.noPreviousRunRows += held;
  if (held > 0 && allowance.doubt && (!m_held.clockStep || allowance.doubt->to > m_held.clockStep->to))
    m_held.clockStep = allowance.doubt;
  if (held > 0 && allowance.unconfirmed) m_held.unconfirmedStep = allowance.unconfirmed;
  upTo = std::min(upTo, purge.keepsHighest ? mark.key - 1 : mark.key);
  // The rows to go, read by the key (no lock held), for the progress of a long purge.
  const int total =
      database.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 <= ?%3 AND %4").arg(table, key).arg(values.size() + 1).arg(chosen),
                      QVariantList(values) << upTo)
          .toInt();
  if (total == 0) return;
  // Counted batch by batch: a purge stopped part-way counts what it deleted.
  int counted = 0;
  const int deleted = deletion.run(table, key, chosen, values, upTo, [&](int deleted) {
    m_rowsPurged += deleted - counted;
    purged += deleted - counted;
    counted = deleted;
    if (m_progress) m_progress(table, deleted, total);
  });
  if (deleted > 0 && m_tableDone) m_tableDone(table, deleted);
}

void DatabaseCleanup::whileLockHad(const std::function<void()>& step) {
  if (!m_lockHeld.isEmpty()) return;
  platform::db::EngineFailure::takeLast();  // a failure of before, handled
  try {
    step();
  } catch (const platform::Error&) {
    std::optional<platform::db::EngineFailure> failure = platform::db::EngineFailure::takeLast();
    const bool lockNotHad = failure && (failure->resultCode & 0xFF) == SQLITE_BUSY && !failure->heldByThisProgram;
    if (!lockNotHad) {
      if (failure) platform::db::EngineFailure::note(std::move(*failure));
      throw;
    }
    m_lockHeldFile = failure->file;
    m_lockHeld = failure->lockWait.isEmpty() ? QStringLiteral("database is locked") : failure->lockWait;
  }
}

int DatabaseCleanup::deleteOrphans(const char* table, const char* key, const char* condition) {
  return kTrail.plain("DeleteRecords", [&] {
    const QString name = QString::fromLatin1(table);
    const QString keyName = QString::fromLatin1(key);
    const QString chosen = globals::withFinishedStatus(QString::fromLatin1(condition));
    // The rows there are now, walked by the key; those to go counted first (no lock held), for the
    // progress of a long purge, each tenth of them said as a dated purge's are.
    const QVariant highest = m_main.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(keyName, name));
    if (highest.isNull()) return 0;
    const qint64 upTo = highest.toLongLong();
    const int total =
        m_main.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 <= ?1 AND (%3)").arg(name, keyName, chosen), {upTo}).toInt();
    if (total == 0) return 0;
    int counted = 0;
    const int deleted = m_deletion.run(name, keyName, chosen, {}, upTo, [&](int deleted) {
      m_rowsPurged += deleted - counted;
      counted = deleted;
      if (m_progress) m_progress(name, deleted, total);
    });
    if (deleted > 0 && m_tableDone) m_tableDone(name, deleted);
    return deleted;
  });
}

double DatabaseCleanup::cutOff(int16_t days) const { return platform::OleDate::datePart(m_clock) - days; }

void DatabaseCleanup::CleanUpVarenluxDB() {
  kTrail.plain("CleanUpVarenluxDB", [&] {
    const auto purge = [&](int& purged, const Purge& what, double cutOff) {
      whileLockHad([&] { purgeOlder(m_main, m_deletion, what, cutOff, purged); });
    };
    purge(m_purged.patientResults, kPatientResults, cutOff(m_days.patientResults));
    purge(m_purged.otherResults, kOtherResults, cutOff(m_days.otherResults));
    purge(m_purged.rawData, kRawData, cutOff(m_days.rawData));
    purge(m_purged.staleAdjustments, kStaleAdjustments, m_clock - kRunningAdjustmentHours / 24.0);
    for (const Orphans& orphans : kOrphans) {
      int removed = 0;
      whileLockHad([&] { removed = deleteOrphans(orphans.table, orphans.key, orphans.condition); });
      // Lots taken out of use that nothing refers to any more are counted for what they are.
      const QLatin1String table(orphans.table);
      (table == QLatin1String("Kits")       ? m_purged.unusedKitLots
       : table == QLatin1String("Controls") ? m_purged.unusedControlLots
                                            : m_purged.orphanRows) += removed;
    }
  });
}

void DatabaseCleanup::CleanUpErrorLogDB() {
  kTrail.plain("CleanUpErrorLogDB", [&] {
    if (m_beforeStep) m_beforeStep();
    const auto errors = platform::db::Connection::open(m_errorsPath);
    markTable(*errors, kEvents);
    BatchedDeletion deletion(*errors, m_beforeStep);
    whileLockHad([&] { purgeOlder(*errors, deletion, kEvents, cutOff(m_days.errors), m_purged.events); });
    m_eventsLockHeldMs = deletion.longestHeldMs();
  });
}

void DatabaseCleanup::recordRun() {
  kTrail.plain("RecordRun", [&] { m_history.record(m_clock, m_marks, m_letGo, m_validRuns); });
}

}  // namespace safekeep
