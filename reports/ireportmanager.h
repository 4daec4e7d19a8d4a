#pragma once
// What the other libraries ask of the report writer (ReportManager): print one report without a
// dialog, and drive the short patient page buffer. Failures are raised (0x80047A45 "PRINTING ERROR",
// 0x80047A51 for an error recorded while the report ran). Test doubles of callers that only print may
// leave the buffer members as they are.
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "globals/varenluxglobals.h"
#include "platform/reporting/printerchoice.h"

namespace docuforge {

class IReportManager {
 public:
  virtual ~IReportManager() = default;
  // `colReport` carries the caller's rows for the reports that have no stored query; nullptr when the
  // report reads its rows itself. Dates are day counts; 0 where the report takes none.
  virtual void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, const QVariantList* colReport,
                           double dtStart, double dtEnd) = 0;
  // A list report whose rows come a part at a time, so that a long list (a day of events) is never held
  // whole: `nextPart` answers the next rows in print order, an empty list after the last, and may raise.
  // The default gathers every part and prints them through PrintReport.
  using RowParts = std::function<QVariantList()>;
  virtual void PrintList(globals::enumReportName enReportName, const RowParts& nextPart) {
    QVariantList rows;
    for (QVariantList part = nextPart(); !part.isEmpty(); part = nextPart()) rows += part;
    PrintReport(enReportName, 0, &rows, 0, 0);
  }
  // The short patient page wait, its tick after each auto-print step, and the page printed at once.
  virtual void NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) { (void)nInstrumentCycle, (void)nWaitMinutes; }
  virtual void TimerUpdate() {}
  virtual void FlushPatientBuffer() {}
  // A batch of prints runs from BeginBatch to EndBatch: the writer may keep what each of its prints
  // needs (the database connection with its prepared statements, the parsed layouts) for the next one
  // instead of making it again, and lets it go at EndBatch.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
  // Told, once a patient report was written whole, which samples it carried: a short page its samples
  // in page order, a long report its one sample. A page that failed, or whose run recorded an error,
  // is not told. The listener must not raise; an empty one tells nobody.
  using SamplesWritten = std::function<void(globals::enumReportName report, const std::vector<int32_t>& sampleIds)>;
  virtual void SetSamplesWritten(SamplesWritten listener) { (void)listener; }
  // Told, when a short patient page could not be written, which samples it held (in page order) and
  // why, in words: describeFailure of the raised error's description and LastFailure. A page that
  // failed before it was sent keeps its samples for the next try; a page sent whose run recorded an
  // error has let them go. The listener must not raise; an empty one tells nobody.
  using SamplesNotWritten =
      std::function<void(globals::enumReportName report, const std::vector<int32_t>& sampleIds, const QString& why)>;
  virtual void SetSamplesNotWritten(SamplesNotWritten listener) { (void)listener; }
  // Told, just before a report of one sample or adjustment, or a short patient page, goes out, which
  // records it carries (the adjustment's ID for an adjustor report, else the samples' IDs), where it goes
  // and the name it goes under there (ReportOutput::Beginning), so that the caller can note it as begun
  // and look for it there should a stop come before it noted it printed; on a printer queue told again
  // with the job's number as soon as the queue gives it. The listener must not raise; an empty one
  // tells nobody.
  using PrintBeginning =
      std::function<void(globals::enumReportName report, const std::vector<int32_t>& keys,
                         const reporting::PrintDestination& destination, const QString& name, std::optional<int> queueJob)>;
  virtual void SetPrintBeginning(PrintBeginning listener) { (void)listener; }
  // Why the last PrintReport failed, in words, where more is known than "PRINTING ERROR": the file
  // that could not be written and why (a full disk), the layout that could not be read. Empty after a
  // print that went through, or when nothing more is known.
  virtual QString LastFailure() const { return {}; }
  // Where the last print that went through went (a queue, or the folder and why no queue took it);
  // nothing before the first, or when the writer does not know.
  virtual std::optional<reporting::PrintDestination> LastDestination() const { return std::nullopt; }

  // The words of a failed print as a person should read them: the error's description followed by what
  // the writer knows more (LastFailure), once.
  static QString describeFailure(const QString& description, const QString& lastFailure) {
    if (lastFailure.isEmpty() || description.contains(lastFailure)) return description;
    return description + QStringLiteral(": ") + lastFailure;
  }
};

}  // namespace docuforge
