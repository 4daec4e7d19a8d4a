// vl-createdb: creates the workstation's databases at the given paths, optionally with the demo
// catalogue. It refuses to run when any of the given paths already holds a file, so it never replaces
// a laboratory's data, and in a data folder whose restore was cut short.
#include "platform/core/commandline.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/restoremarker.h"
#include "platform/core/storefolder.h"
#include "schema/databasecreator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTextStream>

namespace {

constexpr int kFailed = 1;

}  // namespace

int main(int argc, char** argv) {
  // The command line first: a wrong or repeated option, and --help, end here before the settings store
  // or any file is touched.
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Creates the VARENLUX 1000 databases. Existing files are never overwritten."));
  platform::CommandLine commandLine(parser);
  const QCommandLineOption mainOption(QStringLiteral("main"), QStringLiteral("Path of the main database."),
                                      QStringLiteral("path"));
  const QCommandLineOption errorsOption(QStringLiteral("errors"), QStringLiteral("Path of the errors database."),
                                        QStringLiteral("path"));
  const QCommandLineOption languagesOption(QStringLiteral("languages"),
                                           QStringLiteral("Path of the languages database."), QStringLiteral("path"));
  const QCommandLineOption demoOption(QStringLiteral("demo"),
                                      QStringLiteral("Fill in the demo catalogue (dated for today) and demo message texts."));
  parser.addOptions({mainOption, errorsOption, languagesOption, demoOption});
  commandLine.processBeforeApplication(argc, argv);
  const schema::DatabasePaths paths{parser.value(mainOption), parser.value(errorsOption), parser.value(languagesOption)};
  if (paths.main.isEmpty() && paths.errors.isEmpty() && paths.languages.isEmpty())
    commandLine.failWithUsage(QStringLiteral("name at least one database path"));
  {
    QStringList seen;
    for (const QString& path : {paths.main, paths.errors, paths.languages}) {
      if (path.isEmpty()) continue;
      const QString absolute = QFileInfo(path).absoluteFilePath();
      if (seen.contains(absolute))
        commandLine.failWithUsage(QStringLiteral("%1 is named for two databases; each needs a file of its own").arg(path));
      seen << absolute;
    }
  }
  // The settings store gives only the access rule here (PATHS/DATA_GROUP); one named that is not there is
  // a mistyped name, said as every program says it.
  try {
    platform::StoreFolder::requireNamedStore();
    platform::FileAccess::startProgram();
  } catch (const platform::Error& error) {
    QTextStream(stderr) << "failed: " << error.description() << Qt::endl;
    return kFailed;
  }
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);

  // A folder whose restore was cut short holds the lab's databases set aside: nothing is made beside them.
  try {
    for (const QString& path : {paths.main, paths.errors, paths.languages})
      if (!path.isEmpty()) platform::RestoreMarker::refuseIn(QFileInfo(path).absolutePath());
  } catch (const platform::Error& error) {
    err << "refused: " << error.description() << Qt::endl;
    return kFailed;
  }
  // All or nothing as far as existing files go: check every path before creating any database.
  bool clash = false;
  for (const QString& path : {paths.main, paths.errors, paths.languages}) {
    if (!path.isEmpty() && QFileInfo::exists(path)) {
      err << "refused: " << path << " already exists" << Qt::endl;
      clash = true;
    }
  }
  if (clash) return kFailed;

  schema::DatabaseCreator creator(parser.isSet(demoOption) ? schema::DatabaseCreator::Catalogue::Demo
                                                           : schema::DatabaseCreator::Catalogue::Empty);
  creator.setDemoDay(QDate::currentDate());
  try {
    for (const QString& line : creator.createMissing(paths)) out << line << Qt::endl;
  } catch (const platform::Error& error) {
    err << "failed: " << error.description() << " (" << error.source() << ")" << Qt::endl;
    return kFailed;
  }
  return 0;
}
