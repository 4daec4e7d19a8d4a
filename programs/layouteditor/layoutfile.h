#pragma once
// The long patient layout on disk: the very file the report writer loads for report PatientLong (the
// reports folder, then the layout's base name and ".rpx", found without regard to case as the report
// writer finds it), so that a saved design is the one that prints next.
//
// Saving replaces the file whole or not at all: the design is written to text and read back, and must
// read back equal to the design and still hold every control the report writer fills in; the file as
// it was is kept beside it as "<file>.bak"; the new text replaces the file through WholeFile (written
// beside it and synced first, renamed over it only once the backup copy is whole too); last the file is
// read back from disk and compared again, and the backup copy is put back should it differ. A refusal
// names the file and the reason; the layout and its backup copy are then as they were.
#include <QString>

#include "platform/reporting/layout.h"

namespace layoutsmith {

class LayoutFile {
 public:
  // `folder`: the settings value PATH_TO_REPORTS, which ends with the folder separator.
  explicit LayoutFile(QString folder) : m_folder(std::move(folder)) {}

  // "PatientLong.rpx", the name the report writer asks for.
  static QString fileName();
  // The file the report writer would load now.
  QString path() const;
  QString backupPath() const { return path() + QStringLiteral(".bak"); }

  // Raises 0x80047A50 with the loader's "file:line:column: message" in the description when the file
  // cannot be read or is not a layout.
  reporting::ReportLayout load() const;
  // Raises 0x80047A50 with the file and the reason when the design is refused or cannot be written; the
  // file is then as it was.
  void save(const reporting::ReportLayout& design) const;
  // A digest of the file's bytes as they are now (empty when there is no file or it cannot be read):
  // taken at load and compared before a save, so that a file changed since is never overwritten unseen.
  QByteArray fingerprint() const;

 private:
  QString m_folder;
};

}  // namespace layoutsmith
