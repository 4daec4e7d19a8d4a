/*
 * Chooses the report and the flush steps for a result kind, and prints a batch of ids through a
 * report manager. planFor maps the result kind, report format and ZEP mode to a Plan. print
 * brackets the run with BeginBatch and EndBatch, flushes the patient buffer where the plan asks,
 * and hands over each id in turn. If the writer raises a platform::Error, print builds an outcome
 * text, flushes a page already begun, writes the log row, and raises the error again with both
 * added.
 */
#include "programs/reportbatch/batchprinter.h"

#include "programs/reportbatch/batchprinttexts.h"

#include "configuration/mainconfig.h"
#include "platform/core/error.h"
#include "platform/core/textserver.h"
#include "reports/ireportmanager.h"

namespace bulkpress {

// Only a patient result in the short format sets both flush flags; for example patient, short,
// zepMode true gives {PatientZEP, true, true}. A patient result in neither known format gets
// report 0 but still flushAfter. Any other result kind gets report 0 and no flushes.
BatchPrinter::Plan BatchPrinter::planFor(int32_t resultType, int32_t reportFormat, bool zepMode) {
  switch (resultType) {
    case globals::SAMPLE_PATIENT:
      if (reportFormat == setupdesk::LONG_FORMAT) return {globals::PatientLong, false, false};
      if (reportFormat == setupdesk::SHORT_FORMAT) return {zepMode ? globals::PatientZEP : globals::PatientShort, true, true};
      return {0, false, true};
    case globals::SAMPLE_CONTROL: return {zepMode ? globals::ControlZEP : globals::Control, false, false};
    case globals::SAMPLE_ADJUSTOR: return {globals::AdjustorReport, false, false};
    case globals::SAMPLE_VERIFIER: return {zepMode ? globals::VerifierZEP : globals::Verifier, false, false};
    default: return {0, false, false};
  }
}

size_t BatchPrinter::print(docuforge::IReportManager& manager, const Plan& plan, const std::vector<int32_t>& ids,
                           const std::function<void(const QString&)>& logStopped,
                           const std::function<void(size_t done, size_t total)>& handedOverSoFar) {
  // One connection, its prepared statements and the parsed layouts serve every print of the batch.
  struct Batch {
    // EndBatch runs from the destructor when print leaves, whether it returns or throws, including
    // the rethrow below.
    explicit Batch(docuforge::IReportManager& manager) : manager(manager) { manager.BeginBatch(); }
    ~Batch() { manager.EndBatch(); }
    docuforge::IReportManager& manager;
  } batch(manager);
  if (plan.flushBefore) manager.FlushPatientBuffer();
  // Counts only ids the writer took without throwing. For example, with 5 ids where the third
  // throws, this ends at 2.
  size_t handedOver = 0;
  try {
    for (const int32_t id : ids) {
      manager.PrintReport(static_cast<globals::enumReportName>(plan.report), id, nullptr, 0, 0);
      ++handedOver;
      // total is always ids.size(), so a listener can show "2 of 5".
      if (handedOverSoFar) handedOverSoFar(handedOver, ids.size());
    }
  } catch (platform::Error& error) {
    // The writer's own words ("PRINTING ERROR") followed by what it knows of the failure: the file that
    // could not be written and why. Read before the flush below prints again.
    const QString failure = docuforge::IReportManager::describeFailure(error.description(), manager.LastFailure());
    const platform::TextServer texts;
    QString outcome = texts.GetText(BatchPrintText::PrintedOf).arg(handedOver).arg(ids.size());
    // No flush is tried when nothing was handed over. A failing flush never replaces the original
    // error; its description only extends the outcome.
    if (plan.flushAfter && handedOver > 0) {
      try {
        manager.FlushPatientBuffer();
        outcome += QStringLiteral("; ") + texts.GetText(BatchPrintText::BegunPagePrinted);
      } catch (const platform::Error& flushError) {
        outcome += QStringLiteral("; ") + texts.GetText(BatchPrintText::BegunPageNotPrinted).arg(flushError.description());
      }
    }
    // The log row is written after the flush, so its text includes the flush result. A failing log
    // write, like a failing flush, only extends the outcome.
    try {
      if (logStopped) logStopped(outcome + QStringLiteral(": ") + failure);
    } catch (const platform::Error& logError) {
      outcome += QStringLiteral("; ") + texts.GetText(BatchPrintText::EventLogNotWritten).arg(logError.description());
    }
    // Keeps the original number and source. The description becomes the failure followed by the
    // outcome in parentheses, for example "... (2 of 5 reports were printed; ...)".
    error = platform::Error(error.number(), error.source(), failure + QStringLiteral(" (") + outcome + QStringLiteral(")"));
    throw error;
  }
  // Reached only when every id was handed over, so the value returned equals ids.size().
  if (plan.flushAfter) manager.FlushPatientBuffer();
  return handedOver;
}

}  // namespace bulkpress
