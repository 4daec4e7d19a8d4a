#include "diagnostics/diagnosticsprinter.h"

#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/reporting/pdffile.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/reportoutput.h"

#include <QDateTime>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace rawprobe {

namespace {
constexpr int32_t kDeviceUnavailable = 482;  // printer error of the runtime

reporting::PrintDestination destination() {
  const std::optional<reporting::PrintDestination> chosen = reporting::PrinterChoice::current();
  if (!chosen) throw platform::Error(kDeviceUnavailable, QString(), QStringLiteral("no printer can take the pages"));
  return *chosen;
}

void paintImage(QPagedPaintDevice& device, const QImage& image) {
  QPainter painter;
  if (!painter.begin(&device)) throw platform::Error(kDeviceUnavailable, QString(), QStringLiteral("cannot start the print job"));
  const QRect page(0, 0, device.width(), device.height());
  const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(page.topLeft(), fitted), image);
  if (!painter.end()) throw platform::Error(kDeviceUnavailable, QString(), QStringLiteral("cannot finish the print job"));
}
}  // namespace

QString DiagnosticsPrinter::printListing(const reporting::PageModel& model) {
  const reporting::PrintDestination target = destination();
  if (target.kind == reporting::PrintDestination::Kind::Queue) {
    reporting::ReportOutput::print(model, target.name);
    return reporting::PrinterChoice::describe(target);
  }
  return reporting::ReportOutput::printToFolder(model, target.name);
}

QString DiagnosticsPrinter::printImage(const QImage& image, const QString& title) {
  const reporting::PrintDestination target = destination();
  const QPageLayout landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10));
  if (target.kind == reporting::PrintDestination::Kind::Queue) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(target.name);
    printer.setDocName(title);
    printer.setPageLayout(landscape);
    paintImage(printer, image);
    return reporting::PrinterChoice::describe(target);
  }
  if (!platform::FileAccess::makeFolder(target.name)) throw platform::Error(kDeviceUnavailable, QString(), QStringLiteral("cannot make %1").arg(target.name));
  const QString path = QDir(target.name).filePath(
      title + QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".pdf"));
  reporting::PdfFile file(path);
  file.writer().setTitle(title);
  file.writer().setPageLayout(landscape);
  paintImage(file.writer(), image);
  try {
    file.save();
  } catch (const platform::Error& error) {
    throw platform::Error(kDeviceUnavailable, QString(), error.description());
  }
  return path;
}

}  // namespace rawprobe
