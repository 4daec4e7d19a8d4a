#pragma once
// The points grid of the graph window (grdPoints): one row a QC point under a heading row, sixteen
// columns of which 1 and 10 to 15 are hidden keys, rows coloured by status, sortable by a heading
// click (numbers as numbers), and the text copy of what it shows.
//
// Columns: 0 indicator "+"/"-", 1 result id, 2 result time, 3 result, 4 Z, 5 kit lot, 6 AgnLot,
// 7 adjustment time, 8 operator, 9 comment, 10 to 13 the sort keys of 2, 3, 4 and 7, 14 comment id,
// 15 always empty (the right button's column). Tab leaves the grid; the arrow keys move in it.
#include "programs/controlchart/graphtypes.h"

#include <QColor>
#include <QStringList>
#include <QTableWidget>
#include <vector>

namespace platform {
class TextServer;
}

namespace trendscope {

class PointsGrid : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int kColumns = 16;
  static constexpr int kIndicator = 0, kResultID = 1, kComment = 9, kCommentID = 14, kEmpty = 15;
  static inline const QColor kIncluded{255, 255, 255}, kExcluded{255, 0, 0}, kOutside{255, 175, 175},
      kQuestion{0, 255, 0}, kHeading{255, 255, 0}, kStampAfterToday{192, 0, 0};

  explicit PointsGrid(QWidget* parent = nullptr);

  // Space, Return or Enter without Ctrl, Alt or Shift: what acts as a click on the control with the
  // focus, here and in the window around the grid.
  static bool isActivation(const QKeyEvent& event);

  // Only the heading row, with its texts, widths and colours.
  void DisplayGridTitle(const platform::TextServer& texts);
  // The points from row 1 on, in the given order.
  void DisplayGrid(const std::vector<typeGraphPoint>& points);
  // The points as read again: those shown already keep the rows' present order (a sort the person
  // chose stays), new ones follow in the order given, and those gone are gone.
  void RedisplayGrid(std::vector<typeGraphPoint> points);
  void AssignIndicator(int32_t status, int row);
  void HighlightRow(int row, const QColor& colour);
  void DisplayBackgroundForDateTimeAdjustment(int32_t kind, int row);
  // Sorts the data rows by the column's key column, ascending or descending by the sort order flag,
  // which then flips; column 0 is not sorted.
  void SortPoints(int column);
  bool sortDescending() const { return m_sortDescending; }
  // The data row whose column 1 holds the id; 0 when none does.
  int RowNumber(int32_t resultId) const;
  // Every data row whose comment id (column 14) is the id shows the text in column 9.
  void UpdateCommentInGrid(int32_t commentId, const QString& text);
  // The heading and every row: columns 0, 2 to 9, each followed by a tab, CR LF after each row.
  QString GetGridData() const;
  // The data rows as the print-out takes them: columns 0, 2 to 9.
  std::vector<QStringList> reportRows() const;

  int dataRows() const { return rowCount() - 1; }
  QString cell(int row, int column) const;
  void setCell(int row, int column, const QString& text);
  QColor background(int row, int column) const;
  QColor foreground(int row, int column) const;

 signals:
  // A left click on a cell of a data row and on a column heading, or Space, Return or Enter on the
  // current cell; the window decides what they do.
  void pointClicked(int row, int column);
  void headingClicked(int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTableWidgetItem* itemAt(int row, int column);
  bool m_sortDescending = false;
};

}  // namespace trendscope
