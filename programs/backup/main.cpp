// The backup program. Started by a user it shows its window; `--run` makes one backup run on the
// command line, with a line for each thing it does. One copy runs at a time: a second window start
// ends silently, a second `--run` says so and ends with exit code 3.
#include "programs/backup/backupcommandline.h"
#include "programs/backup/frmbackup.h"
#include "programs/backup/readlanguage.h"

#include "database/eventlognotices.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QTextStream>

#include <unistd.h>

namespace {

QString lockPath() {
  return QDir(QDir::tempPath()).filePath(QStringLiteral("vl-backup-%1.lock").arg(::getuid()));
}

int runOnce() {
  QTextStream out(stdout);
  QLockFile lock(lockPath());
  if (!lock.tryLock(0)) {
    out << "another copy of the backup program is running: nothing done" << Qt::endl;
    return 3;
  }
  return safekeep::BackupCommandLine(out).run();
}

int showWindow(QApplication& app) {
  QLockFile lock(lockPath());
  if (!lock.tryLock(0)) return 0;
  try {
    safekeep::ReadLanguage();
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
  const QStringList arguments = [&] {
    QStringList list;
    for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
  }();
  if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
    QTextStream(stdout) << "usage: vl-backup [--run]\n"
                           "  without arguments: the backup window\n"
                           "  --run: one backup run (copies, clean-up, compaction) with progress lines;\n"
                           "         exit code 0 done, 1 failed, 3 another copy is running\n";
    return 0;
  }
  if (arguments.contains(QStringLiteral("--run"))) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vl-backup"));
    return runOnce();
  }
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vl-backup"));
  return showWindow(app);
}
