// The backup program. Started by a user it shows its window (without a backup folder set it opens all
// the same and says which key a run needs); `--run` makes one backup run on the command line, with a
// line for each thing it does (with `--purge-held` its purge also takes what the clock's story held back),
// and without the backup folder set ends with exit code 4; `--server`
// serves Backup to other programs on the D-Bus session bus (the bus starts it so from its service file)
// and ends when its clients have left; the two together, or --purge-held without --run, are wrong use
// (usage, exit code 2). One copy
// runs at a time: a second start says so (in a window for the window) and ends with exit code 3.
#include "platform/db/unfinishedfile.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "programs/backup/backupcommandline.h"
#include "programs/backup/backupserver.h"
#include "programs/backup/frmbackup.h"
#include "programs/common/programstart.h"

#include <QApplication>
#include <QMessageBox>
#include <QCommandLineParser>
#include <QTextStream>

namespace {

int serve(common::ProgramStart& start) {
  using common::ProgramStart;
  using platform::dbusclass::DBusClassServer;
  int code = ProgramStart::kDone;
  {
    safekeep::BackupServer server;
    DBusClassServer registration(QDBusConnection::sessionBus(), safekeep::BackupServer::kService, safekeep::BackupServer::kPath);
    QString why;
    if (!registration.Register(&server, &why)) {
      ProgramStart::say(QStringLiteral("Backup cannot be served: ") + why);
      return ProgramStart::kFailed;
    }
    QObject::connect(&server, &safekeep::BackupServer::CalledBy, &registration, &DBusClassServer::FollowCaller);
    QObject::connect(&registration, &DBusClassServer::CallerGone, &server, &safekeep::BackupServer::Release);
    QObject::connect(&registration, &DBusClassServer::Ended, &server, [](const QString& ended) {
      ProgramStart::say(ended + QStringLiteral(": ending"));
      QCoreApplication::quit();
    });
    ProgramStart::say(QStringLiteral("serving Backup as %1 %2").arg(safekeep::BackupServer::kService, safekeep::BackupServer::kPath));
    code = start.exec();
    // The server's end stops the run and waits for it; its caller is answered that it stopped.
    if (server.running())
      ProgramStart::say(QStringLiteral("asked to end during a backup run: it stops at its next step (a copy, a deletion, a database to compact)"));
  }
  // Said once the run has stopped and the server is gone: the process ends now.
  ProgramStart::say(QStringLiteral("ended"));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  common::ProgramStart start({QStringLiteral("vl-backup"), QStringLiteral("Backup"),
                              QStringLiteral("The backup program: without arguments the backup window; --run makes one "
                                             "backup run (copies, clean-up, compaction) with progress lines; --server "
                                             "serves Backup on the D-Bus session bus (the bus starts it so from its "
                                             "service file).")});
  const QCommandLineOption runOption(QStringLiteral("run"), QStringLiteral("One backup run on the command line."));
  start.parser().addOption(runOption);
  const QCommandLineOption serverOption(QStringLiteral("server"),
                                        QStringLiteral("Serve Backup on the D-Bus session bus for other programs."));
  start.parser().addOption(serverOption);
  const QCommandLineOption purgeHeldOption(
      QStringLiteral("purge-held"),
      QStringLiteral("With --run: the purge also takes the rows stamped older than the retention that it holds back "
                     "while the clock's story is in doubt (the clock stepped far ahead or back between backup runs). "
                     "Give it only after checking that the clock is right."));
  start.parser().addOption(purgeHeldOption);
  start.readCommandLine(argc, argv);
  if (start.parser().isSet(runOption) && start.parser().isSet(serverOption))
    start.commandLine().failWithUsage(
        QStringLiteral("--run makes one backup run here and --server serves Backup to other programs: give one of them"));
  if (start.parser().isSet(purgeHeldOption) && !start.parser().isSet(runOption))
    start.commandLine().failWithUsage(QStringLiteral("--purge-held lets the purge of a backup run go on: give it with --run"));
  common::ProgramStart::Needs needs;
  needs.settings = safekeep::frmBackup::neededSettings();
  needs.readLanguage = false;
  if (start.parser().isSet(runOption)) {
    QCoreApplication app(argc, argv);
    needs.face = common::ProgramStart::Face::Terminal;
    needs.settings = safekeep::frmBackup::runSettings();
    // A run is one piece of work without an event loop: SIGTERM, SIGINT and SIGHUP keep their default
    // end, after removing a compaction's unfinished image; during the purge they stop it before its next
    // batch and the run ends as a finished one (BackupCommandLine, PurgeEndSignals).
    needs.endOnSignal = false;
    platform::db::UnfinishedFile::removeOnSignal();
    if (const int code = start.start(app, needs)) return code;
    QTextStream out(stdout);
    return safekeep::BackupCommandLine(out).run(start.parser().isSet(purgeHeldOption));
  }
  if (start.parser().isSet(serverOption)) {
    QCoreApplication app(argc, argv);
    needs.face = common::ProgramStart::Face::Terminal;
    if (const int code = start.start(app, needs)) return code;
    return serve(start);
  }
  if (const int code = start.needWindowPlatform()) return code;
  QApplication app(argc, argv);
  needs.readLanguage = true;
  if (const int code = start.start(app, needs)) return code;
  safekeep::frmBackup window;
  QObject::connect(&window, &safekeep::frmBackup::messageRequested, &window, [&window](const QString& message) {
    QMessageBox::information(&window, window.windowTitle(), message, QMessageBox::Ok);
  });
  window.Load();
  window.show();
  return start.exec();
}
