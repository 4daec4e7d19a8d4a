#pragma once
// What demonstration runs that ended before every sample was finished (Ctrl-C, a killed job, the
// analyser's run cut short by a switch-off) left unfinished in the main database: their samples in
// process (which would keep every later host in recovery mode), their results never measured and their
// samples never loaded. A demonstration closes them before its
// own run, as the database's clean-up of results in progress and pending samples does: results never
// measured are removed, samples with a finished result are marked complete, samples without any result
// are removed; finished results stay as they are. Only when every unfinished sample
// and result of the folder is a demonstration's: a lab's own unfinished work is never touched.
#include <QString>
#include <QStringList>

namespace host {

class DemoLeftovers {
 public:
  // Closes what earlier demonstration runs left in the main database at this path (the settings store
  // names the same database); answers the lines that say what was done, none when nothing was left.
  static QStringList close(const QString& mainDatabasePath);
  // Whether the accession number is one the demonstration runs give their samples.
  static bool isDemoAccession(const QString& accession);
};

}  // namespace host
