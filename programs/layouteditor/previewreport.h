#pragma once
// The layout editor's preview run: the handlers of the report object's events while the edited layout
// runs unbound with the first patient sample of the main database.
//
// ReportStart opens the report rows (the report writer's long patient rows of record 0, the lowest
// patient sample id) and the configuration row, stamps the page header's lblDate with its caption, "-",
// the date and the time in the configured formats, and writes the laboratory name into lblLabName1 and
// lblLabName2 (a Null name leaves them as the layout has them). DataInitialize declares the report's
// eighteen fields; FetchData fills them row by row through the report writer's own long patient row
// step (PatientLongRows, units from the row's unit columns), so the preview shows what print shows.
//
// Nothing that fails is passed over: every error of a run (a step of the start, a row, the kit's Error
// event) is kept, in order, for the editor to show and log; a Null column shows empty,
// never the previous row's value; and a row that fails, or that does not move the rows on, ends the
// data, so a failing move can never fetch the same row for ever.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/reporting/reportevents.h"

namespace reporting {
class DataTable;
class ReportDocument;
}  // namespace reporting

namespace typesetter {
class ResultFormatWrapper;
}

namespace docuforge {
class ReportManager;
}

namespace layoutsmith {

class PreviewReport : public reporting::IReportEvents {
 public:
  // Where a run's data come from: the report writer's GetRecordset(PatientLong, 0, 0, 0) and
  // GetStatusData, and its result formatter, reached through the owner's report writer each time (a
  // report writer that is gone raises 91).
  struct Source {
    std::function<std::shared_ptr<reporting::DataTable>()> reportRows;
    std::function<std::shared_ptr<reporting::DataTable>()> statusRow;
    std::function<typesetter::ResultFormatWrapper*()> results;
  };
  static Source fromManager(const std::shared_ptr<docuforge::ReportManager>& manager);

  struct RunError {
    int32_t number = 0;
    QString source;
    QString description;
  };

  PreviewReport(reporting::ReportDocument& report, Source source) : m_report(report), m_source(std::move(source)) {}

  // The errors of the last run, in the order they came.
  const std::vector<RunError>& errors() const { return m_errors; }
  // The rows and the configuration row the last run opened (nullptr when it could not).
  const std::shared_ptr<reporting::DataTable>& reportData() const { return m_rsReportData; }
  const std::shared_ptr<reporting::DataTable>& statusData() const { return m_rsStatusData; }
  // Lets the rows and the configuration row go.
  void release();

  void ReportStart() override;
  void DataInitialize() override;
  void FetchData(bool& eof) override;
  void Error(int32_t number, const QString& description, int32_t scode, const QString& source, const QString& helpFile,
             int32_t helpContext, bool& cancelDisplay) override;

 private:
  template <typename Body>
  void attempt(const char* step, Body&& body);
  QVariant status(const QString& column) const;

  reporting::ReportDocument& m_report;
  Source m_source;
  std::shared_ptr<reporting::DataTable> m_rsReportData;
  std::shared_ptr<reporting::DataTable> m_rsStatusData;
  std::vector<RunError> m_errors;
};

}  // namespace layoutsmith
