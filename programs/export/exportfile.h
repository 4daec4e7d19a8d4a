#pragma once
// The export records read back from the sorted export list, the lines of the export text file, and
// the writing of that file.
//
// A line holds 13 fields joined by the delimiter (Tab or ","), no header, CR LF after every line. A
// field that holds the delimiter, a double quote, CR or LF is quoted as RFC 4180 says (so a name with
// a comma, or a decimal comma with the comma delimiter, keeps the fields in place); every other field
// is written as it stands.
//
// The file is written beside the target and renamed over it only when complete: a failed write leaves
// an existing file as it was. The text is encoded in the system's code page (UTF-8 on a current
// system) unless the setting Outfeed/EXPORT_CODEPAGE names another one; a character that code page
// cannot hold stops the export with the row that holds it instead of being replaced.
#include "globals/varenluxglobals.h"
#include "programs/export/exportrow.h"
#include "reports/reportrecords.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace outfeed {

// The records of the list in its order: for the file (bPrinter False) or the printed export.
QList<docuforge::udtExport> PopulateCollection(const ExportList& list, bool bPrinter,
                                               globals::enumDecimalFormat enNumberFormat);
QVariantList AsReportRows(const QList<docuforge::udtExport>& records);

// One line of the file, without its CR LF.
QString ExportLine(const docuforge::udtExport& record, const QString& sDelimiter);
// A field as the file holds it: quoted only where it must be.
QString QuotedField(const QString& sField, const QString& sDelimiter);

struct ExportFileOutcome {
  enum Kind {
    Written,         // the file holds the lines
    EmptyName,       // no file name: text 1174
    ReplaceAsked,    // the file exists and the user has not said Yes yet: text 231
    BadName,         // the name does not name a file that can be made (no such folder, a folder): text 1174
    DiskFull,        // text 217
    Unencodable,     // a character the code page cannot hold; nRow is the 1-based row
    UnknownCodepage, // the setting names a code page this system does not know
  };
  Kind kind = Written;
  int nRow = 0;
};

class ExportFileWriter {
 public:
  // The code page of the setting, or empty for the system's.
  static QString ConfiguredCodepage();

  // Writes the records to sFileName (blanks trimmed) unless it exists and bOverwriteConfirmed is
  // False. A read-only file of the user's own is made writable for the replace (and left as it was
  // when the write fails); a file of another owner is never changed in its attributes. Other write
  // failures raise Path/File access error (75) naming the file, with "|frmExport::ExportToFile".
  static ExportFileOutcome Write(const QString& sFileName, const QList<docuforge::udtExport>& records,
                                 const QString& sDelimiter, bool bOverwriteConfirmed);
};

}  // namespace outfeed
