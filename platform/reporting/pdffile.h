#pragma once
// A PDF written whole or not at all. QPainter::end() on a QPdfWriter answers true even when the disk
// filled on the way, and leaves a cut file. So the pages are painted into memory; once the painter
// has ended, the document must end as a PDF ends ("%%EOF", trailing white space allowed), and it is
// then put in place through WholeFile (side name, every write and the sync checked, renamed over the
// target). On a failure no file, not even a partial one, is left under the name.
#include <QBuffer>
#include <QByteArray>
#include <QPdfWriter>
#include <QString>

#include <memory>

namespace reporting {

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
  // The finished document, for pages that go elsewhere than to the file (a printer queue); raises
  // KitError::OutputFailed naming the path when it is not complete.
  QByteArray finish();

  // Whether `document` ends as a complete PDF does.
  static bool isComplete(const QByteArray& document);

 private:
  QString m_path;
  QBuffer m_buffer;
  std::unique_ptr<QPdfWriter> m_writer;
};

}  // namespace reporting
