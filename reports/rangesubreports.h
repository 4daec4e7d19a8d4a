#pragma once
// The reference range subreports of the long patient report: one per test of the sample, for at most
// five tests, in the subreport controls SubRanges1 to SubRanges5 of the layout's GroupFooter1. The
// subreport of position n is the layout "Range<n>.rpx" of the reports folder; its data control DatRang
// gets the qryRanges rows of the n-th test of qryTestName. With six tests or more the five subreports
// are placed without rows.
//
// The test list and the five row sets last from one long patient report to the next: a report whose
// sample cannot be found (record id 0 on a database without patient samples) shows what the last one
// read.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db {
class Connection;
}
namespace reporting {
class DataTable;
class ReportDocument;
}  // namespace reporting

namespace docuforge {

class RangeSubreports {
 public:
  // Adds the named objects of a range subreport ("vbCode", "vbFormatter").
  using NamedObjects = std::function<void(reporting::ReportDocument&)>;

  // Reads the tests of the sample (0: the lowest patient sample id) and, for one to five tests, their
  // range rows. Raises the inner number with "PRINTING ERROR" under "::Test Ranges"; a sample without
  // tests raises too.
  void TestRanges(const std::shared_ptr<platform::db::Connection>& connection, int32_t lResultID);

  // The range subreport of position n (1 to 5) loaded from `folder` + "Range<n>.rpx", or nullptr when
  // the sample has no n-th test. Raises 0x80047A45 under "::GetSubreport", also before any TestRanges.
  std::shared_ptr<reporting::ReportDocument> GetSubreport(int16_t n, const QString& folder, int16_t decimalFormat,
                                                           const NamedObjects& namedObjects) const;

  // The start step of the long patient report: places the five subreports in GroupFooter1 and hands
  // the first one to five their rows. `subreport` is GetSubreport bound to the print.
  void place(reporting::ReportDocument& report,
             const std::function<std::shared_ptr<reporting::ReportDocument>(int16_t)>& subreport) const;
  // The end step: lets the five subreports go.
  static void release(reporting::ReportDocument& report);
  // The subreport control of position n (1 to kSubreports) in GroupFooter1.
  static constexpr int kSubreports = 5;
  static QString controlName(int position);

  const std::vector<int16_t>& testIDs() const { return m_nTestIDs; }
  const std::shared_ptr<reporting::DataTable>& ranges(int position) const { return m_rsRange.at(position - 1); }

 private:
  std::shared_ptr<reporting::DataTable> GetSubreportData(const std::shared_ptr<platform::db::Connection>& connection,
                                                         int32_t testID) const;

  std::vector<int16_t> m_nTestIDs;
  bool m_testsRead = false;  // a TestRanges has sized the test list
  std::array<std::shared_ptr<reporting::DataTable>, 5> m_rsRange;
};

}  // namespace docuforge
