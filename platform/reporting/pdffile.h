#pragma once
// A PDF written whole or not at all. QPainter::end() on a QPdfWriter answers true even when the disk
// filled on the way, and leaves a cut file. So the pages are painted into memory, and past
// kMemoryBytes into an unnamed temporary file (a long printout does not fit in memory: SpillingBuffer);
// once the painter has ended, every write must have gone through and the document must end as a PDF
// ends ("%%EOF", trailing white space allowed), and it is then put in place through WholeFile (side
// name, every write and the sync checked, renamed over the target). On a failure no file, not even a
// partial one, is left under the name.
#include <QByteArray>
#include <QPdfWriter>
#include <QString>

#include <memory>

class QIODevice;

namespace reporting {

class SpillingBuffer;

class PdfFile {
 public:
  // `path` is the file save() writes, and names the document in failures.
  explicit PdfFile(QString path);
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  const QString& path() const { return m_path; }
  // The device to paint on; the painter must have ended before save().
  QPdfWriter& writer() { return *m_writer; }
  // Writes the finished document to the file; raises KitError::OutputFailed naming the file and the
  // reason when the document is not complete or the file cannot be written whole.
  void save();
  // The finished document, read from its start, for pages that go elsewhere than to the file (a
  // printer queue); raises KitError::OutputFailed naming the path when it is not complete.
  QIODevice& finish();

  // Raises KitError::OutputFailed naming the temporary folder and the reason when a write of the
  // document into it failed (a painter that could not go on says no more than that).
  void checkWritten();

  // The bytes of a document kept in memory before it moves to a temporary file (1 MB); tests make it
  // small to draw short documents there. Files made afterwards take the new limit.
  static constexpr qint64 kMemoryBytes = 1 << 20;
  static void setMemoryLimit(qint64 bytes);

  // Whether `document` ends as a complete PDF does.
  static bool isComplete(const QByteArray& document);
  // The same for a document in a file or buffer: its head and its tail are read.
  static bool isComplete(QIODevice& document);

 private:
  [[noreturn]] void tempFolderFailed() const;

  QString m_path;
  std::unique_ptr<SpillingBuffer> m_document;
  std::unique_ptr<QPdfWriter> m_writer;
};

}  // namespace reporting
