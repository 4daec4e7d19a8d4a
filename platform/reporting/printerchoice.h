#pragma once
// Which printer a report goes to. The settings value PRINT_TO_FOLDER (section Paths) names a folder:
// then every report becomes a PDF file there. Without it, reports go to the system's default CUPS
// queue; with no default queue either (no CUPS scheduler running, or none chosen), to PDF files in the
// folder "printouts" beside the settings file, so that a workstation without a printer still keeps its
// printouts, and the choice says why. Where the calling thread's waits on the printer service are cut
// short (PrintServiceCut), before the question of the default queue or while the service holds it, there
// is no fallback: none, with the cut's reason, so that the report stays owed; the reason names the default
// queue the program last found ("printer queue VLPDF: not printed: ..."), as a job the cut ends does.
#include <QString>
#include <optional>

namespace reporting {

struct PrintDestination {
  enum class Kind { Queue, Folder } kind = Kind::Folder;
  QString name;  // queue name or folder path
  QString why;   // for the fallback folder, why no queue takes the pages
};

class PrinterChoice {
 public:
  static constexpr const char* kFolderKey = "PRINT_TO_FOLDER";
  // The destination now; nothing when it cannot take pages (a named queue that is gone, a folder
  // that cannot be made or written).
  static std::optional<PrintDestination> current();
  // The same; when there is none, `whyNone` says why in words (the folder and the reason).
  static std::optional<PrintDestination> current(QString& whyNone);
  // What the choice says in words of the text catalogue in the process language, for logs and
  // messages ("printer queue VLPDF", "PDF files in /x", "PDF files in /x/printouts (no printer queue: ...)").
  static QString describe(const PrintDestination& destination);
  // Why the fallback folder was used, in the same words (" (no printer queue: ...)"); empty for any
  // other choice.
  static QString reason(const PrintDestination& destination);
};

}  // namespace reporting
