// The QC graph program: Levey-Jennings charts of the control results of one test, control, lot and
// level over a date range. The host starts it with one argument: FALSE (in any case) hides the Done
// button, so that only the host ends it; anything else, or nothing, shows it. The program ends when
// the host that started it ends, and cleanly on SIGTERM. No single-copy rule. A graph whose data cannot be
// loaded (a database that does not open, a full disk) says why in its message box and ends with exit code 1.
#include "programs/common/fatalmessage.h"
#include "programs/common/firstwindowprobe.h"
#include "programs/common/programstart.h"
#include "programs/controlchart/frmljgraph.h"
#include "programs/controlchart/parentwatch.h"

#include <QApplication>
#include <QCommandLineParser>

#include <unistd.h>

int main(int argc, char** argv) {
  // Before anything else: the host this program follows.
  const pid_t host = ::getppid();
  common::ProgramStart start(
      {QStringLiteral("vl-qcgraph"), QStringLiteral("QC Graph"),
       QStringLiteral("The QC graph: Levey-Jennings charts of control results. The argument FALSE hides the Done button "
                      "(the host ends the program); without it, or with any other word, Done is shown. The program ends "
                      "with the process that started it.")},
      0, 1);
  start.parser().addPositionalArgument(QStringLiteral("done"), QStringLiteral("FALSE to hide the Done button."),
                                       QStringLiteral("[FALSE]"));
  start.readCommandLine(argc, argv);
  const QStringList positional = start.parser().positionalArguments();
  const bool showDone = positional.isEmpty() || positional.first().toUpper() != QStringLiteral("FALSE");

  if (const int code = start.needWindowPlatform()) return code;
  QApplication app(argc, argv);
  common::ProgramStart::Needs needs;
  needs.settings = {QStringLiteral("PATH_TO_MAINDB")};
  needs.oneCopy = false;
  needs.readLanguage = false;  // the window reads it with the graph data
  if (const int code = start.start(app, needs)) return code;
  trendscope::ParentWatch watch(host);
  common::ProgramStart::say(QStringLiteral("QC graph started") + (showDone ? QString() : QStringLiteral(" (Done hidden)")));

  trendscope::frmLJGraph::Options options;
  options.showDone = showDone;
  trendscope::frmLJGraph window(options);
  if (!window.loadFailure().isEmpty()) {
    // Without its data the window can only end (and without Done, only the host could end it): the
    // person reads why, and the program ends with the failure's code.
    common::ProgramStart::say(window.loadFailure());
    common::FatalMessage(window.loadFailure());
    common::ProgramStart::say(QStringLiteral("QC graph ended: its data could not be loaded"));
    return common::ProgramStart::kFailed;
  }
  common::FirstWindowProbe::watch(window);
  window.show();
  const int code = start.exec();
  common::ProgramStart::say(QStringLiteral("QC graph ended"));
  return code;
}
