#include "home/printnotes.h"

#include "platform/db/connection.h"
#include "platform/reporting/reportoutput.h"
#include "schema/dueconditions.h"

namespace frontdesk {

namespace {
// How AutoPrintsBegun names what a report is of.
int begunKind(PrintNotes::Record record) { return record == PrintNotes::Record::Adjustment ? 1 : 0; }
// How it names where a report went.
constexpr int kBegunInFolder = 0;
constexpr int kBegunOnQueue = 1;
}  // namespace

PrintNotes::Look PrintNotes::lookFor(const Begun& begun) {
  if (begun.where.kind == reporting::PrintDestination::Kind::Folder) return Look::File;
  return begun.job ? Look::QueueJob : Look::Nowhere;
}

bool PrintNotes::foundPrinted(const Begun& begun, const Sighting& seen) {
  using State = reporting::PrintQueue::Job::State;
  switch (lookFor(begun)) {
    case Look::File: return seen.fileWhole.value_or(false);
    case Look::Nowhere: return false;
    case Look::QueueJob:
      if (!seen.job) return false;
      switch (seen.job->state) {
        case State::Completed: return true;
        // Held, waiting or printing: printed once it holds its document (one whose document never
        // came in whole holds none, and never prints).
        case State::Waiting: return seen.job->documents > 0;
        case State::Cancelled:
        case State::Aborted:
        case State::Unknown: return false;
      }
  }
  return false;
}

PrintNotes::After PrintNotes::afterPrint(bool onPage, bool foundPrinted, bool failed) {
  if (failed) return After::Failed;
  if (onPage && !foundPrinted) return After::WaitsForItsPage;
  return After::Printed;
}

void PrintNotes::oweAdjustment(int32_t adjustmentId) {
  m_db.Execute(QStringLiteral("INSERT INTO AdjustmentAutoPrintsDue (AAPD_AdjustmentHistoriesID) VALUES (?)"), {adjustmentId});
}

void PrintNotes::dropBegun(Record record, int32_t key) {
  m_db.Execute(QStringLiteral("DELETE FROM AutoPrintsBegun WHERE APB_Kind = ? AND APB_Key = ?"), {begunKind(record), key});
}

void PrintNotes::begun(Record record, const std::vector<int32_t>& keys, const reporting::PrintDestination& where,
                       const QString& name, qint64 nowUtc) {
  const int destination = where.kind == reporting::PrintDestination::Kind::Queue ? kBegunOnQueue : kBegunInFolder;
  for (const int32_t key : keys) {
    // One note a report: the print begun now replaces one an earlier try left.
    dropBegun(record, key);
    m_db.Execute(QStringLiteral("INSERT INTO AutoPrintsBegun (APB_Kind, APB_Key, APB_Destination, APB_Where, APB_Name, "
                                "APB_BegunTime) VALUES (?, ?, ?, ?, ?, ?)"),
                 {begunKind(record), key, destination, where.name, name, nowUtc});
  }
}

void PrintNotes::queued(Record record, const std::vector<int32_t>& keys, int job) {
  for (const int32_t key : keys)
    m_db.Execute(QStringLiteral("UPDATE AutoPrintsBegun SET APB_JobID = ? WHERE APB_Kind = ? AND APB_Key = ?"),
                 {job, begunKind(record), key});
}

void PrintNotes::printed(Record record, const std::vector<int32_t>& keys) {
  for (const int32_t key : keys) {
    if (record == Record::Adjustment)
      m_db.Execute(QStringLiteral("DELETE FROM AdjustmentAutoPrintsDue WHERE AAPD_AdjustmentHistoriesID = ?"), {key});
    else if (!samplePrinted(key))
      m_db.Execute(QStringLiteral("INSERT INTO SampleAutoPrints (SAP_SamplesID) VALUES (?)"), {key});
    dropBegun(record, key);
  }
}

void PrintNotes::failed(Record record, const std::vector<int32_t>& keys, const QString& why) {
  const QString update =
      record == Record::Sample
          ? QStringLiteral("UPDATE SampleAutoPrintsDue SET SAPD_PrintFailure = ? WHERE SAPD_SamplesID = ?")
          : QStringLiteral("UPDATE AdjustmentAutoPrintsDue SET AAPD_PrintFailure = ? WHERE AAPD_AdjustmentHistoriesID = ?");
  for (const int32_t key : keys) m_db.Execute(update, {why, key});
}

bool PrintNotes::samplePrinted(int32_t sampleId) {
  return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {sampleId}).toInt() > 0;
}

QString PrintNotes::whereFoundPrinted(Record record, int32_t key) {
  std::vector<Begun> begun;
  {
    auto query = m_db.prepareCached(QStringLiteral("SELECT APB_Destination, APB_Where, APB_Name, APB_JobID FROM AutoPrintsBegun "
                                                   "WHERE APB_Kind = ? AND APB_Key = ? ORDER BY APB_ID"));
    query->bindAll({begunKind(record), key});
    while (query->step()) {
      Begun print;
      print.where.kind = query->value(0).toInt() == kBegunOnQueue ? reporting::PrintDestination::Kind::Queue
                                                                  : reporting::PrintDestination::Kind::Folder;
      print.where.name = query->value(1).toString();
      print.name = query->value(2).toString();
      if (!query->value(3).isNull()) print.job = query->value(3).toInt();
      begun.push_back(print);
    }
  }
  for (const Begun& print : begun) {
    // What cannot be asked is not found: the report is printed again.
    QString whyUnknown;
    Sighting seen;
    switch (lookFor(print)) {
      case Look::File: seen.fileWhole = reporting::ReportOutput::fileDelivered(print.name, whyUnknown); break;
      case Look::QueueJob: seen.job = reporting::PrintQueue::job(print.where.name, *print.job, whyUnknown); break;
      case Look::Nowhere: break;
    }
    if (!foundPrinted(print, seen)) continue;
    const QString job = print.job ? QStringLiteral(" (job %1)").arg(*print.job) : QString();
    return QStringLiteral("%1%2 in %3").arg(print.name, job, reporting::PrinterChoice::describe(print.where));
  }
  return {};
}

QString PrintNotes::owedSamplesText(bool oneSample) {
  // Read through the samples still owed their print step (the engine notes each as it finishes), so
  // that the cost follows what a stop left, not every sample stored; CROSS JOIN keeps that order.
  return QStringLiteral("SELECT Sam_ID, Sam_Type, Sam_AccessionNum, SAPD_PrintFailure FROM SampleAutoPrintsDue "
                        "CROSS JOIN Samples ON Sam_ID = SAPD_SamplesID WHERE %1%2 ORDER BY Sam_ID")
      .arg(oneSample ? QStringLiteral("SAPD_SamplesID = ?1 AND ") : QString(), schema::DueConditions::sampleOwedPrint());
}

std::vector<PrintNotes::OwedSample> PrintNotes::owedSamples() {
  static const QString text = owedSamplesText(false);
  std::vector<OwedSample> owed;
  readOwedSamples(*m_db.prepareCached(text), owed);
  return owed;
}

std::vector<PrintNotes::OwedSample> PrintNotes::owedSamples(const std::set<int32_t>& samples) {
  static const QString text = owedSamplesText(true);
  std::vector<OwedSample> owed;
  auto query = m_db.prepareCached(text);
  // In the order of their IDs, as the set holds them.
  for (const int32_t sampleId : samples) {
    query->bind(1, sampleId);
    readOwedSamples(*query, owed);
    query->reset();
  }
  return owed;
}

void PrintNotes::readOwedSamples(platform::db::Statement& query, std::vector<OwedSample>& owed) {
  while (query.step()) {
    OwedSample sample;
    sample.sample.lSampleID = query.value(0).toInt();
    sample.sample.enSampleType = static_cast<globals::enumSampleType>(query.value(1).toInt());
    sample.sample.sAccessionNum = query.value(2).toString();
    sample.sample.enStatus = globals::STATUS_FINISHED;
    sample.earlierFailure = query.value(3);
    owed.push_back(std::move(sample));
  }
}

std::vector<PrintNotes::OwedAdjustment> PrintNotes::owedAdjustments() {
  std::vector<OwedAdjustment> owed;
  std::vector<int32_t> gone;
  {
    // Only what a stop or a failed print left: the record holds the adjustments whose print step has not run.
    auto query = m_db.prepareCached(QStringLiteral(
        "SELECT AAPD_AdjustmentHistoriesID, EXISTS (SELECT 1 FROM AdjustmentHistories WHERE AdjHist_ID = "
        "AAPD_AdjustmentHistoriesID), MAX(AAPD_PrintFailure) FROM AdjustmentAutoPrintsDue GROUP BY "
        "AAPD_AdjustmentHistoriesID ORDER BY AAPD_AdjustmentHistoriesID"));
    while (query->step()) {
      if (query->value(1).toBool())
        owed.push_back({query->value(0).toInt(), query->value(2)});
      else
        gone.push_back(query->value(0).toInt());
    }
  }
  // Deleted since: there is nothing left to print.
  for (const int32_t adjustment : gone)
    m_db.Execute(QStringLiteral("DELETE FROM AdjustmentAutoPrintsDue WHERE AAPD_AdjustmentHistoriesID = ?"), {adjustment});
  return owed;
}

}  // namespace frontdesk
