#pragma once
// The events of a report object, raised synchronously inside ReportDocument::Run in this order:
// ReportStart, DataInitialize, FetchData once per row of an unbound report, ReportEnd; Error whenever
// the kit meets a fault (a missing field or function, a failing function, an event handler that
// raised). A handler that raises platform::Error is reported through Error and the run goes on.
#include <QString>
#include <cstdint>

namespace reporting {

class IReportEvents {
 public:
  virtual ~IReportEvents() = default;
  virtual void ReportStart() {}
  virtual void DataInitialize() {}
  // `eof` comes in True; the handler sets it to False when it produced a row. A handler that leaves
  // it alone ends the data.
  virtual void FetchData(bool& eof) { (void)eof; }
  virtual void ReportEnd() {}
  // The kit shows the error (a warning on the log) unless the handler sets `cancelDisplay`.
  virtual void Error(int32_t number, const QString& description, int32_t scode, const QString& source,
                     const QString& helpFile, int32_t helpContext, bool& cancelDisplay) {
    (void)number, (void)description, (void)scode, (void)source, (void)helpFile, (void)helpContext, (void)cancelDisplay;
  }
};

}  // namespace reporting
