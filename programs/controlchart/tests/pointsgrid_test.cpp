// The points grid: rows, indicators and colours by status, the adjustment time's colour, sorting by
// the key columns (numbers as numbers, alternating order, column 0 never), the row of a result, the
// comment follow-up, the right button, and the copied text byte for byte.
#include "programs/controlchart/pointsgrid.h"

#include "platform/core/textserver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace trendscope;

namespace {

int argc = 1;
char programName[] = "pointsgrid_tests";
char* argv[] = {programName, nullptr};

// Builds one grid point from a few inputs and derives the rest: the result text with two decimals,
// a Z of (result − 100) / 10, and a date key from the MM/DD/YYYY time. For example, 101.5 gives
// "101.50" and Z 0.15.
typeGraphPoint point(int32_t id, int32_t status, double result, const QString& time, int16_t kitLot, int16_t kind,
                     int32_t commentId = 0, const QString& comment = QString()) {
  typeGraphPoint p;
  p.lResultID = id;
  p.lStatus = status;
  p.dResult = result;
  p.sResult = QString::number(result, 'f', 2);
  p.dZValue = (result - 100) / 10;
  p.sZ = QString::number(p.dZValue, 'f', 2);
  p.sTimeDateResulted = time;
  // The key puts the year (characters 6–9) first, then the month (0–1) and the day (3–4), so the
  // keys sort as text in date order: "12/03/2026" becomes "20261203".
  p.sTimeDateResultedKey = time.mid(6, 4) + time.mid(0, 2) + time.mid(3, 2);
  p.nKitLot = kitLot;
  // The agent lot is always the kit lot plus one, which the copied text checks (10 gives 11).
  p.nAgnLot = static_cast<int16_t>(kitLot + 1);
  p.nAdjustmentKind = kind;
  p.sTimeDateAdjustment = QStringLiteral("12/01/2026");
  p.sTimeDateAdjustmentKey = QStringLiteral("20261201");
  p.sOperatorID = QStringLiteral("lab1");
  p.lCommentID = commentId;
  p.sComment = comment;
  return p;
}

// Four points whose status, date, result and Z orders all differ, so each sort gives its own
// order. Points 12 and 13 share comment id 5, and the lots 2, 9, 10 and 100 sort differently as
// text than as numbers.
std::vector<typeGraphPoint> samplePoints() {
  return {point(11, POINT_INCLUDED, 101.5, QStringLiteral("12/03/2026"), 9, 10, 0, QStringLiteral("")),
          point(12, POINT_EXCLUDED, 99.2, QStringLiteral("12/01/2026"), 10, 3, 5, QStringLiteral("Pipetting")),
          point(13, POINT_OUTSIDE_4SD, 150, QStringLiteral("12/02/2026"), 100, 10, 5, QStringLiteral("Pipetting")),
          point(14, POINT_INCLUDED, 95, QStringLiteral("12/04/2026"), 2, 10, 7, QStringLiteral("Reagent"))};
}

class Grid : public ::testing::Test {
 protected:
  // Runs before any fixture is built, so the application exists before the grid member is
  // constructed. It is created only if none exists yet.
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // Each test starts with the heading in row 0 and the four sample points in rows 1 to 4, in the
  // order given.
  void SetUp() override {
    grid.DisplayGridTitle(texts);
    grid.DisplayGrid(samplePoints());
  }
  // Collects one column's texts from the data rows only, skipping heading row 0.
  QStringList column(int c) const {
    QStringList cells;
    for (int row = 1; row <= grid.dataRows(); ++row) cells << grid.cell(row, c);
    return cells;
  }
  platform::TextServer texts{0};
  PointsGrid grid;
};

}  // namespace

TEST_F(Grid, ShowsEachPointWithItsIndicatorAndRowColour) {
  ASSERT_EQ(grid.dataRows(), 4);
  // "+" marks included points; excluded and outside-4SD points both show "-".
  EXPECT_EQ(column(0), QStringList({"+", "-", "-", "+"}));
  EXPECT_EQ(column(1), QStringList({"11", "12", "13", "14"}));
  EXPECT_EQ(column(5), QStringList({"9", "10", "100", "2"}));
  EXPECT_EQ(column(11), QStringList({"101.5", "99.2", "150", "95"}));
  EXPECT_EQ(column(14), QStringList({"0", "5", "5", "7"}));
  // The colour follows the status, and only columns 1 to 9 are checked for it.
  const QColor expected[] = {PointsGrid::kIncluded, PointsGrid::kExcluded, PointsGrid::kOutside, PointsGrid::kIncluded};
  for (int row = 1; row <= 4; ++row) {
    SCOPED_TRACE(row);
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(grid.background(row, c), expected[row - 1]);
  }
  // The adjustment time: black for kind 10, blue otherwise.
  EXPECT_EQ(grid.foreground(1, 7), QColor(Qt::black));
  // Point 12 has adjustment kind 3, so its adjustment time is blue.
  EXPECT_EQ(grid.foreground(2, 7), QColor(0, 0, 255));
  // The heading: yellow, texts in columns 2 to 9 only; hidden key columns.
  EXPECT_EQ(grid.background(0, 2), PointsGrid::kHeading);
  EXPECT_EQ(grid.cell(0, 2), texts.GetText(1270));
  EXPECT_EQ(grid.cell(0, 9), texts.GetText(115));
  EXPECT_TRUE(grid.cell(0, 0).isEmpty());
  EXPECT_TRUE(grid.cell(0, 1).isEmpty());
  // The id column and columns 10 to 15, which hold the sort keys, the result number and the
  // comment id, are hidden.
  for (int c : {1, 10, 11, 12, 13, 14, 15}) EXPECT_TRUE(grid.isColumnHidden(c)) << c;
  for (int c : {0, 2, 3, 9}) EXPECT_FALSE(grid.isColumnHidden(c)) << c;
}

// SortPoints keeps one direction flag for all columns and flips it on every call. Column 2 sorts
// ascending by date key, giving 01 (12), 02 (13), 03 (11), 04 (14). Column 3 then sorts
// descending: 150, 101.5, 99.2, 95.
TEST_F(Grid, SortsByTheKeyColumnsAlternatingTheOrderAcrossColumns) {
  struct Case {
    int column;
    QStringList ids;
  };
  // One flag for all columns: ascending, descending, ascending, ...
  const Case cases[] = {
      {2, {"12", "13", "11", "14"}},  // result time by its key, ascending
      {3, {"13", "11", "12", "14"}},  // result by its number, descending
      {5, {"14", "11", "12", "13"}},  // kit lot as numbers (2 < 9 < 10 < 100), ascending
      {4, {"13", "11", "12", "14"}},  // Z by its number, descending
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    grid.SortPoints(c.column);
    EXPECT_EQ(column(1), c.ids);
  }
  // Column 0 is not sorted, but the flag still flips.
  const QStringList before = column(1);
  const bool descending = grid.sortDescending();
  grid.SortPoints(0);
  EXPECT_EQ(column(1), before);
  EXPECT_NE(grid.sortDescending(), descending);
}

// A fresh grid is shown in each possible row order and sorted once. It must give the same list
// every time, so the comparison has to be a consistent order. As expected, "2x" and "nan" count as
// texts.
TEST_F(Grid, AColumnOfNumbersAndTextsSortsTheSameWhateverTheRowsOrderBefore) {
  // Comments "10", "9", "2x", "nan" and "Pipetting": numbers first, by value, then the texts.
  std::vector<typeGraphPoint> points;
  const QStringList comments{"10", "9", "2x", "nan", "Pipetting"};
  for (int i = 0; i < comments.size(); ++i)
    points.push_back(point(21 + i, POINT_INCLUDED, 100, QStringLiteral("12/03/2026"), 9, 10, 0, comments[i]));
  std::vector<int> order{0, 1, 2, 3, 4};
  // next_permutation from the sorted order {0..4} visits all 5! = 120 orders before it returns
  // false.
  do {
    std::vector<typeGraphPoint> shown;
    for (int i : order) shown.push_back(points[static_cast<size_t>(i)]);
    // A new grid for each order, so its direction flag starts at its first, ascending state.
    PointsGrid fresh;
    fresh.DisplayGridTitle(texts);
    fresh.DisplayGrid(shown);
    fresh.SortPoints(PointsGrid::kComment);  // the first sort is ascending
    QStringList sorted;
    for (int row = 1; row <= fresh.dataRows(); ++row) sorted << fresh.cell(row, PointsGrid::kComment);
    ASSERT_EQ(sorted, QStringList({"9", "10", "2x", "nan", "Pipetting"}));
  } while (std::next_permutation(order.begin(), order.end()));
}

// The first sort in this test is ascending by result: 95 (14), 99.2 (12), 101.5 (11), 150 (13).
TEST_F(Grid, SortingKeepsEachRowsCellsAndColoursTogether) {
  grid.SortPoints(3);  // ascending by result: 95, 99.25, 101.5, 150
  EXPECT_EQ(column(1), QStringList({"14", "12", "11", "13"}));
  EXPECT_EQ(column(0), QStringList({"+", "-", "+", "-"}));
  // Row 2 now holds point 12, so its status colour, its comment and its blue adjustment time (kind
  // 3) must have moved with it.
  EXPECT_EQ(grid.background(2, 3), PointsGrid::kExcluded);
  EXPECT_EQ(grid.background(4, 3), PointsGrid::kOutside);
  EXPECT_EQ(grid.cell(2, 9), QStringLiteral("Pipetting"));
  EXPECT_EQ(grid.foreground(2, 7), QColor(0, 0, 255));
}

// RowNumber answers the 1-based data row of a result id, or 0 when no row carries it. After the
// ascending sort by result, 13 (150) is in the last row.
TEST_F(Grid, FindsTheRowOfAResultOrNone) {
  EXPECT_EQ(grid.RowNumber(13), 3);
  EXPECT_EQ(grid.RowNumber(99), 0);
  grid.SortPoints(3);
  EXPECT_EQ(grid.RowNumber(13), 4);
}

// Both points with comment id 5 get the new text, and their id column stays as it was. Row 1 has
// comment id 0 and an empty comment.
TEST_F(Grid, ShowsACommentsNewTextInEveryRowThatCarriesIt) {
  grid.UpdateCommentInGrid(5, QStringLiteral("Pipette checked"));
  EXPECT_EQ(column(9), QStringList({"", "Pipette checked", "Pipette checked", "Reagent"}));
  EXPECT_EQ(column(14), QStringList({"0", "5", "5", "7"}));
}

TEST_F(Grid, ALongCommentIsWholeInItsCellsTooltip) {
  // The sentence is repeated three times so the text is far wider than any cell.
  const QString comment = QStringLiteral("Recalibrated after maintenance of the wash station, see the service log of 12/02. ").repeated(3);
  std::vector<typeGraphPoint> points = samplePoints();
  points[1].sComment = comment;
  // Showing the points again replaces the fixture's rows.
  grid.DisplayGrid(points);
  QTableWidgetItem* cell = grid.item(2, PointsGrid::kComment);
  ASSERT_NE(cell, nullptr);
  // Wider than a 1024-pixel screen: the window cannot show it in the cell.
  EXPECT_GT(QFontMetrics(cell->font()).horizontalAdvance(comment), 1024);
  EXPECT_EQ(cell->data(Qt::ToolTipRole).toString(), comment);
  // Sorted and after the comment's new text, the tooltip follows the cell's text.
  grid.SortPoints(3);
  for (int row = 1; row <= grid.dataRows(); ++row) {
    EXPECT_EQ(grid.item(row, PointsGrid::kComment)->data(Qt::ToolTipRole).toString(), grid.cell(row, PointsGrid::kComment)) << row;
  }
  grid.UpdateCommentInGrid(5, comment + QStringLiteral("Checked again."));
  for (int row = 1; row <= grid.dataRows(); ++row) {
    EXPECT_EQ(grid.item(row, PointsGrid::kComment)->data(Qt::ToolTipRole).toString(), grid.cell(row, PointsGrid::kComment)) << row;
  }
}

// Copies the shown columns: column 0, then 2 to 9, with the hidden columns left out. The heading
// starts with a tab for the empty column 0, and each line ends with "\t\r\n". Results are copied
// as their two-decimal text, e.g. Z (99.2 − 100) / 10 shows as "-0.08".
TEST_F(Grid, CopiesTheHeadingAndEveryShownRowByteForByte) {
  const QString heading = QStringLiteral("\t") + texts.GetText(1270) + "\t" + texts.GetText(455) + "\t" + texts.GetText(628) + "\t" +
                          texts.GetText(1182) + "\t" + texts.GetText(70) + "\t" + texts.GetText(159) + "\t" + texts.GetText(375) +
                          "\t" + texts.GetText(115) + "\t\r\n";
  const QString expected = heading +
                           "+\t12/03/2026\t101.50\t0.15\t9\t10\t12/01/2026\tlab1\t\t\r\n"
                           "-\t12/01/2026\t99.20\t-0.08\t10\t11\t12/01/2026\tlab1\tPipetting\t\r\n"
                           "-\t12/02/2026\t150.00\t5.00\t100\t101\t12/01/2026\tlab1\tPipetting\t\r\n"
                           "+\t12/04/2026\t95.00\t-0.50\t2\t3\t12/01/2026\tlab1\tReagent\t\r\n";
  // Compared as std::string, so any difference in bytes fails.
  EXPECT_EQ(grid.GetGridData().toStdString(), expected.toStdString());
  // The print-out's rows are the same cells without the heading, in the order shown.
  grid.SortPoints(3);
  // After the ascending sort by result, the first printed row is point 14 (95.00) and the last is
  // point 13, which is outside.
  const std::vector<QStringList> rows = grid.reportRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], QStringList({"+", "12/04/2026", "95.00", "-0.50", "2", "3", "12/01/2026", "lab1", "Reagent"}));
  EXPECT_EQ(rows[3].first(), QStringLiteral("-"));
}

TEST_F(Grid, TheRightButtonOnlyMovesToTheEmptyColumn) {
  // The grid is shown at a fixed size so visualItemRect gives real geometry for the clicks.
  grid.resize(900, 300);
  grid.show();
  QSignalSpy points(&grid, &PointsGrid::pointClicked);
  QSignalSpy headings(&grid, &PointsGrid::headingClicked);
  const QRect cell = grid.visualItemRect(grid.item(2, 0));
  // A right-button press is sent straight to the viewport, where the table takes its mouse input.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()), grid.viewport()->mapToGlobal(QPointF(cell.center())),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &press);
  EXPECT_EQ(grid.currentColumn(), PointsGrid::kEmpty);
  EXPECT_EQ(points.count(), 0);
  EXPECT_EQ(headings.count(), 0);
  // The right button leaves the cell's indicator as it was.
  EXPECT_EQ(grid.cell(2, 0), QStringLiteral("-"));
}

// A left click on a data row tells the row and column; on the heading row, the column alone.
TEST_F(Grid, ALeftClickSignalsThePointOrTheHeading) {
  grid.resize(900, 300);
  grid.show();
  QSignalSpy points(&grid, &PointsGrid::pointClicked);
  QSignalSpy headings(&grid, &PointsGrid::headingClicked);
  // Row 3, column 4 is clicked; pointClicked carries the row and then the column.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.visualItemRect(grid.item(3, 4)).center());
  ASSERT_EQ(points.count(), 1);
  EXPECT_EQ(points.at(0).at(0).toInt(), 3);
  EXPECT_EQ(points.at(0).at(1).toInt(), 4);
  EXPECT_EQ(headings.count(), 0);
  // Row 0 is the heading, so this click gives headingClicked with column 5 only, and pointClicked
  // stays at one.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.visualItemRect(grid.item(0, 5)).center());
  ASSERT_EQ(headings.count(), 1);
  EXPECT_EQ(headings.at(0).at(0).toInt(), 5);
  EXPECT_EQ(points.count(), 1);
}
