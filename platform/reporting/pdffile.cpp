#include "platform/reporting/pdffile.h"

#include <QDir>
#include <atomic>

#include "platform/core/error.h"
#include "platform/core/wholefile.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/spillingbuffer.h"

namespace reporting {

namespace {
// The end of a PDF is looked for in its last bytes; a writer may add some white space after "%%EOF".
constexpr qint64 kTailBytes = 1024;

[[noreturn]] void failed(const QString& why) { throw platform::Error(KitError::OutputFailed, QStringLiteral("PdfFile"), why); }

std::atomic<qint64>& memoryLimit() {
  static std::atomic<qint64> limit{PdfFile::kMemoryBytes};
  return limit;
}
}  // namespace

void PdfFile::setMemoryLimit(qint64 bytes) { memoryLimit() = bytes; }

PdfFile::PdfFile(QString path)
    : m_path(std::move(path)), m_document(std::make_unique<SpillingBuffer>(memoryLimit())),
      m_writer(std::make_unique<QPdfWriter>(m_document.get())) {}

void PdfFile::tempFolderFailed() const {
  failed(QStringLiteral("%1 was not written: the temporary folder %2 cannot take it: %3").arg(m_path, QDir::tempPath(), m_document->failure()));
}

PdfFile::~PdfFile() = default;

bool PdfFile::isComplete(const QByteArray& document) {
  if (!document.startsWith("%PDF-")) return false;
  return document.trimmed().endsWith("%%EOF");
}

bool PdfFile::isComplete(QIODevice& document) {
  if (!document.seek(0) || document.read(5) != "%PDF-") return false;
  const qint64 size = document.size();
  if (!document.seek(std::max<qint64>(0, size - kTailBytes))) return false;
  return document.read(kTailBytes).trimmed().endsWith("%%EOF");
}

void PdfFile::checkWritten() {
  if (!m_document->flush()) tempFolderFailed();
}

QIODevice& PdfFile::finish() {
  m_writer.reset();  // the writer's engine has said all it will
  // A long document is drawn in the temporary folder first: one that cannot take it is named with the reason.
  checkWritten();
  if (!isComplete(*m_document)) failed(QStringLiteral("%1 was not written: the document was not finished").arg(m_path));
  m_document->seek(0);
  return *m_document;
}

void PdfFile::save() {
  QIODevice& document = finish();
  platform::WholeFile file(m_path);
  if (auto failure = file.prepare(document)) failed(failure->description);
  if (auto failure = file.putInPlace()) failed(failure->description);
}

}  // namespace reporting
