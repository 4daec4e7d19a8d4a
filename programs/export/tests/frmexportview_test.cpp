// The paged view offscreen: the page label and the rows shown as the buttons move, the range label,
// and a screenshot for a look.
#include "programs/export/frmexportview.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/windowshots.h"

#include "programs/export/tests/exportfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace outfeed::testing {
namespace {

// Fixture for the paged export view tests; the helpers build rows and read the page label.
class FrmExportViewTest : public ExportFixture {
 protected:
  // Fills rows numbered from 1 with zero-padded three-digit cups (7 becomes "007"), so a page's
  // first cup shows which row starts it; every fifth row has bResultRed set.
  static void fill(ExportList& list, int rows) {
    for (int i = 1; i <= rows; ++i) {
      ExportRow& row = list.Add();
      row[COL_CUP] = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
      row[COL_TEST] = QStringLiteral("TSH");
      row[COL_NAME] = QStringLiteral("Patient %1").arg(i);
      row[COL_RESULT] = QStringLiteral("%1.5-HI").arg(i);
      row.bResultRed = i % 5 == 0;
    }
  }
  // Looks the label up by object name on each call, so it always reads the current text.
  static QString pageLabel(const frmExportView& view) {
    return view.findChild<QLabel*>(QStringLiteral("lblPage"))->text();
  }
};

TEST_F(FrmExportViewTest, PagesOfNineteenRowsFollowTheButtons) {
  const QString page = Globals().text(991);
  const QString of = Globals().text(1078);
  // Each expected string is "current-page page-count first-cup" after start, Next and Last, with
  // 19 rows per page: 57 rows give 3 pages starting at cups 001, 020 (1+19) and 039 (20+19), while
  // 19 rows still fit on one page.
  const struct { int rows; QStringList labelsAndFirstCups; } cases[] = {
      {1, {"1 1 001", "1 1 001", "1 1 001"}},          // start, Next, Last
      {19, {"1 1 001", "1 1 001", "1 1 001"}},
      {20, {"1 2 001", "2 2 020", "2 2 020"}},
      {57, {"1 3 001", "2 3 020", "3 3 039"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    frmExportView view;
    fill(view.list(), c.rows);
    view.show();
    const auto state = [&] {
      // The label reads as page text, number, of text and count joined by double spaces, so part 1
      // is the current page and part 3 the page count.
      const QStringList parts = pageLabel(view).split(QStringLiteral("  "));
      // QStringList::value returns an empty string for a missing index, so a short label or a page
      // with no rows yields a mismatch rather than a crash.
      return parts.value(1) + QLatin1Char(' ') + parts.value(3) + QLatin1Char(' ') + view.shownRows().value(0).value(0);
    };
    EXPECT_TRUE(pageLabel(view).startsWith(page + QStringLiteral("  "))) << pageLabel(view).toStdString();
    EXPECT_TRUE(pageLabel(view).contains(QStringLiteral("  ") + of + QStringLiteral("  ")));
    EXPECT_EQ(state(), c.labelsAndFirstCups[0]);
    view.SScmdNext_Click();
    EXPECT_EQ(state(), c.labelsAndFirstCups[1]);
    view.SScmdLast_Click();
    EXPECT_EQ(state(), c.labelsAndFirstCups[2]);
    // The last page holds the remainder: 57 - 2*19 = 19 rows and 20 - 19 = 1 row.
    EXPECT_EQ(view.shownRows().size(), c.rows - (view.pages().PageCount() - 1) * 19);
    view.SScmdFirst_Click();
    // First goes back to a full page, or to every row when there are fewer than 19.
    EXPECT_EQ(view.shownRows().size(), std::min(c.rows, 19));
  }
}

TEST_F(FrmExportViewTest, EveryHeadingStandsOverItsColumnAtEveryWidth) {
  frmExportView view;
  fill(view.list(), 25);
  view.show();
  QTableWidget* table = view.table();
  // The headings must stay aligned at narrow, medium and wide window sizes.
  for (const int width : {800, 1280, 1920}) {
    SCOPED_TRACE(width);
    view.resize(width, 760);
    QApplication::processEvents();
    QApplication::processEvents();
    int columnsWidth = 0;
    for (int column = 0; column < 11; ++column) {
      SCOPED_TRACE(column);
      const QLabel* heading = view.findChild<QLabel*>(QStringLiteral("lblExportInfo%1").arg(column));
      ASSERT_NE(heading, nullptr);
      // Both left edges are mapped into view coordinates so a heading outside the table can be
      // compared with a column inside its scrolled viewport.
      const int headingLeft = heading->mapTo(&view, QPoint(0, 0)).x();
      const int columnLeft = table->viewport()->mapTo(&view, QPoint(table->columnViewportPosition(column), 0)).x();
      EXPECT_EQ(headingLeft, columnLeft);
      EXPECT_EQ(heading->width(), table->columnWidth(column));
      EXPECT_TRUE(heading->isVisible());
      columnsWidth += table->columnWidth(column);
    }
    // The eleven columns fill the list: none is cut off at the right.
    EXPECT_EQ(columnsWidth, table->viewport()->width());
    // Screenshots are saved only at the narrowest and widest sizes.
    if (width == 800 || width == 1920) {
      EXPECT_TRUE(view.grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-view-%1.png").arg(width))));
    }
  }
}

TEST_F(FrmExportViewTest, TheRangeLabelIsEmptyForAllDatesAndShowsBothEndsOtherwise) {
  // No start or end date is set on this view, so the range label stays empty.
  frmExportView all;
  fill(all.list(), 3);
  EXPECT_TRUE(all.findChild<QLabel*>(QStringLiteral("lblDateTimeRange"))->text().isEmpty());

  frmExportView range;
  range.setStartDate(at(14, 0));
  range.setEndDate(at(14, 23, 59));
  fill(range.list(), 57);
  range.show();
  // Moves to the second page before the screenshots are taken.
  range.SScmdNext_Click();
  common::testsupport::shootAtScreenSizes(range, QStringLiteral("vl-export-view"));
  const QString label = range.findChild<QLabel*>(QStringLiteral("lblDateTimeRange"))->text();
  // Expected form is text 1060, the start, text 1175 and the end, each joined by double spaces,
  // with times written to the second.
  EXPECT_EQ(label, Globals().text(1060) + QStringLiteral("  2026/03/14 00:00:00  ") + Globals().text(1175) +
                       QStringLiteral("  2026/03/14 23:59:00"));
  EXPECT_TRUE(range.grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-view.png"))));
}

TEST_F(FrmExportViewTest, CloseIsReportedToTheOwnerAndFirstOnAnEmptyListIsAnError) {
  int closed = 0;
  QString source;
  frmExportView view;
  QObject::connect(&view, &frmExportView::CloseForm, [&] { ++closed; });
  QObject::connect(&view, &frmExportView::FormError, [&](int32_t, const QString& s, const QString&) { source = s; });
  // The list is fetched but never filled, so the view starts with no rows.
  view.list();
  // Clicking the button by object name checks that it is wired to CloseForm, not just that the
  // slot works.
  view.findChild<QPushButton*>(QStringLiteral("SScmdClose"))->click();
  EXPECT_EQ(closed, 1);
  view.SScmdFirst_Click();
  // The error source ends with "|class::method", naming the handler that raised it.
  EXPECT_TRUE(source.endsWith(QStringLiteral("|frmExportView::SScmdFirst_Click"))) << source.toStdString();
}

}  // namespace
}  // namespace outfeed::testing
