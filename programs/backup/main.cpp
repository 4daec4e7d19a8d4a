// The backup program. Started by a user it shows its window; `--run` makes one backup run on the
// command line, with a line for each thing it does. One copy runs at a time: a second window start
// ends silently, a second `--run` says so and ends with exit code 3.
#include "programs/backup/backupcommandline.h"
#include "programs/backup/frmbackup.h"
#include "programs/common/readlanguage.h"
#include "programs/common/singleinstance.h"

#include "database/eventlognotices.h"
#include "platform/core/commandline.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTextStream>

namespace {

int runOnce() {
  QTextStream out(stdout);
  common::SingleInstance guard(QStringLiteral("vl-backup"));
  if (!guard.acquire()) {
    out << "another copy of the backup program is running: nothing done" << Qt::endl;
    return 3;
  }
  return safekeep::BackupCommandLine(out).run();
}

int showWindow(QApplication& app) {
  common::SingleInstance guard(QStringLiteral("vl-backup"));
  if (!guard.acquire()) return 0;
  // A first start without settings says what to set up; without a main database nothing more can be done.
  const QString advice = safekeep::frmBackup::setupAdvice();
  if (!advice.isEmpty()) QMessageBox::information(nullptr, QStringLiteral("VARENLUX 1000"), advice);
  if (platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB")).value_or(QString()).trimmed().isEmpty())
    return 1;
  try {
    common::ReadLanguage();
  } catch (const platform::Error& error) {
    QMessageBox::information(nullptr, QStringLiteral("VARENLUX 1000"), safekeep::frmBackup::messageText(error));
    return 1;
  }
  safekeep::frmBackup window;
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  platform::FileAccess::startProgram();
  strongbox::EventLogNotices::install();
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The backup program: without arguments the backup window; --run makes one backup run (copies, clean-up, "
      "compaction) with progress lines; exit code 0 done, 1 failed, 3 another copy is running."));
  platform::CommandLine commandLine(parser);
  const QCommandLineOption runOption(QStringLiteral("run"), QStringLiteral("One backup run on the command line."));
  parser.addOption(runOption);
  commandLine.processBeforeApplication(argc, argv);
  if (parser.isSet(runOption)) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vl-backup"));
    return runOnce();
  }
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vl-backup"));
  return showWindow(app);
}
