/*
 * Keeps the AnalyserRuns and RunCups tables. Each run row stores the run it interrupted, or 0 for
 * none, and each cup row stores which run loaded which sample at which cup and sequence number,
 * and whether it was held. The current run is the row with the highest AR_ID, and the methods that
 * need it read it afresh through currentRun, so the database is the only state they share.
 * runLoading and beginAfterInterrupted open runs through begin, cupLoaded records cups, and the
 * finders query those rows, building each PlayedAgain through sample.
 */
#include "home/analyserrunrecord.h"

#include "home/stoppedrun.h"

#include "globals/varenluxglobals.h"
#include "platform/db/connection.h"

namespace frontdesk {

// The name gets a leading space only when it is present. For example, sample 12 with no accession
// and patient name Moreau gives "sample 12 (no accession number, patient Moreau)". Any kind other
// than adjustor or control is called patient.
QString AnalyserRunRecord::PlayedAgain::described() const {
  const QString kindName = kind == globals::SAMPLE_ADJUSTOR  ? QStringLiteral("adjustor")
                           : kind == globals::SAMPLE_CONTROL ? QStringLiteral("control")
                                                             : QStringLiteral("patient");
  return QStringLiteral("sample %1 (%2, %3%4)")
      .arg(sampleId)
      .arg(accession.isEmpty() ? QStringLiteral("no accession number") : accession, kindName,
           name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

// An empty table makes MAX return NULL, so the answer is nullopt.
std::optional<int64_t> AnalyserRunRecord::currentRun(platform::db::Connection& db) {
  const QVariant run = db.scalar(QStringLiteral("SELECT MAX(AR_ID) FROM AnalyserRuns"));
  return run.isNull() ? std::nullopt : std::optional<int64_t>(run.toLongLong());
}

int64_t AnalyserRunRecord::begin(platform::db::Connection& db, int64_t interrupted, int64_t nowUtc) {
  db.Execute(QStringLiteral("INSERT INTO AnalyserRuns (AR_InterruptedRunID, AR_BegunUTC) VALUES (?, ?)"),
             {static_cast<qint64>(interrupted), static_cast<qint64>(nowUtc)});
  // The new row's id is read back as the highest AR_ID right after the insert, on the same
  // connection.
  return db.scalar(QStringLiteral("SELECT MAX(AR_ID) FROM AnalyserRuns")).toLongLong();
}

void AnalyserRunRecord::beginAfterInterrupted(platform::db::Connection& db, int64_t nowUtc) {
  const std::optional<int64_t> interrupted = currentRun(db);
  // A run that loaded no cup has no tray to be played again: the new run follows what it followed.
  if (!interrupted) return;
  const bool loadedCups =
      db.scalar(QStringLiteral("SELECT COUNT(*) FROM RunCups WHERE RC_AnalyserRunsID = ?"), {static_cast<qint64>(*interrupted)})
          .toInt() > 0;
  if (!loadedCups) return;
  // The stored interrupted id is what later lets playedAgain treat this run's cups as replays.
  begin(db, *interrupted, nowUtc);
}

int64_t AnalyserRunRecord::runLoading(platform::db::Connection& db, int sequence, int64_t nowUtc) {
  const std::optional<int64_t> current = currentRun(db);
  // With no run recorded at all, the first cup opens a run that follows none (interrupted 0).
  if (!current) return begin(db, 0, nowUtc);
  // COALESCE turns a run with no cups into 0, so the last > 0 test below keeps such a run for its
  // first cup, whatever its number.
  const int last = db.scalar(QStringLiteral("SELECT COALESCE(MAX(RC_SeqNum), 0) FROM RunCups WHERE RC_AnalyserRunsID = ?"),
                             {static_cast<qint64>(*current)})
                       .toInt();
  // A run that loaded no cup yet (begun after an interrupted one) takes its first cup, numbered 1.
  return last > 0 && StoppedRun::beginsNewRun(sequence, last) ? begin(db, 0, nowUtc) : *current;
}

std::optional<AnalyserRunRecord::PlayedAgain> AnalyserRunRecord::playedAgain(platform::db::Connection& db, int64_t run, int cup) {
  // A missing run or a NULL column also reads as 0 here, so either one means there is nothing to
  // replay.
  const qint64 interrupted =
      db.scalar(QStringLiteral("SELECT AR_InterruptedRunID FROM AnalyserRuns WHERE AR_ID = ?"), {static_cast<qint64>(run)})
          .toLongLong();
  if (interrupted == 0) return std::nullopt;
  // Loaded once by this run already: the cup number comes again on the lab's next tray.
  if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM RunCups WHERE RC_AnalyserRunsID = ? AND RC_CupNum = ?"),
                {static_cast<qint64>(run), cup})
          .toInt() > 0)
    return std::nullopt;
  // The newest cup row wins when the interrupted run loaded the same cup number more than once.
  const QVariant sampleId = db.scalar(
      QStringLiteral("SELECT RC_SamplesID FROM RunCups WHERE RC_AnalyserRunsID = ? AND RC_CupNum = ? ORDER BY RC_ID DESC LIMIT 1"),
      {interrupted, cup});
  if (sampleId.isNull()) return std::nullopt;
  std::optional<PlayedAgain> found = sample(db, sampleId.toInt());
  if (!found) return std::nullopt;
  const int status = db.scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {found->sampleId}).toInt();
  return status >= globals::kFirstFinishedStatus ? found : std::nullopt;
}

void AnalyserRunRecord::cupLoaded(platform::db::Connection& db, int64_t run, int32_t sampleId, int cup, int sequence, bool held) {
  // Held is stored as -1 or 0, and heldCup matches any nonzero value.
  db.Execute(QStringLiteral("INSERT INTO RunCups (RC_AnalyserRunsID, RC_SamplesID, RC_CupNum, RC_SeqNum, RC_Held) VALUES "
                            "(?, ?, ?, ?, ?)"),
             {static_cast<qint64>(run), sampleId, cup, sequence, held ? -1 : 0});
}

std::optional<AnalyserRunRecord::PlayedAgain> AnalyserRunRecord::heldCup(platform::db::Connection& db, int cup, int sequence) {
  const std::optional<int64_t> current = currentRun(db);
  if (!current) return std::nullopt;
  // Cup, sequence and held must all match within the current run. A cup loaded without held is
  // never returned.
  const QVariant sampleId = db.scalar(QStringLiteral("SELECT RC_SamplesID FROM RunCups WHERE RC_AnalyserRunsID = ? AND "
                                                     "RC_CupNum = ? AND RC_SeqNum = ? AND RC_Held <> 0 ORDER BY RC_ID DESC LIMIT 1"),
                                      {static_cast<qint64>(*current), cup, sequence});
  return sampleId.isNull() ? std::nullopt : sample(db, sampleId.toInt());
}

bool AnalyserRunRecord::measuredBefore(platform::db::Connection& db, int32_t sampleId, int testId) {
  const std::optional<int64_t> current = currentRun(db);
  if (!current) return false;
  // Runs are ordered by id, so a smaller AR_ID than the current run's counts as an earlier run.
  const bool loadedBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM RunCups WHERE RC_SamplesID = ? AND RC_AnalyserRunsID < ?"),
                                      {sampleId, static_cast<qint64>(*current)})
                                .toInt() > 0;
  // A held result counts as measured here alongside finished ones, so a held test is not measured
  // again.
  return loadedBefore &&
         db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results JOIN Kits ON Kits_ID = Res_KitsID WHERE Res_SamplesID = ? AND "
                                  "Kits_TestsID = ? AND (Res_Status >= ? OR Res_Status = ?)"),
                   {sampleId, testId, static_cast<int>(globals::kFirstFinishedStatus), static_cast<int>(globals::STATUS_HELD)})
                 .toInt() > 0;
}

std::optional<AnalyserRunRecord::PlayedAgain> AnalyserRunRecord::readingMeasuredBefore(platform::db::Connection& db, int cup,
                                                                                      int sequence, int testId) {
  // Among samples still in process at this cup and sequence (statuses from in-process to just
  // below finished), the highest Sam_ID, which is the newest, is taken.
  const QVariant sampleId = db.scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples WHERE Sam_SeqNum = ? AND Sam_CupNum = ? "
                                                     "AND Sam_Status BETWEEN ? AND ?"),
                                      {sequence, cup, static_cast<int>(globals::STATUS_IN_PROCESS),
                                       static_cast<int>(globals::kFirstFinishedStatus) - 1});
  if (sampleId.isNull() || !measuredBefore(db, sampleId.toInt(), testId)) return std::nullopt;
  // A result of this test still open and not held means the reading is expected, so no replayed
  // sample is reported.
  const bool awaited = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results JOIN Kits ON Kits_ID = Res_KitsID WHERE "
                                                "Res_SamplesID = ? AND Kits_TestsID = ? AND Res_Status < ? AND Res_Status <> ?"),
                                 {sampleId.toInt(), testId, static_cast<int>(globals::kFirstFinishedStatus),
                                  static_cast<int>(globals::STATUS_HELD)})
                           .toInt() > 0;
  return awaited ? std::nullopt : sample(db, sampleId.toInt());
}

std::optional<AnalyserRunRecord::PlayedAgain> AnalyserRunRecord::sample(platform::db::Connection& db, int32_t sampleId) {
  // The name subquery joins last and first names with ", " and trims commas and spaces from both
  // ends. An empty last name with first name Ann gives "Ann", and a sample with no PatientSamples
  // row yields an empty name. The measured count takes finished or held results, leaving out those
  // closed as interrupted, which the last column counts apart.
  auto statement = db.prepareCached(QStringLiteral(
      "SELECT Sam_Type, Sam_AccessionNum, (SELECT TRIM(COALESCE(PS_LName, '') || ', ' || COALESCE(PS_FName, ''), ', ') FROM "
      "PatientSamples WHERE PS_SamplesID = Sam_ID ORDER BY PS_ID LIMIT 1), (SELECT COUNT(*) FROM Results WHERE Res_SamplesID "
      "= Sam_ID AND Res_Status <> ? AND (Res_Status >= ? OR Res_Status = ?)), (SELECT COUNT(*) FROM Results WHERE "
      "Res_SamplesID = Sam_ID AND Res_Status = ?) FROM Samples WHERE Sam_ID = ?"));
  const int interrupted = globals::STATUS_INTERRUPTED;
  // The bind order follows the placeholders: interrupted, finished, held, interrupted again, then
  // the sample id.
  statement->bindAll({interrupted, static_cast<int>(globals::kFirstFinishedStatus), static_cast<int>(globals::STATUS_HELD),
                      interrupted, sampleId});
  // No Samples row for the id means nothing is found.
  if (!statement->step()) return std::nullopt;
  PlayedAgain found;
  found.sampleId = sampleId;
  found.kind = statement->value(0).toInt();
  found.accession = statement->value(1).toString().trimmed();
  found.name = statement->value(2).toString();
  found.measured = statement->value(3).toInt();
  found.interrupted = statement->value(4).toInt();
  return found;
}

}  // namespace frontdesk
