// vl-backupruns: the backup runs of a backup folder as the backup program sees them, for the restore
// script, which so takes the runs a backup run's rotation counts as the data folder's, in the same order.
// Given the backup folder, the data folder and the main database's base name (VARENLUX1000), standard
// output holds INSIDE=yes when the backup folder lies inside the data folder (links followed:
// safekeep::BackupFolderPlace), else INSIDE=no; FOLDER_PROBLEM=<reason> when the data folder's id file
// cannot be used (damaged, unreadable: platform::DataFolderIdentity); HOST=<this host name> and
// MACHINE=<this machine id>, as run records name the machine a run was made on; then one line
// RUN=<moment> <whose> <placed|unplaced> for each copy of the main database, in the order the runs were
// made, oldest first (safekeep::BackupRunRecords: by the number each run recorded, never by the clock's
// text in the names; runs of earlier builds first, by name), <whose> the run's owner as
// safekeep::FolderRuns tells it (own, earlier, carried, elsewhere, former, namesake or other), unplaced for a run of the folder whose
// place among its numbered runs cannot be told; last LAST=<moment>, the folder's run made last, or, when
// that cannot be told, LAST_UNKNOWN=<the moments it may be, space-separated> (neither when the folder has
// no run there).
// Exit codes: 0 done, 1 a run's record cannot be read (the record and the reason on standard error),
// 2 a command line it cannot use (also a folder it names that is not there).
#include "programs/backup/backupcopies.h"
#include "programs/backup/backuprunrecords.h"
#include "programs/backup/folderruns.h"

#include "platform/core/commandline.h"
#include "platform/core/datafolderidentity.h"
#include "platform/core/error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Prints INSIDE=yes or INSIDE=no (whether BACKUPS lies inside DATA, links followed), FOLDER_PROBLEM=<reason> when "
      "the id file of DATA cannot be used, HOST=<host name> and MACHINE=<machine id> of this machine, then "
      "RUN=<moment> <own|earlier|carried|elsewhere|former|namesake|other> <placed|unplaced> for each copy "
      "of the main database NAME in BACKUPS, in the order the backup runs were made, oldest first, and LAST=<moment> "
      "(the run of DATA made last) or LAST_UNKNOWN=<moments> (when that cannot be told). Exit codes: 0 done, 1 a run's "
      "record cannot be read, 2 a command line it cannot use."));
  parser.addPositionalArgument(QStringLiteral("BACKUPS"), QStringLiteral("The backup folder."));
  parser.addPositionalArgument(QStringLiteral("DATA"), QStringLiteral("The data folder (the main database's folder)."));
  parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The main database's base name (VARENLUX1000)."));
  platform::CommandLine commandLine(parser, 3, 3);
  commandLine.processOrExit(app.arguments());
  const QStringList arguments = parser.positionalArguments();
  const QString& backups = arguments.at(0);
  const QString& data = arguments.at(1);
  const QString& name = arguments.at(2);
  // A folder that is not there holds no runs and lies nowhere: said, never answered as an empty folder.
  for (const QString& folder : {backups, data}) {
    if (!QFileInfo(folder).isDir()) {
      QTextStream(stderr) << "vl-backupruns: the folder " << folder << " is not there (or is not a folder)" << Qt::endl;
      return 2;
    }
  }
  const QString problem = platform::DataFolderIdentity::problemOf(data);
  const safekeep::BackupRunRecords records(backups, name);
  const safekeep::FolderRuns folderRuns(records, backups, data, platform::DataFolderIdentity::of(data));
  QStringList lines;
  try {
    const QStringList moments = safekeep::BackupCopies(backups).momentsOf(name);
    const safekeep::BackupRunRecords::Order own = records.inRunOrder(folderRuns.ownOf(moments, false));
    for (const QString& moment : records.inRunOrder(moments).oldestFirst)
      lines << QStringLiteral("RUN=%1 %2 %3")
                   .arg(moment, QLatin1String(safekeep::FolderRuns::word(folderRuns.ownerOf(moment))),
                        own.unplaced.contains(moment) ? QStringLiteral("unplaced") : QStringLiteral("placed"));
    if (own.unplaced.isEmpty() && !own.oldestFirst.isEmpty()) {
      lines << QStringLiteral("LAST=") + own.oldestFirst.back();
    } else if (!own.unplaced.isEmpty()) {
      QStringList candidates = own.unplaced;
      if (!candidates.contains(own.oldestFirst.back())) candidates << own.oldestFirst.back();
      lines << QStringLiteral("LAST_UNKNOWN=") + candidates.join(QLatin1Char(' '));
    }
  } catch (const platform::Error& error) {
    QTextStream(stderr) << "vl-backupruns: " << error.description() << Qt::endl;
    return 1;
  }
  QTextStream out(stdout);
  out << "INSIDE=" << (folderRuns.inside() ? "yes" : "no") << '\n';
  if (!problem.isEmpty()) out << "FOLDER_PROBLEM=" << QString(problem).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
  // This machine, as the runs' records name the machine each was made on.
  out << "HOST=" << platform::DataFolderIdentity::hostName() << '\n';
  out << "MACHINE=" << platform::DataFolderIdentity::machineId() << '\n';
  for (const QString& line : lines) out << line << '\n';
  out.flush();
  return out.status() == QTextStream::Ok ? 0 : 1;
}
