// The batch print program: prints the reports of the finished samples (or accepted adjustments) of one
// kind in a date and time range, one after another. One copy runs at a time (a second start ends with
// exit code 3); it takes no options.
#include "programs/common/frmmessage.h"
#include "programs/common/programstart.h"
#include "programs/reportbatch/frmbulkpress.h"

#include "platform/core/commandline.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The batch print window; it takes no options."));
  platform::CommandLine commandLine(parser);
  commandLine.processBeforeApplication(argc, argv);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vl-batchprint"));
  common::frmMessage::setProgramOffersLiteralOk(true);
  // One copy: two copies printing the same batch would print it twice.
  int exitCode = 0;
  const auto guard = common::startWindowProgram(QStringLiteral("vl-batchprint"), QStringLiteral("batch print program"), &exitCode);
  if (!guard) return exitCode;
  bulkpress::frmBulkpress window;
  window.showMaximized();
  return app.exec();
}
