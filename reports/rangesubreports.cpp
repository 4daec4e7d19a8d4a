/*
 * Reads the tests of one sample with their reference range rows and puts up to five range
 * subreports into the GroupFooter1 section of a host report. TestRanges must run first: it fills
 * the test id list and one row table per test, and until it has run GetSubreport raises. During
 * the report's start step, place puts the subreport of each position into its SubRanges control
 * and hands each of the first tests its rows. At the end step, release empties those controls. The
 * test list and row tables stay on the object from one print to the next.
 */
#include "reports/rangesubreports.h"

#include <algorithm>

#include "platform/core/error.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/reportdocument.h"
#include "reports/errortrail.h"
#include "reports/reportquery.h"

namespace docuforge {

using platform::VariantConvert;
using trail::procedure;
using trail::Raise;

void RangeSubreports::TestRanges(const std::shared_ptr<platform::db::Connection>& connection, int32_t lResultID) {
  // A sample id of 0 stands for the lowest patient sample id. If that query has no row, or its
  // value is Null, the call returns at once and leaves the earlier list and rows unchanged.
  procedure("Test Ranges", Raise::InnerNumberPrintingError, [&] {
    QVariant sampleID = lResultID;
    if (lResultID == 0) {
      const auto first = ReportQuery::run(connection, QStringLiteral("qryPatientId"));
      if (!first->hasCurrentRow() || VariantConvert::isNull(first->value(QStringLiteral("MinOfPS_SamplesID")))) return;
      sampleID = first->value(QStringLiteral("MinOfPS_SamplesID"));
    }
    const auto tests = ReportQuery::run(connection, QStringLiteral("qryTestName"), {{QStringLiteral("ResultID"), sampleID}});
    // A sample without tests has no first row to move to.
    if (tests->rowCount() == 0) throw platform::Error(3021, QStringLiteral("ReportQuery"),
                                                      QStringLiteral("Either BOF or EOF is True, or the current record has been deleted"));
    // The list is sized to the row count before it is filled. Once the query has returned rows,
    // the flag is set, even if a later step of this call fails.
    m_nTestIDs.resize(static_cast<size_t>(tests->rowCount()));
    m_testsRead = true;
    size_t i = 0;
    for (tests->MoveFirst(); !tests->IsEOF(); tests->MoveNext())
      m_nTestIDs[i++] = VariantConvert::toInteger(tests->value(QStringLiteral("tests_id")));
    // Rows are refreshed only when the tests fit the five slots. For example, three tests refresh
    // slots 0 to 2, and slots 3 and 4 keep whatever an earlier sample left in them. With six tests
    // or more, no slot is refreshed.
    if (m_nTestIDs.size() <= m_rsRange.size())
      for (size_t k = 0; k < m_nTestIDs.size(); ++k) m_rsRange[k] = GetSubreportData(connection, m_nTestIDs[k]);
  });
}

std::shared_ptr<reporting::DataTable> RangeSubreports::GetSubreportData(const std::shared_ptr<platform::db::Connection>& connection,
                                                                        int32_t testID) const {
  return procedure("GetSubreportData", Raise::InnerNumberPrintingError, [&] {
    return ReportQuery::run(connection, QStringLiteral("qryRanges"), {{QStringLiteral("TestID"), testID}});
  });
}

std::shared_ptr<reporting::ReportDocument> RangeSubreports::GetSubreport(int16_t n, const QString& folder, int16_t decimalFormat,
                                                                         const NamedObjects& namedObjects) const {
  return procedure("GetSubreport", Raise::PrintingError, [&]() -> std::shared_ptr<reporting::ReportDocument> {
    if (!m_testsRead)
      throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange, QStringLiteral("RangeSubreports"));
    // This is the same as n > test count. With two tests, n = 3 gives nullptr, and place then puts
    // that nullptr into SubRanges3.
    if (n - 1 > static_cast<int>(m_nTestIDs.size()) - 1) return nullptr;
    auto report = std::make_shared<reporting::ReportDocument>();
    // The folder is joined directly to the file name, so it must end with a path separator. For
    // example, n = 2 loads "<folder>Range2.rpx".
    report->LoadLayout(folder + QStringLiteral("Range") + QString::number(n) + QStringLiteral(".rpx"));
    report->setUserValue(QVariant::fromValue<int16_t>(decimalFormat));
    namedObjects(*report);
    return report;
  });
}

void RangeSubreports::place(reporting::ReportDocument& report,
                            const std::function<std::shared_ptr<reporting::ReportDocument>(int16_t)>& subreport) const {
  reporting::ReportSection footer = report.Sections(QStringLiteral("GroupFooter1"));
  // All five controls get whatever the factory returns, including nullptr for positions beyond the
  // test count.
  for (int16_t n = 1; n <= kSubreports; ++n) footer.Controls(controlName(n)).setObject(subreport(n));
  bool anyRange = false;
  if (m_nTestIDs.size() <= m_rsRange.size()) {
    // Positions are counted from 1 and row slots from 0, so control k gets m_rsRange[k - 1]. A
    // position within the test count whose control holds no subreport raises ObjectVariableNotSet.
    for (size_t k = 1; k <= m_nTestIDs.size(); ++k) {
      const std::shared_ptr<reporting::ReportDocument> range = footer.Controls(controlName(static_cast<int>(k))).object();
      if (!range) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("RangeSubreports"));
      range->Sections(QStringLiteral("Detail")).Controls(QStringLiteral("DatRang")).setRecordset(m_rsRange[k - 1]);
      // The heading shows when at least one bound row table is non-null and has a row. Tests whose
      // tables are all empty hide it.
      anyRange = anyRange || (m_rsRange[k - 1] && m_rsRange[k - 1]->rowCount() > 0);
    }
  }
  // The heading of the ranges stands only above ranges that print (a layout may go without one).
  const reporting::LayoutSection* layout = report.layout().section(QStringLiteral("GroupFooter1"));
  // The layout description is checked first, so a layout without an lblRanges control is left as
  // it is and never asked for that control.
  if (layout && std::any_of(layout->controls.begin(), layout->controls.end(),
                            [](const reporting::LayoutControl& control) { return control.name == u"lblRanges"; }))
    footer.Controls(QStringLiteral("lblRanges")).setVisible(anyRange);
}

// Builds the control name from its 1-based position, for example 3 gives "SubRanges3".
QString RangeSubreports::controlName(int position) { return QStringLiteral("SubRanges%1").arg(position); }

void RangeSubreports::release(reporting::ReportDocument& report) {
  reporting::ReportSection footer = report.Sections(QStringLiteral("GroupFooter1"));
  // Drops the report's references to the five subreports.
  for (int n = 1; n <= kSubreports; ++n) footer.Controls(controlName(n)).setObject(nullptr);
}

}  // namespace docuforge
