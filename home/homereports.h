#pragma once
// What the home screen layer asks of the report writer's report manager: the wait of the short patient
// page, printing one report, the tick of each instrument cycle, the flush at the end, and which samples
// each written patient report carried. The report writer supplies the manager; HomeMain gets a new one
// from the maker when its new-data channel is set.
#include "globals/varenluxglobals.h"
#include "platform/reporting/printerchoice.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace frontdesk {

class IHomeReportManager {
 public:
  virtual ~IHomeReportManager() = default;
  // The wait of the short patient page in instrument cycles; raises 0x80047A45 above 545 minutes.
  virtual void NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) = 0;
  virtual void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, double dtStart, double dtEnd) = 0;
  virtual void TimerUpdate() = 0;
  virtual void FlushPatientBuffer() = 0;
  // Told, once a patient report was written whole, which samples it carried (a short page several, in
  // page order); a page that failed is not told. HomeMain notes those samples as printed only then.
  using SamplesWritten = std::function<void(globals::enumReportName report, const std::vector<int32_t>& sampleIds)>;
  virtual void SetSamplesWritten(SamplesWritten listener) = 0;
  // Told, when a short patient page could not be written, which samples it held and why in words (the
  // file and the reason). HomeMain keeps the reason with each sample still owed its print.
  using SamplesNotWritten =
      std::function<void(globals::enumReportName report, const std::vector<int32_t>& sampleIds, const QString& why)>;
  virtual void SetSamplesNotWritten(SamplesNotWritten listener) = 0;
  // Told, on the thread that prints, just before a report goes out, which records it carries (the
  // adjustment's ID for an adjustor report, else the samples' IDs), where it goes and the name it goes
  // under there (the PDF file's path, or the print job's name), with no job. HomeMain notes it as begun
  // then. On a printer queue it is told again, with the job's number, as soon as the queue gives it and
  // before the document goes: HomeMain notes the number, by which the next start asks the queue for it.
  using PrintBeginning =
      std::function<void(globals::enumReportName report, const std::vector<int32_t>& keys,
                         const reporting::PrintDestination& destination, const QString& name, std::optional<int> queueJob)>;
  virtual void SetPrintBeginning(PrintBeginning listener) = 0;
  // What the writer knows of the last print's failure beyond its description (the file and the reason);
  // empty when nothing more is known. A manager that wraps another answers the other's.
  virtual QString LastFailure() const = 0;
  // Where the last print that went through went; nothing when not known. A manager that wraps another
  // answers the other's.
  virtual std::optional<reporting::PrintDestination> LastDestination() const { return std::nullopt; }
};

class HomeReportManagerMaker {
 public:
  using Maker = std::function<std::shared_ptr<IHomeReportManager>()>;
  // A new manager from the installed maker (the report writer's by default).
  static std::shared_ptr<IHomeReportManager> Create();
  // The report writer's manager, whatever maker is installed (for makers that wrap it).
  static std::shared_ptr<IHomeReportManager> CreateDefault();
  // An empty maker puts the default back.
  static void Install(Maker make);
};

}  // namespace frontdesk
