#pragma once
// The printed export: the records go to the report writer's export report without a dialog, with the
// selected range (both ends 0 for all dates). The report writer's errors come back with
// "|frmExport::ExportToPrinter" appended.
#include "reports/reportrecords.h"

#include <QList>

namespace outfeed {

void ExportToPrinter(const QList<docuforge::udtExport>& records, double dtStartDate, double dtEndDate);

}  // namespace outfeed
