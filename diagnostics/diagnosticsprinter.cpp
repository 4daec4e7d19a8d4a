/*
 * Sends the diagnostics print-outs, with no dialog, to whatever destination PrinterChoice reports.
 * destination() raises error 482 when there is none. printListing hands a page model to
 * ReportOutput, which either prints it on a queue or writes it into a folder. printImage scales
 * the window's picture onto one landscape A4 PDF page, then saves that file in the folder or
 * submits it to the queue. Both answer in words where the pages went. addHeadings and labName
 * supply the line at the top of every listing page.
 */
#include "diagnostics/diagnosticsprinter.h"

#include "database/maindatabase.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/core/fileaccess.h"
#include "platform/reporting/pdffile.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/reportoutput.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace rawprobe {

namespace {
constexpr int32_t kDeviceUnavailable = 482;  // printer error of the runtime

reporting::PrintDestination destination() {
  QString whyNone;
  // whyNone receives the reason when no destination exists, and that reason ends up in the error's
  // text.
  const std::optional<reporting::PrintDestination> chosen = reporting::PrinterChoice::current(whyNone);
  if (!chosen) throw platform::Error(kDeviceUnavailable, QString(), QStringLiteral("no printer can take the pages: %1").arg(whyNone));
  return *chosen;
}

void paintImage(QPagedPaintDevice& device, const QImage& image) {
  QPainter painter;
  if (!painter.begin(&device)) throw platform::Error(kDeviceUnavailable, QString(), QStringLiteral("cannot start the print job"));
  const QRect page(0, 0, device.width(), device.height());
  // KeepAspectRatio fits the image within the page without stretching it: a 2000×1000 image on a
  // 1000×700 page is drawn 1000×500 at the top left.
  const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(page.topLeft(), fitted), image);
  // A job that cannot be finished is reported with the same printer error number as one that
  // cannot start.
  if (!painter.end()) throw platform::Error(kDeviceUnavailable, QString(), QStringLiteral("cannot finish the print job"));
}
}  // namespace

void DiagnosticsPrinter::addHeadings(reporting::PageModel& model, const QString& lab, const QString& serial) {
  // Taken once, so every page shows the same printed time.
  const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  // This count is the n of "Page i of n", so headings must be added only after every page exists.
  const auto pages = static_cast<int>(model.pages.size());
  reporting::FontSpec font;
  font.size = 8;
  const QRectF line(model.setup.left, model.setup.top / 2 - 2, model.setup.bodyWidth(), 4);
  for (int i = 0; i < pages; ++i) {
    reporting::PageItem left;
    left.rect = line;
    left.font = font;
    left.text = QStringLiteral("Lab: %1   Analyser serial number: %2").arg(lab.trimmed(), serial.trimmed());
    reporting::PageItem right = left;
    right.align = reporting::TextAlign::Right;
    right.text = QStringLiteral("%1   printed %2   Page %3 of %4").arg(model.title, printed).arg(i + 1).arg(pages);
    auto& items = model.pages[static_cast<size_t>(i)].items;
    // Inserted at the front, so the headings come before the page's body items.
    items.insert(items.begin(), {left, right});
  }
}

QString DiagnosticsPrinter::labName() {
  try {
    // Reads the first configuration row by rowid; any database error gives an empty lab name, so
    // the headings still print.
    return strongbox::MainDatabase::connect()
        ->scalar(QStringLiteral("SELECT IC_CompName FROM VarenluxConfiguration ORDER BY rowid LIMIT 1"))
        .toString();
  } catch (const platform::Error&) {
    return {};
  }
}

QString DiagnosticsPrinter::printListing(const reporting::PageModel& model) {
  const reporting::PrintDestination target = destination();
  // A queue prints and is described; otherwise the listing becomes a file in the folder, and the
  // answer is its path plus the reason the folder was chosen.
  if (target.kind == reporting::PrintDestination::Kind::Queue) {
    reporting::ReportOutput::print(model, target.name);
    return reporting::PrinterChoice::describe(target);
  }
  return reporting::ReportOutput::printToFolder(model, target.name) + reporting::PrinterChoice::reason(target);
}

QString DiagnosticsPrinter::printImage(const QImage& image, const QString& title) {
  const reporting::PrintDestination target = destination();
  const QPageLayout landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10));
  // Drawn into a PDF whole either way: a file named as every printed file is (no spaces, never over an
  // earlier one) and written whole or not at all, or one job the queue must take.
  const bool queue = target.kind == reporting::PrintDestination::Kind::Queue;
  const QString job = reporting::ReportOutput::jobName(title);
  try {
    // For a queue the PDF's path comes from PrintQueue::describeJob; for a folder,
    // ReportOutput::newPdfPath names a new file.
    const QString path = queue ? reporting::PrintQueue::describeJob(target.name, job) : reporting::ReportOutput::newPdfPath(target.name, title);
    reporting::PdfFile file(path);
    file.writer().setTitle(title);
    file.writer().setPageLayout(landscape);
    paintImage(file.writer(), image);
    if (!queue) {
      file.save();
      return path + reporting::PrinterChoice::reason(target);
    }
    // finish() gives the completed PDF to the queue as one job.
    reporting::PrintQueue::submit(target.name, job, file.finish());
  } catch (const platform::Error& error) {
    // Every failure leaves as error 482 with the original description, so callers meet one printer
    // error number.
    throw platform::Error(kDeviceUnavailable, QString(), error.description());
  }
  return reporting::PrinterChoice::describe(target);
}

}  // namespace rawprobe
