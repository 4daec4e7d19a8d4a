/*
 * Turns laid-out pages into output: a PDF file, a print-queue job sent as a PDF, a uniquely named
 * PDF in a folder, or one page as an image. A PageModel and a PageSpool are both wrapped in a
 * PageWalk, so the one painting loop serves both and spool pages are painted one at a time.
 * Failures raise KitError::OutputFailed. The Beginning callback hears the job name or path before
 * any writing starts, and for queue jobs again with the number the queue gives.
 */
#include "platform/reporting/reportoutput.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <functional>

#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/pagepainter.h"
#include "platform/reporting/pdffile.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/printservicecut.h"

namespace reporting {

namespace {

[[noreturn]] void failed(const QString& what) {
  throw platform::Error(KitError::OutputFailed, QStringLiteral("ReportOutput"), what);
}

// The pages of a model or of a spool as one walk: the title, the sheet, the count and each page in order.
struct PageWalk {
  QString title;
  PageSetup setup;
  int count = 0;
  // Calls its argument for each page in order; the walks built below borrow the model or spool, so
  // a walk is used only within the call that built it.
  std::function<void(const std::function<void(const Page&)>&)> each;
};

PageWalk walkOf(const PageModel& model) {
  return {model.title, model.setup, model.pageCount(), [&model](const std::function<void(const Page&)>& take) {
            for (const Page& page : model.pages) take(page);
          }};
}

PageWalk walkOf(const PageSpool& spool) {
  // Runs before the walk exists, so whatever it raises comes before any output is started.
  spool.check();
  return {spool.title(), spool.setup(), spool.pageCount(),
          [&spool](const std::function<void(const Page&)>& take) { spool.forEach(take); }};
}

QPageLayout sheetOf(const PageSetup& setup) {
  // ExactMatch keeps the report's own size in millimetres instead of snapping to a standard size;
  // zero margins give the whole sheet to the page.
  const QPageSize size(QSizeF(setup.width, setup.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The one loop of every paged output.
void paintPages(const PageWalk& pages, QPagedPaintDevice& device, const QString& what) {
  QPainter painter;
  if (!painter.begin(&device)) failed(QStringLiteral("cannot start %1").arg(what));
  int number = 0;
  pages.each([&](const Page& page) {
    // begin() already opened the first page; each later one needs newPage, so three pages call it
    // twice.
    if (++number > 1 && !device.newPage()) failed(QStringLiteral("cannot start page %1 of %2").arg(number).arg(what));
    // In device units, so the page is scaled onto the whole sheet at the device's resolution.
    const QRectF sheet(0, 0, device.width(), device.height());
    PagePainter::paint(page, pages.setup, painter, sheet);
  });
  if (!painter.end()) failed(QStringLiteral("cannot finish %1").arg(what));
}

// The pages into the PDF of `file`, at the report's sheet size.
void paintPdf(const PageWalk& pages, PdfFile& file) {
  QPdfWriter& writer = file.writer();
  writer.setResolution(1200);
  writer.setTitle(pages.title);
  writer.setCreator(QStringLiteral("VARENLUX 1000"));
  writer.setPageLayout(sheetOf(pages.setup));
  try {
    paintPages(pages, writer, file.path());
  } catch (const platform::Error&) {
    file.checkWritten();  // the temporary folder's reason, where it is the cause
    // If checkWritten returns, the painting error is rethrown unchanged.
    throw;
  }
}

void writePdfOf(const PageWalk& pages, const QString& path) {
  PdfFile file(path);
  paintPdf(pages, file);
  // Reached only when painting succeeded.
  file.save();
}

void printOf(const PageWalk& pages, const QString& queue, const QString& subject, const ReportOutput::Beginning& beginning = {}) {
  const QString job = ReportOutput::jobName(pages.title, subject);
  // The listener hears the job name before anything is written; no queue number exists yet.
  if (beginning) beginning(job, std::nullopt);
  // Lives until printOf returns, so it spans both the PDF write and the submit.
  const PrintServiceCut::Step writing(QStringLiteral("writing the PDF of %1").arg(PrintQueue::describeJob(queue, job)));
  PdfFile file(PrintQueue::describeJob(queue, job));
  paintPdf(pages, file);
  PrintQueue::JobGiven given;
  // Forwards the number the queue assigns to the same listener, with the same job name.
  if (beginning) given = [&](int number) { beginning(job, number); };
  PrintQueue::submit(queue, job, file.finish(), given);
}

QString printToFolderOf(const PageWalk& pages, const QString& folder, const QString& subject,
                        const ReportOutput::Beginning& beginning = {}) {
  const QString path = ReportOutput::newPdfPath(folder, pages.title, subject);
  if (beginning) beginning(path, std::nullopt);
  writePdfOf(pages, path);
  return path;
}

QString sendOf(const PageWalk& pages, const PrintDestination& destination, const QString& subject,
               const ReportOutput::Beginning& beginning) {
  // A queue job returns the queue's name; a folder returns the new PDF's path.
  if (destination.kind == PrintDestination::Kind::Queue) {
    printOf(pages, destination.name, subject, beginning);
    return destination.name;
  }
  return printToFolderOf(pages, destination.name, subject, beginning);
}

}  // namespace

void ReportOutput::writePdf(const PageModel& model, const QString& path) { writePdfOf(walkOf(model), path); }
void ReportOutput::writePdf(const PageSpool& spool, const QString& path) { writePdfOf(walkOf(spool), path); }

void ReportOutput::print(const PageModel& model, const QString& queue, const QString& subject) {
  printOf(walkOf(model), queue, subject);
}
void ReportOutput::print(const PageSpool& spool, const QString& queue, const QString& subject) {
  printOf(walkOf(spool), queue, subject);
}

QString ReportOutput::jobName(const QString& name, const QString& subject) {
  QString stem = fileNamePart(name);
  // A name that leaves nothing usable falls back to "report"; "Monthly Sales" with subject "Lab 2"
  // gives "Monthly-Sales-Lab-2".
  if (stem.isEmpty()) stem = QStringLiteral("report");
  if (const QString about = fileNamePart(subject); !about.isEmpty()) stem += QLatin1Char('-') + about;
  return stem;
}

QString ReportOutput::fileNamePart(const QString& text) {
  // Letters, digits, '.', '_' and '-' stay; anything else (a space, a path separator) becomes '-', and
  // no part starts with a dot: a name made of a lab's texts stays one plain file in the folder.
  QString part;
  part.reserve(text.size());
  for (const QChar c : text.trimmed()) {
    // The code-point limit keeps only ASCII letters and digits, so "é" becomes '-'.
    const bool plain = (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-') ||
                       c == QLatin1Char('.');
    part += plain ? c : QLatin1Char('-');
  }
  while (part.startsWith(QLatin1Char('.'))) part.remove(0, 1);
  return part;
}

QString ReportOutput::newPdfPath(const QString& folder, const QString& name, const QString& subject) {
  // An existing folder is kept as it is.
  if (!platform::FileAccess::makeFolder(folder, platform::FileAccess::WhenThere::Keep)) failed(QStringLiteral("cannot make the folder %1").arg(folder));
  // The milliseconds in the stamp keep two runs in one second apart.
  const QString stem = jobName(name, subject) + QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
  // Taken names get -2, -3 and on; the first free one is returned.
  for (int n = 2; QFile::exists(path); ++n) path = QDir(folder).filePath(stem + QStringLiteral("-%1.pdf").arg(n));
  return path;
}

QString ReportOutput::printToFolder(const PageModel& model, const QString& folder, const QString& subject) {
  return printToFolderOf(walkOf(model), folder, subject);
}
QString ReportOutput::printToFolder(const PageSpool& spool, const QString& folder, const QString& subject) {
  return printToFolderOf(walkOf(spool), folder, subject);
}

QString ReportOutput::send(const PageModel& model, const PrintDestination& destination, const QString& subject,
                          const Beginning& beginning) {
  return sendOf(walkOf(model), destination, subject, beginning);
}
QString ReportOutput::send(const PageSpool& spool, const PrintDestination& destination, const QString& subject,
                          const Beginning& beginning) {
  return sendOf(walkOf(spool), destination, subject, beginning);
}

std::optional<bool> ReportOutput::fileDelivered(const QString& path, QString& whyUnknown) {
  QFile file(path);
  // A missing file is a plain no; an unreadable one is unknown, with the reason put in whyUnknown.
  if (!file.exists()) return false;
  if (!file.open(QIODevice::ReadOnly)) {
    whyUnknown = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  return PdfFile::isComplete(file);
}

QImage ReportOutput::renderPage(const PageModel& model, int page, double dotsPerInch) {
  const double dotsPerMm = dotsPerInch / 25.4;
  // At 96 dpi a 210 mm width gives 210 × 3.7795 + 0.5 = 794 pixels, rounded rather than cut.
  QImage image(QSize(static_cast<int>(model.setup.width * dotsPerMm + 0.5), static_cast<int>(model.setup.height * dotsPerMm + 0.5)),
               QImage::Format_RGB32);
  image.setDotsPerMeterX(static_cast<int>(dotsPerMm * 1000 + 0.5));
  image.setDotsPerMeterY(static_cast<int>(dotsPerMm * 1000 + 0.5));
  image.fill(Qt::white);
  // A page number out of range yields a blank white sheet rather than an error.
  if (page < 0 || page >= model.pageCount()) return image;
  QPainter painter(&image);
  PagePainter::paint(model.pages[static_cast<size_t>(page)], model.setup, painter, QRectF(QPointF(0, 0), image.size()));
  return image;
}

}  // namespace reporting
