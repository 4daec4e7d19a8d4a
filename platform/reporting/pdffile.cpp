#include "platform/reporting/pdffile.h"

#include "platform/core/error.h"
#include "platform/core/wholefile.h"
#include "platform/reporting/kiterrors.h"

namespace reporting {

PdfFile::PdfFile(QString path) : m_path(std::move(path)) {
  m_buffer.open(QIODevice::WriteOnly);
  m_writer = std::make_unique<QPdfWriter>(&m_buffer);
}

PdfFile::~PdfFile() = default;

bool PdfFile::isComplete(const QByteArray& document) {
  if (!document.startsWith("%PDF-")) return false;
  return document.trimmed().endsWith("%%EOF");
}

namespace {
[[noreturn]] void failed(const QString& why) { throw platform::Error(KitError::OutputFailed, QStringLiteral("PdfFile"), why); }
}  // namespace

QByteArray PdfFile::finish() {
  m_writer.reset();  // the writer's engine has said all it will
  if (!isComplete(m_buffer.data())) failed(QStringLiteral("%1 was not written: the document was not finished").arg(m_path));
  return m_buffer.data();
}

void PdfFile::save() {
  const QByteArray document = finish();
  if (const auto failure = platform::WholeFile::write(m_path, document)) failed(failure->description);
}

}  // namespace reporting
