#pragma once
// The rows of the long patient report (layout "PatientLong"), an unbound report: the run declares its
// eighteen fields, then each FetchData fills them from the next row of the report's rows (result rows,
// and the separator "***" and ratio "$$$" rows of the ratio step). Result texts, units and flags come
// from the report writer's result formatter; dates, times and counts in the configured formats.
//
// A result row sets or clears every one of its fields, so a Null column never prints what the row
// before it left (the kit keeps a field's value until it is set again). Separator and ratio rows set
// only the result columns and keep the sample's patient fields.
#include <QStringList>
#include <cstdint>

namespace reporting {
class DataTable;
class ReportDocument;
}  // namespace reporting

namespace typesetter {
class ResultFormatWrapper;
}

namespace docuforge {

class PatientLongRows {
 public:
  struct Settings {
    int32_t dateFormat = 0;    // IC_DateFormat
    int32_t timeFormat = 0;    // IC_TimeFormat
    bool printQualOnly = false;  // IC_PrintQualOnly
    int16_t decimalFormat = 0;   // IC_DecimalFormat as read at construction
    // The unit from the row's own columns (Tests_AltUnits when Tests_RptUnits is 1, else
    // Tests_DefUnits), on every result row, instead of the result formatter's unit of an answered
    // result. The layout editor's preview shows units so.
    bool unitsFromColumns = false;
  };

  // The fields of the report, in the order they are declared.
  static const QStringList& fieldNames();
  static void declareFields(reporting::ReportDocument& report);

  // One FetchData call: fills the fields from the current row and moves on; at the end of the rows it
  // leaves `eof` as the kit preset it. A type mismatch (13) in one step is passed over; any other error
  // is raised with the rows still on the failing row.
  static void fetch(reporting::ReportDocument& report, reporting::DataTable& rows, typesetter::ResultFormatWrapper& results,
                    const Settings& settings, bool& eof);
};

}  // namespace docuforge
