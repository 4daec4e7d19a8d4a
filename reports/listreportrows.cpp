/*
 * Copies one of the caller's records per FetchData call into the fields of one of the five list
 * layouts. serves tells whether a layout takes its rows from the caller. fetch checks the
 * collection and the 1-based index, gets the record's name and value pairs from fieldsOf, and sets
 * each pair in its own step. For the Worklist it then sets LISPending and sizes txtLIS. The
 * object's only state between calls is the layout height of txtLIS, taken the first time a row
 * hides that control.
 */
#include "reports/listreportrows.h"

#include <utility>
#include <vector>

#include "platform/core/error.h"
#include "reports/errortrail.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/reportdocument.h"
#include "reports/reportrecords.h"

namespace docuforge {

using trail::step;

namespace {

using Fields = std::vector<std::pair<QString, QVariant>>;

// Gives the row's record only when the variant holds exactly Record. Any other type, an empty
// variant included, raises NotSupported naming the expected type, so a Worklist run fed export
// records fails on its first row.
template <typename Record>
const Record& recordOf(const QVariant& row, const char* typeName) {
  if (row.metaType() != QMetaType::fromType<Record>())
    throw platform::Error(reporting::KitError::NotSupported, QStringLiteral("ListReportRows"),
                          QStringLiteral("Object doesn't support this property or method: the row is no %1")
                              .arg(QLatin1String(typeName)));
  // constData points at a stored Record because the type check above passed. The reference lives
  // only as long as the row in the caller's list.
  return *static_cast<const Record*>(row.constData());
}

// The report fields of one record, in the order they are set.
Fields fieldsOf(const QString& reportName, const QVariant& row) {
  // Each branch fixes the field names and their order for one layout, and that order is the order
  // in which fetch sets them.
  if (reportName == u"ExportReport") {
    const udtExport& r = recordOf<udtExport>(row, "udtExport");
    return {{QStringLiteral("TestCode"), r.sTestCode},   {QStringLiteral("KitLot"), r.nKitLot},
            {QStringLiteral("Date"), r.sDate},           {QStringLiteral("Time"), r.sTime},
            {QStringLiteral("CPS"), r.sCPS},             {QStringLiteral("Dilution"), r.sDilution},
            {QStringLiteral("AccessionNumber"), r.sAccessionNumber}, {QStringLiteral("SampleCup"), r.nSampleCup},
            {QStringLiteral("Unit"), r.sUnit},           {QStringLiteral("Result"), r.sResult},
            {QStringLiteral("Name"), r.sName}};
  }
  if (reportName == u"EventLog") {
    const udtEventLog& r = recordOf<udtEventLog>(row, "udtEventLog");
    return {{QStringLiteral("EventNumber"), r.lEventNumber}, {QStringLiteral("Date"), r.sDate},
            {QStringLiteral("Time"), r.sTime},               {QStringLiteral("SeverityLevel"), r.sSeverityLevel},
            {QStringLiteral("EventMessage"), r.sEventMessage}};
  }
  if (reportName == u"LIS") {
    const udtLIS& r = recordOf<udtLIS>(row, "udtLIS");
    return {{QStringLiteral("AccessionNumber"), r.sAccessionNumber}, {QStringLiteral("Dilution"), r.sDilution},
            {QStringLiteral("PatientName"), r.sPatientName},         {QStringLiteral("TestCode"), r.sTestCode},
            {QStringLiteral("Result"), r.sResult},                   {QStringLiteral("Status"), r.sStatus},
            {QStringLiteral("Flags"), r.sFlags},                     {QStringLiteral("SampleCup"), r.nSampleCup}};
  }
  if (reportName == u"Worklist") {
    // LISPending is set apart (it also sizes txtLIS).
    const udtWorklist& r = recordOf<udtWorklist>(row, "udtWorklist");
    return {{QStringLiteral("SampleType"), r.sSampleType}, {QStringLiteral("AccessionNumber"), r.sAccessionNumber},
            {QStringLiteral("PatientName"), r.sPatientName}, {QStringLiteral("TestCode"), r.sTestCode},
            {QStringLiteral("Dilution"), r.sDilution},   {QStringLiteral("SampleCup"), r.nSampleCup},
            {QStringLiteral("Status"), r.sStatus},       {QStringLiteral("KitLot"), r.nKitLot}};
  }
  // Every name not matched above reads the row as a udtAdjustmentLog, and AdjustorLog is the only
  // other name that serves accepts.
  const udtAdjustmentLog& r = recordOf<udtAdjustmentLog>(row, "udtAdjustmentLog");
  return {{QStringLiteral("TestCode"), r.sTestCode}, {QStringLiteral("KitLot"), r.nKitLot},
          {QStringLiteral("Date"), r.sDate},         {QStringLiteral("Time"), r.sTime},
          {QStringLiteral("Error"), r.sError},       {QStringLiteral("Slope"), r.sSlope},
          {QStringLiteral("Intercept"), r.sIntercept}};
}

}  // namespace

// Must agree with the branches of fieldsOf, because a name listed here but not matched there falls
// into the adjustment log branch.
bool ListReportRows::serves(const QString& reportName) {
  return reportName == u"Worklist" || reportName == u"EventLog" || reportName == u"LIS" || reportName == u"AdjustorLog" ||
         reportName == u"ExportReport";
}

void ListReportRows::fetch(reporting::ReportDocument& report, const QString& reportName, const QVariantList* rows,
                           int32_t& rowIndex, bool& eof) {
  // A missing collection raises error 91 at once, before eof or the index are touched.
  if (!rows) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("ListReportRows"));
  // The index runs from 1 to the list size, and one past the end ends the run. With 3 rows, calls
  // at 1, 2 and 3 fill fields. The call at 4 sets eof and puts the index back to 1. An empty list
  // ends at the first call.
  if (rows->size() < rowIndex) {
    eof = true;
    rowIndex = 1;
    return;
  }
  // Turns the 1-based index into the list position.
  const QVariant& row = rows->at(rowIndex - 1);
  // Each field has its own step, so a type mismatch on one field still lets the later fields be
  // set.
  for (const auto& [name, value] : fieldsOf(reportName, row)) step([&] { report.Fields().setValue(name, value); });

  const bool worklist = reportName == u"Worklist";
  if (worklist) {
    // Safe to read through value<> here because recordOf already confirmed the row is a
    // udtWorklist.
    const QString pending = row.value<udtWorklist>().sPendingLIS;
    report.Fields().setValue(QStringLiteral("LISPending"), pending);
    // A row without a pending text takes no room; a later row with one shows it at the layout's height.
    if (pending.isEmpty()) {
      reporting::ReportControl lis = report.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("txtLIS"));
      // Records the height only on the first hide; a later hide would otherwise store the 0 it set
      // itself.
      if (m_lisHeight < 0) m_lisHeight = lis.Height();
      lis.setHeight(0);
    } else if (m_lisHeight >= 0) {
      // Restores the height only when one was recorded; before any row was hidden, the layout
      // height is still in place.
      report.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("txtLIS")).setHeight(m_lisHeight);
    }
  }
  // eof and the index change only after every step above returned, so a raise leaves the index on
  // the failing row.
  eof = false;
  ++rowIndex;
  // Every Worklist row makes txtLIS visible, including a row whose height was just set to 0.
  if (worklist) report.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("txtLIS")).setVisible(true);
}

}  // namespace docuforge
