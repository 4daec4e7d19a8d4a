// The batch print program: prints the reports of the finished samples (or accepted adjustments) of one
// kind in a date and time range, one after another. One copy runs at a time (a second start ends with
// exit code 3); it takes no options.
#include "programs/common/frmmessage.h"
#include "programs/common/programstart.h"
#include "programs/reportbatch/frmbulkpress.h"

#include <QApplication>
#include <QTextStream>

namespace {
const char kUsage[] = "usage: vl-batchprint\n  the batch print window; it takes no options\n";
}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (arguments == QStringList{QStringLiteral("--help")} || arguments == QStringList{QStringLiteral("-h")}) {
    QTextStream(stdout) << kUsage;
    return 0;
  }
  if (!arguments.isEmpty()) {
    QTextStream(stderr) << common::timeStamp() << "  unknown option: " << arguments.join(QLatin1Char(' ')) << "\n" << kUsage;
    return 2;
  }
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
