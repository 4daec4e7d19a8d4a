#include "platform/reporting/pdffile.h"

#include <QDir>
#include <QTemporaryFile>

#include "platform/core/error.h"
#include "platform/core/wholefile.h"
#include "platform/reporting/kiterrors.h"

namespace reporting {

namespace {
// The end of a PDF is looked for in its last bytes; a writer may add some white space after "%%EOF".
constexpr qint64 kTailBytes = 1024;

[[noreturn]] void failed(const QString& why) { throw platform::Error(KitError::OutputFailed, QStringLiteral("PdfFile"), why); }
}  // namespace

PdfFile::PdfFile(QString path) : m_path(std::move(path)), m_file(std::make_unique<QTemporaryFile>()) {
  if (!m_file->open()) tempFolderFailed();
  m_writer = std::make_unique<QPdfWriter>(m_file.get());
}

void PdfFile::tempFolderFailed() const {
  failed(QStringLiteral("%1 was not written: the temporary folder %2 cannot take it: %3").arg(m_path, QDir::tempPath(), m_file->errorString()));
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
  if (!m_file->flush() || m_file->error() != QFileDevice::NoError) tempFolderFailed();
}

QIODevice& PdfFile::finish() {
  m_writer.reset();  // the writer's engine has said all it will
  // The document is drawn in the temporary folder first: one that cannot take it is named with the reason.
  checkWritten();
  if (!isComplete(*m_file)) failed(QStringLiteral("%1 was not written: the document was not finished").arg(m_path));
  m_file->seek(0);
  return *m_file;
}

void PdfFile::save() {
  QIODevice& document = finish();
  platform::WholeFile file(m_path);
  if (auto failure = file.prepare(document)) failed(failure->description);
  if (auto failure = file.putInPlace()) failed(failure->description);
}

}  // namespace reporting
