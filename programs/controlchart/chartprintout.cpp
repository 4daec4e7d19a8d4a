/*
 * Prints the chart model by painting it with paintChart onto a landscape A4 PDF. The PDF either
 * becomes a new file in a folder or is submitted to a print queue. Print without a destination
 * uses the current printer choice, and both paths refuse to run without a GUI application. Every
 * failure, including those from the reporting helpers, comes out as a PrintFailed error with a
 * description.
 */
#include "programs/controlchart/chartprintout.h"

#include "programs/controlchart/chartpainter.h"
#include "programs/controlchart/trendscopeerrors.h"

#include "platform/reporting/pdffile.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/reportoutput.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace trendscope {

namespace {

const QString kClass = QStringLiteral("ChartPrintout");

[[noreturn]] void printFailed(const QString& what) {
  throw platform::Error(TrendscopeError::PrintFailed, kClass + platform::trailEntry(kClass, QStringLiteral("Print")), what);
}

// The margins are 12 mm on each side; paintPage reads its printable area from this same layout, so
// the chart stays within it.
const QPageLayout kSheet(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);

void paintPage(QPagedPaintDevice& device, const ChartModel& model, const QString& where) {
  QPainter painter;
  if (!painter.begin(&device)) printFailed(QStringLiteral("cannot start %1").arg(where));
  // The page's printable area, in device pixels.
  const QRect area = kSheet.paintRectPixels(device.logicalDpiX());
  // The font family is fixed here, since paintChart takes its family from the painter's font and
  // the page should not depend on a window's font.
  painter.setFont(QFont(QStringLiteral("DejaVu Sans")));
  // The window's proportions (twice as wide as high), at the top of the page's full width.
  const double height = std::min<double>(area.height(), area.width() / 2.0);
  paintChart(painter, QRectF(0, 0, area.width(), height), model);
  if (!painter.end()) printFailed(QStringLiteral("cannot finish %1").arg(where));
}

// The page into the in-memory PDF of `file`.
void paintPdf(reporting::PdfFile& file, const ChartModel& model, const QString& title) {
  QPdfWriter& writer = file.writer();
  writer.setResolution(300);
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("VARENLUX 1000"));
  writer.setPageLayout(kSheet);
  paintPage(writer, model, file.path());
}

QString toFolder(const ChartModel& model, const QString& folder, const QString& title) {
  try {
    reporting::PdfFile file(reporting::ReportOutput::newPdfPath(folder, QStringLiteral("QCChart"), title));
    paintPdf(file, model, title);
    file.save();
    return file.path();
  } catch (const platform::Error& error) {
    // A PrintFailed error passes through unchanged; any other error is raised again as PrintFailed
    // with its description, so callers see one error number.
    if (error.number() == TrendscopeError::PrintFailed) throw;
    printFailed(error.description());
  }
}

// Drawn into a PDF whole, as for a folder, and handed to the queue: done once the queue took the job.
QString toQueue(const ChartModel& model, const QString& queue, const QString& title) {
  try {
    const QString job = reporting::ReportOutput::jobName(QStringLiteral("QCChart"), title);
    reporting::PdfFile file(reporting::PrintQueue::describeJob(queue, job));
    paintPdf(file, model, title);
    reporting::PrintQueue::submit(queue, job, file.finish());
    return queue;
  } catch (const platform::Error& error) {
    if (error.number() == TrendscopeError::PrintFailed) throw;
    printFailed(error.description());
  }
}

}  // namespace

QString ChartPrintout::Print(const ChartModel& model, const QString& title) {
  QString whyNone;
  const std::optional<reporting::PrintDestination> destination = reporting::PrinterChoice::current(whyNone);
  // whyNone, filled in by the printer choice, says why no destination is set.
  if (!destination) printFailed(QStringLiteral("no printer: %1").arg(whyNone));
  return Print(model, title, *destination);
}

QString ChartPrintout::Print(const ChartModel& model, const QString& title, const reporting::PrintDestination& destination) {
  // This is checked before any painting, because painting text onto the PDF needs a GUI
  // application rather than a bare core one.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) printFailed(QStringLiteral("printing needs the program's window system"));
  // Any kind other than Queue is treated as a folder.
  return destination.kind == reporting::PrintDestination::Kind::Queue ? toQueue(model, destination.name, title)
                                                                      : toFolder(model, destination.name, title);
}

}  // namespace trendscope
