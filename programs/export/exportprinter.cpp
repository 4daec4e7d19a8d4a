#include "programs/export/exportprinter.h"

#include "platform/core/errortrail.h"
#include "programs/export/exportfile.h"
#include "reports/reportmanagerfactory.h"

namespace outfeed {

void ExportToPrinter(const QList<docuforge::udtExport>& records, double dtStartDate, double dtEndDate) {
  platform::ErrorTrail(QStringLiteral("frmExport")).plain("ExportToPrinter", [&] {
    const QVariantList rows = AsReportRows(records);
    docuforge::ReportManagerFactory::CreateReportManager()->PrintReport(globals::ExportReport, 0, &rows, dtStartDate,
                                                                        dtEndDate);
  });
}

}  // namespace outfeed
