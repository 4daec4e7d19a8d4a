/*
 * Prints the export records through a report manager made for this call. A failure's error is
 * rebuilt with the writer's own account added to its description, keeping the error's number and
 * source.
 */
#include "programs/export/exportprinter.h"

#include "platform/core/errortrail.h"
#include "programs/export/exportfile.h"
#include "reports/reportmanagerfactory.h"

namespace outfeed {

std::optional<reporting::PrintDestination> ExportToPrinter(const QList<docuforge::udtExport>& records, double dtStartDate,
                                                           double dtEndDate) {
  return platform::ErrorTrail(QStringLiteral("frmExport")).plain("ExportToPrinter", [&] {
    const QVariantList rows = AsReportRows(records);
    const std::shared_ptr<docuforge::IReportManager> writer = docuforge::ReportManagerFactory::CreateReportManager();
    try {
      writer->PrintReport(globals::ExportReport, 0, &rows, dtStartDate, dtEndDate);
    } catch (const platform::Error& error) {
      throw platform::Error(error.number(), error.source(),
                            docuforge::IReportManager::describeFailure(error.description(), writer->LastFailure()));
    }
    // Reached only when PrintReport returns without throwing; the destination is whatever the
    // writer reports for this print.
    return writer->LastDestination();
  });
}

}  // namespace outfeed
