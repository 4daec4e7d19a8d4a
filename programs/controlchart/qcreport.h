#pragma once
// The QC data print-out: the report layout QCReport.rpx of the reports folder (Paths/PATH_TO_REPORTS),
// the grid's rows as its data and its fourteen parameters, printed without a dialog where the kit's
// printer choice says. Every print-out uses a new report object.
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

namespace reporting {
struct PrintDestination;
class DataTable;
class ReportDocument;
}  // namespace reporting

namespace trendscope {

class QCReport {
 public:
  // Parameter name -> value: "Top Title", "Bottom Title", "Serial Number", "Lab Name", the nine column
  // headings ("Included" ... "Comment") and "QCReport".
  using Parameters = std::map<QString, QString>;

  // The names of the fourteen parameters.
  static const QStringList& parameterNames();

  // Sets the current value of each parameter field the report declares whose name matches one of the
  // fourteen exactly; other fields are left alone.
  static void LoadParameters(reporting::ReportDocument& report, const Parameters& values);

  // Prints the rows (columns Included to Comment) under the parameters; answers where the pages went
  // (a queue or a PDF file). No printer, a layout that cannot be loaded or pages that cannot be written
  // raise 0x80040265 with what failed.
  static QString Print(const reporting::DataTable& rows, const Parameters& values);
  // The same where `destination` says, the job or file named after `subject` (what the chart is of).
  static QString Print(const reporting::DataTable& rows, const Parameters& values, const reporting::PrintDestination& destination,
                       const QString& subject);
};

}  // namespace trendscope
