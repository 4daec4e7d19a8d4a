#include "tools/maindb/mainjobcounts.h"

#include "globals/varenluxglobals.h"

#include "platform/db/connection.h"

#include <QScopeGuard>

namespace maindb {

QString MainJobCounts::thisRunsFinished() {
  return globals::withFinishedStatus(QStringLiteral("Res_ID > ? AND Res_Status >= {{Finished}} AND Res_Status <> %1"))
      .arg(globals::STATUS_INTERRUPTED);
}

namespace {
// Loaded and not finished: neither waiting for its cup nor with all its results.
QString inProcess() {
  return globals::withFinishedStatus(QStringLiteral("Sam_Status > %1 AND Sam_Status < {{Finished}}")).arg(globals::STATUS_PENDING);
}
}  // namespace

QString MainJobCounts::samplesInProcessNamed() {
  return QStringLiteral("SELECT Sam_ID, Sam_AccessionNum FROM Samples WHERE ") + inProcess() +
         QStringLiteral(" ORDER BY Sam_ID LIMIT ?");
}

const std::vector<MainJobCounts::Count>& MainJobCounts::counts() {
  static const std::vector<Count> all{
      {"LAST_RESULT", QStringLiteral("SELECT COALESCE(MAX(Res_ID), 0) FROM Results")},
      {"RESULTS", QStringLiteral("SELECT COUNT(*) FROM Results")},
      {"FINISHED", globals::withFinishedStatus(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= {{Finished}}"))},
      {"SAMPLES", QStringLiteral("SELECT COUNT(*) FROM Samples")},
      // The demonstration runs whose samples the data holds (ADJ-CORT-n, QC-TSH-L1-n, QC-TSH-L2-n, PAT-n-k):
      // a restored or cleaned-up folder holds fewer than its highest run number. The column compares
      // without case, so the LIKE of each prefix reads just that range of its index; GLOB then keeps the
      // exact form.
      {"DEMO_RUNS",
       QStringLiteral("SELECT COUNT(DISTINCT run) FROM ("
                      " SELECT CAST(substr(Sam_AccessionNum, 10) AS INTEGER) AS run FROM Samples"
                      "  WHERE Sam_AccessionNum LIKE 'ADJ-CORT-%' AND Sam_AccessionNum GLOB 'ADJ-CORT-[0-9]*'"
                      " UNION ALL SELECT CAST(substr(Sam_AccessionNum, 11) AS INTEGER) FROM Samples"
                      "  WHERE Sam_AccessionNum LIKE 'QC-TSH-L%' AND Sam_AccessionNum GLOB 'QC-TSH-L[12]-[0-9]*'"
                      " UNION ALL SELECT CAST(substr(Sam_AccessionNum, 5) AS INTEGER) FROM Samples"
                      "  WHERE Sam_AccessionNum LIKE 'PAT-%' AND Sam_AccessionNum GLOB 'PAT-[0-9]*-[0-9]*')")},
      {"REPORTS_OWED",
       QStringLiteral("SELECT (SELECT COUNT(*) FROM SampleAutoPrintsDue) + (SELECT COUNT(*) FROM AdjustmentAutoPrintsDue)")},
      // This run's results: a range of the key, never every result stored.
      // Measured apart from closed as interrupted (never measured: the analyser began a new run).
      {"FINISHED_AFTER", QStringLiteral("SELECT COUNT(*) FROM Results WHERE ") + thisRunsFinished(), true},
      {"INTERRUPTED_AFTER",
       QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID > ? AND Res_Status = %1").arg(globals::STATUS_INTERRUPTED),
       true},
      // Samples on the worklist waiting for their cups (among them those a new run put back).
      {"PENDING", QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = 0")},
      // Samples left in process (loaded, their results not all measured: a run cut short), whatever run
      // loaded them, and this run's results never measured (a result held for its kit's adjustment was).
      {"IN_PROCESS", QStringLiteral("SELECT COUNT(*) FROM Samples WHERE ") + inProcess()},
      {"UNMEASURED_AFTER",
       globals::withFinishedStatus(
           QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID > ? AND Res_Status < {{Finished}} AND Res_Status <> %1")
               .arg(static_cast<int>(globals::STATUS_HELD))),
       true},
      // This run's samples without an accession number (nothing names their specimen to the LIS).
      {"NAMELESS_AFTER",
       QStringLiteral("SELECT COUNT(DISTINCT Res_SamplesID) FROM Results JOIN Samples ON Sam_ID = Res_SamplesID "
                      "WHERE Res_ID > ? AND TRIM(COALESCE(Sam_AccessionNum, '')) = ''"),
       true},
      {"SENT_AFTER", QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID > ? AND Res_LISSendCount > 0"), true},
      {"WAITING_FOR_LIS", QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0")},
      // The finished results that automatic sending owes a judgement (noted while the LIS was on).
      {"OWED_A_JUDGEMENT", QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue")},
      // The LIS's acknowledgements booked, every result's together: read before and after a run, the
      // difference is what the LIS acknowledged while it ran, also of a host that never said so.
      {"LIS_SENDS", QStringLiteral("SELECT COALESCE(SUM(Res_LISSendCount), 0) FROM Results")},
  };
  return all;
}

MainJobCounts::Snapshot MainJobCounts::read(platform::db::Connection& database, qlonglong afterResult, int namedAtMost) {
  Snapshot snapshot;
  database.beginRead();
  const auto ended = qScopeGuard([&] { database.endRead(); });
  for (const Count& count : counts())
    snapshot.counts.emplace_back(
        QLatin1String(count.key),
        database.scalar(count.sql, count.ofThisRun ? QVariantList{afterResult} : QVariantList{}).toLongLong());
  auto named = database.prepareCached(samplesInProcessNamed());
  named->bindAll({namedAtMost});
  while (named->step()) {
    const QString accession = named->value(1).toString().trimmed();
    const qlonglong id = named->value(0).toLongLong();
    snapshot.inProcess << (accession.isEmpty() ? QStringLiteral("sample %1 (no accession number)").arg(id)
                                               : QStringLiteral("sample %1 (record %2)").arg(accession).arg(id));
  }
  return snapshot;
}

}  // namespace maindb
