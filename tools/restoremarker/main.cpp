// vl-restoremarker: the marker a cut restore left in a data folder, as every start reads it
// (platform::RestoreMarker::read), for the restore script's --finish and --undo, which so use exactly the
// markers the starts advise them for. Given the data folder (the main database's folder), standard output
// holds aside=, run=, backups=, settings= and absent= lines (a reader splits each at its first '='), or,
// for a marker that cannot be used, the reason as one line.
// Exit codes: 0 the marker can be used, 1 it cannot (the reason on standard output), 2 a command line it
// cannot use (also a folder that is not there, or one without a marker).
#include "platform/core/commandline.h"
#include "platform/core/restoremarker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Reads the marker restore-under-way a cut restore left in DATA and prints aside=, run=, backups=, settings= and "
      "absent= lines when the restore's --finish and --undo can use it, else the reason it cannot be used. Exit codes: "
      "0 it can be used, 1 it cannot, 2 a command line it cannot use (or no marker in DATA)."));
  parser.addPositionalArgument(QStringLiteral("DATA"), QStringLiteral("The data folder (the main database's folder)."));
  platform::CommandLine commandLine(parser, 1, 1);
  commandLine.processOrExit(app.arguments());
  const QString folder = parser.positionalArguments().at(0);
  const QFileInfo marker(QDir(folder).filePath(QString::fromLatin1(platform::RestoreMarker::kFileName)));
  if (!QFileInfo(folder).isDir() || (!marker.exists() && !marker.isSymLink())) {
    QTextStream(stderr) << "vl-restoremarker: there is no marker " << marker.filePath() << Qt::endl;
    return 2;
  }
  const platform::RestoreMarker::Contents read = platform::RestoreMarker::read(folder);
  QTextStream out(stdout);
  if (!read.problem.isEmpty()) {
    out << read.problem << '\n';
    out.flush();
    return 1;
  }
  out << "aside=" << read.aside << "\nrun=" << read.run << "\nbackups=" << read.backups << "\nsettings=" << read.settings
      << "\nabsent=" << read.absent.join(QLatin1Char(' ')) << '\n';
  out.flush();
  return out.status() == QTextStream::Ok ? 0 : 1;
}
