// vl-backupruns: the backup runs of a backup folder as the backup program sees them, for the restore
// script, which so takes the same newest run that a backup run's rotation keeps. Given the backup
// folder, the data folder and the main database's base name (VARENLUX1000), standard output holds
// INSIDE=yes when the backup folder lies inside the data folder (links followed:
// safekeep::BackupFolderPlace), else INSIDE=no, then one line RUN=<moment> for each copy of the main
// database, in the order the runs were made, oldest first (safekeep::BackupRunRecords: by the number
// each run recorded, never by the clock's text in the names; runs of earlier builds first, by name).
// Exit codes: 0 done, 1 a run's record cannot be read (the record and the reason on standard error),
// 2 a command line it cannot use (also a folder it names that is not there).
#include "programs/backup/backupcopies.h"
#include "programs/backup/backupfolderplace.h"
#include "programs/backup/backuprunrecords.h"

#include "platform/core/commandline.h"
#include "platform/core/error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Prints INSIDE=yes or INSIDE=no (whether BACKUPS lies inside DATA, links followed), then RUN=<moment> for each "
      "copy of the main database NAME in BACKUPS, in the order the backup runs were made, oldest first. Exit codes: "
      "0 done, 1 a run's record cannot be read, 2 a command line it cannot use."));
  parser.addPositionalArgument(QStringLiteral("BACKUPS"), QStringLiteral("The backup folder."));
  parser.addPositionalArgument(QStringLiteral("DATA"), QStringLiteral("The data folder (the main database's folder)."));
  parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The main database's base name (VARENLUX1000)."));
  platform::CommandLine commandLine(parser, 3, 3);
  commandLine.processOrExit(app.arguments());
  const QStringList arguments = parser.positionalArguments();
  const QString& backups = arguments.at(0);
  const QString& name = arguments.at(2);
  // A folder that is not there holds no runs and lies nowhere: said, never answered as an empty folder.
  for (const QString& folder : {backups, arguments.at(1)}) {
    if (!QFileInfo(folder).isDir()) {
      QTextStream(stderr) << "vl-backupruns: the folder " << folder << " is not there (or is not a folder)" << Qt::endl;
      return 2;
    }
  }
  QStringList order;
  try {
    order = safekeep::BackupRunRecords(backups, name).inRunOrder(safekeep::BackupCopies(backups).momentsOf(name));
  } catch (const platform::Error& error) {
    QTextStream(stderr) << "vl-backupruns: " << error.description() << Qt::endl;
    return 1;
  }
  QTextStream out(stdout);
  out << "INSIDE=" << (safekeep::BackupFolderPlace::liesInside(backups, arguments.at(1)) ? "yes" : "no") << '\n';
  for (const QString& moment : order) out << "RUN=" << moment << '\n';
  out.flush();
  return out.status() == QTextStream::Ok ? 0 : 1;
}
