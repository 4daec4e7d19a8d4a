#include "programs/backup/databasecleanup.h"

#include "platform/core/clock.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/db/connection.h"

#include <QVariant>
#include <algorithm>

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
      counted.patientResults += deleteRows(QStringLiteral("DELETE FROM Results WHERE Res_Type = 1 AND Res_TimeCreated <= ?"),
                                           {cutOff(m_days.patientResults)});
      counted.otherResults += deleteRows(QStringLiteral("DELETE FROM Results WHERE Res_Type > 1 AND Res_TimeCreated <= ?"),
                                         {cutOff(m_days.otherResults)});
      counted.rawData += deleteRows(QStringLiteral("DELETE FROM RawData WHERE TimeCreated <= ?"), {cutOff(m_days.rawData)});
      counted.staleAdjustments +=
          deleteRows(QStringLiteral("DELETE FROM AdjustmentHistories WHERE AdjHist_CalibrationStatus > 0 AND "
                                        "AdjHist_CalibrationStatus < 10 AND AdjHist_TimeCreated <= ?"),
                         {runningAdjustmentsFrom});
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
    int events = 0;
    errors->runAtomically([&] {
      events = errors->Execute(QStringLiteral("DELETE FROM ZEPErrors WHERE DateAndTime < ?"), {cutOff(m_days.errors)});
    });
    m_purged.events += events;
  });
}

}  // namespace safekeep
