// The batch print program: prints the reports of the finished samples (or accepted adjustments) of one
// kind in a date and time range, one after another. One copy runs at a time (a second start ends with
// exit code 3): two copies printing the same batch would print it twice. It takes no options.
#include "programs/common/fatalmessage.h"
#include "programs/common/firstwindowprobe.h"
#include "programs/common/frmmessage.h"
#include "programs/common/programstart.h"
#include "programs/reportbatch/frmbulkpress.h"

#include <QApplication>

int main(int argc, char** argv) {
  common::ProgramStart start({QStringLiteral("vl-batchprint"), QStringLiteral("Batch Print"),
                              QStringLiteral("The batch print window; it takes no options.")});
  start.readCommandLine(argc, argv);
  if (const int code = start.needWindowPlatform()) return code;
  QApplication app(argc, argv);
  common::frmMessage::setProgramOffersLiteralOk(true);
  common::ProgramStart::Needs needs;
  // The report layouts are asked for when printing, where a missing folder is said with the report.
  needs.settings = {QStringLiteral("PATH_TO_MAINDB")};
  if (const int code = start.start(app, needs)) return code;
  bulkpress::frmBulkpress window;
  QObject::connect(&window, &bulkpress::frmBulkpress::fatalError, &window, &common::ReportError);
  window.Load();
  common::FirstWindowProbe::watch(window);
  window.showMaximized();
  return start.exec();
}
