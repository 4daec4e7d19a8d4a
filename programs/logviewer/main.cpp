// The event log viewer. Started without arguments it shows its selection window (or, when its event log
// cannot be read, says why with the file named and ends with exit code 1); one copy runs at a
// time (a second start beeps, says why and ends with exit code 3). `--set-password` reads a new password for the detailed view
// from standard input and stores its hash in the administrator's settings file.
#include "programs/common/errortext.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/firstwindowprobe.h"
#include "programs/common/programstart.h"
#include "programs/logviewer/detailpassword.h"
#include "programs/logviewer/frmlogscope.h"
#include "programs/logviewer/viewermessages.h"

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
    common::ProgramStart::say(QStringLiteral("the password was not set: ") + common::ErrorText::forPerson(error));
    return common::ProgramStart::kFailed;
  }
  out << common::timeStamp() << "  the detailed view's password hash is kept in " << path << Qt::endl;
  return common::ProgramStart::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  common::ProgramStart start(
      {QStringLiteral("vl-logview"), QStringLiteral("Event Log Viewer"),
       QStringLiteral("The event log viewer. Without options its window; --set-password reads the detailed view's new "
                      "password from standard input and keeps its hash in the administrator's settings file (%1).")
           .arg(logscope::DetailPassword::filePath())});
  const QCommandLineOption setOption(QStringLiteral("set-password"), QStringLiteral("Set the detailed view's password."));
  start.parser().addOption(setOption);
  start.readCommandLine(argc, argv);
  if (start.parser().isSet(setOption)) {
    // The administrator's file alone: no settings store, no event log, no guard; the default end on SIGTERM.
    QCoreApplication app(argc, argv);
    return setPassword();
  }
  if (const int code = start.needWindowPlatform()) return code;
  QApplication app(argc, argv);
  common::ProgramStart::Needs needs;
  needs.settings = {QStringLiteral("PATH_TO_MAINDB"), QStringLiteral("PATH_TO_ERRORSDB"), QStringLiteral("PATH_TO_LANGDB")};
  if (const int code = start.start(app, needs)) {
    if (code == common::ProgramStart::kAnotherCopy) QApplication::beep();
    return code;
  }
  logscope::frmLogscope window;
  logscope::ConnectMessages(window);
  window.Load();
  if (!window.loadFailure().isEmpty()) {
    // Without its event log the window can only end: the person reads why, with the file named, and
    // the program ends at once with the failure's code.
    common::ProgramStart::say(window.loadFailure());
    common::FatalMessage(window.loadFailure());
    common::ProgramStart::say(QStringLiteral("Event log viewer ended: its event log could not be read"));
    return common::ProgramStart::kFailed;
  }
  common::FirstWindowProbe::watch(window);
  window.showMaximized();
  return start.exec();
}
