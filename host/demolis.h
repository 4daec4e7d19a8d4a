#pragma once
// The LIS of a demonstration run: its line (the LIS simulator's pseudo-terminal) is handed to the LIS
// manager for the run alone, never written to the settings; a folder that never had a LIS configured
// (no LIS on, and no choice of a lab on the record of LIS choices) gets the demonstration's: the LIS on
// and active, every sample type sent automatically, the LIS log kept. A lab's own LIS configuration,
// on or off, stays as it is.
#include <QString>
#include <QStringList>

namespace host {

class DemoLis {
 public:
  // Answers the lines that say what was done.
  static QStringList configure(const QString& mainDatabasePath);
  // Where the LIS manager writes its log (the settings value PATH_TO_LISLOG); empty when unset.
  static QString logPath();
};

}  // namespace host
