// The event log viewer. Started without arguments it shows its selection window; one copy runs at a
// time (a second start beeps and ends). `--set-password` reads a new password for the detailed view
// from standard input and stores its hash in the administrator's settings file.
#include "programs/common/programstart.h"
#include "programs/logviewer/detailpassword.h"
#include "programs/logviewer/frmlogscope.h"

#include "platform/core/commandline.h"
#include "platform/core/error.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

QString readLineQuietly() {
  termios old {};
  const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (terminal) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  QTextStream in(stdin);
  const QString line = in.readLine();
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fputc('\n', stderr);
  }
  return line;
}

int setPassword() {
  QTextStream out(stdout);
  QTextStream err(stderr);
  const QString path = logscope::DetailPassword::filePath();
  err << "new password for the detailed event view: " << Qt::flush;
  const QString password = readLineQuietly();
  try {
    logscope::DetailPassword::set(path, password);
  } catch (const platform::Error& error) {
    err << common::timeStamp() << "  the password was not set: " << error.description() << Qt::endl;
    return 1;
  }
  out << common::timeStamp() << "  the detailed view's password hash is kept in " << path << Qt::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The event log viewer. Without options its window; --set-password reads the detailed view's new password from "
      "standard input and keeps its hash in the administrator's settings file (%1).")
                                       .arg(logscope::DetailPassword::filePath()));
  platform::CommandLine commandLine(parser);
  const QCommandLineOption setOption(QStringLiteral("set-password"), QStringLiteral("Set the detailed view's password."));
  parser.addOption(setOption);
  commandLine.processBeforeApplication(argc, argv);
  if (parser.isSet(setOption)) {
    QCoreApplication app(argc, argv);
    return setPassword();
  }
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vl-logview"));
  int exitCode = 0;
  const auto guard = common::startWindowProgram(QStringLiteral("vl-logview"), QStringLiteral("event log viewer"), &exitCode);
  if (!guard) {
    if (exitCode == 3) QApplication::beep();
    return exitCode;
  }
  logscope::frmLogscope window;
  window.showMaximized();
  return app.exec();
}
