#pragma once
// Where laid-out pages go: a PDF file, a printer queue (CUPS, no dialog) or an image of one page.
// Every output walks the pages through PagePainter; only the paint device differs. Each takes the
// pages as a whole model (small listings, previews) or as a run's spool, which is painted a page at a
// time and so prints a document of any length in bounded memory.
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

#include "platform/reporting/pagemodel.h"
#include "platform/reporting/pagespool.h"
#include "platform/reporting/printerchoice.h"

namespace reporting {

class ReportOutput {
 public:
  // Each raises KitError::OutputFailed when the device cannot be opened or written. A PDF is written
  // whole or not at all (PdfFile): a failed one leaves the file as it was, or no file.
  static void writePdf(const PageModel& model, const QString& path);
  static void writePdf(const PageSpool& spool, const QString& path);
  // The pages drawn into a PDF whole, as for a file, and handed to the CUPS queue as one job named by
  // jobName (PrintQueue): done only once the queue has taken the job.
  static void print(const PageModel& model, const QString& queue, const QString& subject = {});
  static void print(const PageSpool& spool, const QString& queue, const QString& subject = {});
  // The name of a print job: `name` ("report" when empty), a hyphen and `subject` when given, both
  // passed through fileNamePart ("PatientLong-PAT-1-1").
  static QString jobName(const QString& name, const QString& subject = {});
  // A new PDF file in `folder` named after the report, what it is about (a sample, when given) and the
  // time; answers its path.
  static QString printToFolder(const PageModel& model, const QString& folder, const QString& subject = {});
  static QString printToFolder(const PageSpool& spool, const QString& folder, const QString& subject = {});
  // The path for a new PDF file in `folder`, made by the access rule when missing (a folder that is
  // there keeps its access): `name` ("report"
  // when empty), a hyphen and `subject` when given, a hyphen and the time, with "-2", "-3" ... when that
  // file is there already ("PatientLong-PAT-1-1-20261213-101500-123.pdf"). Both texts pass through
  // fileNamePart.
  static QString newPdfPath(const QString& folder, const QString& name, const QString& subject = {});
  // A text as part of a file name: only ASCII letters and digits, '.', '_' and '-' stay, anything
  // else (spaces, path separators) becomes '-', and it does not start with a dot.
  static QString fileNamePart(const QString& text);
  static QImage renderPage(const PageModel& model, int page, double dotsPerInch);
  // Told the name a print goes out under (the new PDF file's path, or the print job's name) once it is
  // chosen and before anything is written or handed to the queue, with no job; on a queue, told again
  // with the job's number as soon as the queue gives it, before the document goes (PrintQueue::JobGiven).
  // So the caller can note the print as begun, and where to look for it. It must not raise.
  using Beginning = std::function<void(const QString& name, std::optional<int> queueJob)>;
  // Prints without a dialog where `destination` says: the queue, or a new PDF file in the folder (named
  // with `subject` as printToFolder does). Answers the queue's name or the file's path.
  static QString send(const PageModel& model, const PrintDestination& destination, const QString& subject = {},
                      const Beginning& beginning = {});
  static QString send(const PageSpool& spool, const PrintDestination& destination, const QString& subject = {},
                      const Beginning& beginning = {});
  // Whether a print sent to a folder as the file `path` (as Beginning heard it) is there whole (PdfFile
  // puts a file in place whole, and one cut all the same does not count). Nothing when that cannot be
  // told, with why in `whyUnknown`. A print sent to a queue is asked for by its job (PrintQueue::job).
  static std::optional<bool> fileDelivered(const QString& path, QString& whyUnknown);
};

}  // namespace reporting
