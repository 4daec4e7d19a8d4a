#pragma once
// The printed export: the records go to the report writer's export report without a dialog, with the
// selected range (both ends 0 for all dates). The writer asks which printer itself (the print service
// may take its whole wait to answer): call it off the window's thread. The report writer's errors come
// back with what it knows more (the file it could not write and why) and with
// "|frmExport::ExportToPrinter" appended.
#include "platform/reporting/printerchoice.h"
#include "reports/reportrecords.h"

#include <QList>
#include <optional>

namespace outfeed {

// Where the pages went (a queue, or a folder and why no queue took them); nothing when the writer does
// not say.
std::optional<reporting::PrintDestination> ExportToPrinter(const QList<docuforge::udtExport>& records, double dtStartDate,
                                                           double dtEndDate);

}  // namespace outfeed
