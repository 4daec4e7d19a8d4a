#include "platform/reporting/reportoutput.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/pagepainter.h"
#include "platform/reporting/pdffile.h"
#include "platform/reporting/printqueue.h"

namespace reporting {

namespace {

[[noreturn]] void failed(const QString& what) {
  throw platform::Error(KitError::OutputFailed, QStringLiteral("ReportOutput"), what);
}

QPageLayout sheetOf(const PageModel& model) {
  const QPageSize size(QSizeF(model.setup.width, model.setup.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The one loop of every paged output.
void paintPages(const PageModel& model, QPagedPaintDevice& device, const QString& what) {
  QPainter painter;
  if (!painter.begin(&device)) failed(QStringLiteral("cannot start %1").arg(what));
  for (int i = 0; i < model.pageCount(); ++i) {
    if (i > 0 && !device.newPage()) failed(QStringLiteral("cannot start page %1 of %2").arg(i + 1).arg(what));
    const QRectF sheet(0, 0, device.width(), device.height());
    PagePainter::paint(model.pages[static_cast<size_t>(i)], model.setup, painter, sheet);
  }
  if (!painter.end()) failed(QStringLiteral("cannot finish %1").arg(what));
}

// The pages into an in-memory PDF of `file`, at the report's sheet size.
void paintPdf(const PageModel& model, PdfFile& file) {
  QPdfWriter& writer = file.writer();
  writer.setResolution(1200);
  writer.setTitle(model.title);
  writer.setCreator(QStringLiteral("VARENLUX 1000"));
  writer.setPageLayout(sheetOf(model));
  paintPages(model, writer, file.path());
}

}  // namespace

void ReportOutput::writePdf(const PageModel& model, const QString& path) {
  PdfFile file(path);
  paintPdf(model, file);
  file.save();
}

void ReportOutput::print(const PageModel& model, const QString& queue, const QString& subject) {
  const QString job = jobName(model.title, subject);
  PdfFile file(PrintQueue::describeJob(queue, job));
  paintPdf(model, file);
  PrintQueue::submit(queue, job, file.finish());
}

QString ReportOutput::jobName(const QString& name, const QString& subject) {
  QString stem = fileNamePart(name);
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
    const bool plain = (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-') ||
                       c == QLatin1Char('.');
    part += plain ? c : QLatin1Char('-');
  }
  while (part.startsWith(QLatin1Char('.'))) part.remove(0, 1);
  return part;
}

QString ReportOutput::newPdfPath(const QString& folder, const QString& name, const QString& subject) {
  if (!platform::FileAccess::makeFolder(folder, platform::FileAccess::WhenThere::Keep)) failed(QStringLiteral("cannot make the folder %1").arg(folder));
  const QString stem = jobName(name, subject) + QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
  for (int n = 2; QFile::exists(path); ++n) path = QDir(folder).filePath(stem + QStringLiteral("-%1.pdf").arg(n));
  return path;
}

QString ReportOutput::printToFolder(const PageModel& model, const QString& folder, const QString& subject) {
  const QString path = newPdfPath(folder, model.title, subject);
  writePdf(model, path);
  return path;
}

QString ReportOutput::send(const PageModel& model, const PrintDestination& destination, const QString& subject) {
  if (destination.kind == PrintDestination::Kind::Queue) {
    print(model, destination.name, subject);
    return destination.name;
  }
  return printToFolder(model, destination.name, subject);
}

QImage ReportOutput::renderPage(const PageModel& model, int page, double dotsPerInch) {
  const double dotsPerMm = dotsPerInch / 25.4;
  QImage image(QSize(static_cast<int>(model.setup.width * dotsPerMm + 0.5), static_cast<int>(model.setup.height * dotsPerMm + 0.5)),
               QImage::Format_RGB32);
  image.setDotsPerMeterX(static_cast<int>(dotsPerMm * 1000 + 0.5));
  image.setDotsPerMeterY(static_cast<int>(dotsPerMm * 1000 + 0.5));
  image.fill(Qt::white);
  if (page < 0 || page >= model.pageCount()) return image;
  QPainter painter(&image);
  PagePainter::paint(model.pages[static_cast<size_t>(page)], model.setup, painter, QRectF(QPointF(0, 0), image.size()));
  return image;
}

}  // namespace reporting
