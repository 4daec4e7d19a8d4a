// The QC graph program: Levey-Jennings charts of the control results of one test, control, lot and
// level over a date range. The host starts it with one argument: FALSE (in any case) hides the Done
// button, so that only the host ends it; anything else, or nothing, shows it. The program ends when
// the host that started it ends, and cleanly on SIGTERM.
#include "programs/common/programstart.h"
#include "programs/common/quitonterminate.h"
#include "programs/controlchart/frmljgraph.h"
#include "programs/controlchart/parentwatch.h"

#include "platform/core/commandline.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  // Before anything else: the host this program follows.
  const pid_t host = ::getppid();
  ::umask(077);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The QC graph: Levey-Jennings charts of control results. The argument FALSE hides the Done button (the host "
      "ends the program); without it, or with any other word, Done is shown. The program ends with the process that "
      "started it."));
  parser.addPositionalArgument(QStringLiteral("done"), QStringLiteral("FALSE to hide the Done button."), QStringLiteral("[FALSE]"));
  platform::CommandLine commandLine(parser, 0, 1);
  if (commandLine.check(arguments) || parser.isSet(QStringLiteral("help"))) {
    QCoreApplication app(argc, argv);
    commandLine.processOrExit(arguments);
  }
  const QStringList positional = parser.positionalArguments();
  const bool showDone = positional.isEmpty() || positional.first().toUpper() != QStringLiteral("FALSE");

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vl-qcgraph"));
  common::quitOnTerminate();
  trendscope::ParentWatch watch(host);
  QTextStream(stderr) << common::timeStamp() << "  QC graph started" << (showDone ? "" : " (Done hidden)") << Qt::endl;

  trendscope::frmLJGraph::Options options;
  options.showDone = showDone;
  trendscope::frmLJGraph window(options);
  window.show();
  const int code = app.exec();
  QTextStream(stderr) << common::timeStamp() << "  QC graph ended" << Qt::endl;
  return code;
}
