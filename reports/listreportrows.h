#pragma once
// The rows of the five list reports (AdjustorLog, EventLog, ExportReport, LIS, Worklist): each
// FetchData copies the next of the caller's records into the report fields that the layout declares.
// The row index is 1-based and 32-bit, so a long export list prints whole; after the last row it is
// back at 1, so a second run over the same rows starts at the first.
#include <QString>
#include <QVariantList>
#include <cstdint>

namespace reporting {
class ReportDocument;
}

namespace docuforge {

class ListReportRows {
 public:
  // True for the layout base names whose rows come from the caller.
  static bool serves(const QString& reportName);

  // One FetchData call. `rows` is nullptr when the caller passed no collection (Object variable not
  // set, 91). A record of another type than the report's, or a field the layout does not declare, is
  // raised as it comes; a type mismatch (13) in one step is passed over and the next step runs.
  void fetch(reporting::ReportDocument& report, const QString& reportName, const QVariantList* rows, int32_t& rowIndex,
             bool& eof);

 private:
  double m_lisHeight = -1;  // the layout height of txtLIS, taken before a row sets it to 0
};

}  // namespace docuforge
