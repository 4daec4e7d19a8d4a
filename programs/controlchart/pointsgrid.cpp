#include "programs/controlchart/pointsgrid.h"

#include "platform/core/textserver.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace trendscope {

namespace {

// Heading texts and widths (twips) of the sixteen columns; 1 twip marks a hidden column.
struct ColumnSpec {
  int32_t heading;
  int twips;
};
constexpr ColumnSpec kSpecs[PointsGrid::kColumns] = {
    {0, 200},    {0, 1},     {1270, 1950}, {455, 950}, {628, 750}, {1182, 700}, {70, 800}, {159, 1950},
    {375, 1150}, {115, 2750}, {0, 1},      {0, 1},     {0, 1},     {0, 1},      {0, 1},    {0, 1}};
constexpr int kTwipsPerPixel = 15;
// Room beside a heading's text for the cell's own margins and its grid line.
constexpr int kHeadingMargins = 12;
constexpr int kCopied[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};

// The column whose text orders a shown column.
int sortKeyOf(int column) {
  switch (column) {
    case 2: return 10;
    case 3: return 11;
    case 4: return 12;
    case 7: return 13;
    default: return column;
  }
}

// Numbers compare as numbers and come before anything else, which compares as text: one order for a
// column that holds both (comments, operators), whatever order the rows had before.
bool less(const QString& a, const QString& b) {
  bool aNumber = false, bNumber = false;
  const double x = a.trimmed().toDouble(&aNumber);
  const double y = b.trimmed().toDouble(&bNumber);
  aNumber = aNumber && !std::isnan(x);
  bNumber = bNumber && !std::isnan(y);
  if (aNumber && bNumber) return x < y;
  if (aNumber != bNumber) return aNumber;
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QString number(double value) { return QString::number(value, 'g', 15); }

}  // namespace

PointsGrid::PointsGrid(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("grdPoints"));
  setColumnCount(kColumns);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab goes on to the window's next control, as in every other window.
  setTabKeyNavigation(false);
  horizontalHeader()->hide();  // row 0 is the heading, as the grid's fixed row
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(20);
  setWordWrap(false);
  QFont font = this->font();
  font.setBold(true);
  font.setPointSize(8);
  setFont(font);
  connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (row == 0) emit headingClicked(column);
    else emit pointClicked(row, column);
  });
}

QTableWidgetItem* PointsGrid::itemAt(int row, int column) {
  QTableWidgetItem* item = this->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    setItem(row, column, item);
  }
  return item;
}

QString PointsGrid::cell(int row, int column) const {
  const QTableWidgetItem* item = this->item(row, column);
  return item ? item->text() : QString();
}

void PointsGrid::setCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = itemAt(row, column);
  item->setText(text);
  // A comment is often longer than its column (the window's edge cuts it): the whole of it is the
  // cell's tooltip.
  if (column == kComment) item->setToolTip(text);
}

QColor PointsGrid::background(int row, int column) const {
  const QTableWidgetItem* item = this->item(row, column);
  return item && item->background().style() != Qt::NoBrush ? item->background().color() : QColor(Qt::white);
}

QColor PointsGrid::foreground(int row, int column) const {
  const QTableWidgetItem* item = this->item(row, column);
  return item && item->foreground().style() != Qt::NoBrush ? item->foreground().color() : QColor(Qt::black);
}

void PointsGrid::DisplayGridTitle(const platform::TextServer& texts) {
  clearContents();
  setRowCount(1);
  setRowHeight(0, 400 / kTwipsPerPixel);
  for (int column = 0; column < kColumns; ++column) {
    const ColumnSpec& spec = kSpecs[column];
    setColumnHidden(column, spec.twips <= 1);
    QTableWidgetItem* item = itemAt(0, column);
    item->setBackground(kHeading);
    item->setText(column >= 2 && column <= 9 ? texts.GetText(spec.heading) : QString());
    // The column's own width, or more where the heading needs it (another language, another font): a
    // heading is never cut.
    if (spec.twips > 1)
      setColumnWidth(column, std::max(spec.twips / kTwipsPerPixel,
                                      QFontMetrics(item->font()).horizontalAdvance(item->text()) + kHeadingMargins));
  }
}

void PointsGrid::DisplayGrid(const std::vector<typeGraphPoint>& points) {
  setRowCount(static_cast<int>(points.size()) + 1);
  for (size_t i = 0; i < points.size(); ++i) {
    const typeGraphPoint& point = points[i];
    const int row = static_cast<int>(i) + 1;
    AssignIndicator(point.lStatus, row);
    setCell(row, 1, QString::number(point.lResultID));
    setCell(row, 2, point.sTimeDateResulted);
    // A time the clock wrote wrong (after today, or later than a point measured after it) stands out (its
    // text says so).
    itemAt(row, 2)->setForeground(point.bStampAfterToday || point.bStampOutOfOrder ? kStampAfterToday
                                                                                    : QColor(Qt::black));
    setCell(row, 3, point.sResult);
    setCell(row, 4, point.sZ);
    setCell(row, 5, QString::number(point.nKitLot));
    setCell(row, 6, QString::number(point.nAgnLot));
    DisplayBackgroundForDateTimeAdjustment(point.nAdjustmentKind, row);
    setCell(row, 7, point.sTimeDateAdjustment);
    setCell(row, 8, point.sOperatorID);
    setCell(row, 9, point.sComment);
    setCell(row, 10, point.sTimeDateResultedKey);
    setCell(row, 11, number(point.dResult));
    setCell(row, 12, number(point.dZValue));
    setCell(row, 13, point.sTimeDateAdjustmentKey);
    setCell(row, 14, QString::number(point.lCommentID));
    setCell(row, 15, QString());
  }
  // The columns' own widths at least; wider where this font needs it to show a whole date and time.
  for (int column = 0; column < kColumns; ++column)
    if (!isColumnHidden(column)) setColumnWidth(column, std::max(kSpecs[column].twips / kTwipsPerPixel, sizeHintForColumn(column)));
}

void PointsGrid::RedisplayGrid(std::vector<typeGraphPoint> points) {
  std::unordered_map<int32_t, int> shownRow;
  for (int row = 1; row < rowCount(); ++row) shownRow.emplace(cell(row, kResultID).toInt(), row);
  const auto place = [&shownRow](const typeGraphPoint& point) {
    const auto found = shownRow.find(point.lResultID);
    return found == shownRow.end() ? std::numeric_limits<int>::max() : found->second;
  };
  std::stable_sort(points.begin(), points.end(), [&](const typeGraphPoint& a, const typeGraphPoint& b) { return place(a) < place(b); });
  DisplayGrid(points);
}

void PointsGrid::AssignIndicator(int32_t status, int row) {
  switch (status) {
    case POINT_INCLUDED: setCell(row, kIndicator, QStringLiteral("+")); HighlightRow(row, kIncluded); break;
    case POINT_EXCLUDED: setCell(row, kIndicator, QStringLiteral("-")); HighlightRow(row, kExcluded); break;
    case POINT_OUTSIDE_4SD: setCell(row, kIndicator, QStringLiteral("-")); HighlightRow(row, kOutside); break;
    default: break;
  }
}

void PointsGrid::HighlightRow(int row, const QColor& colour) {
  for (int column = 1; column <= 9; ++column) itemAt(row, column)->setBackground(colour);
}

void PointsGrid::DisplayBackgroundForDateTimeAdjustment(int32_t kind, int row) {
  itemAt(row, 7)->setForeground(kind == 10 ? QColor(Qt::black) : QColor(0, 0, 255));
}

void PointsGrid::SortPoints(int column) {
  if (column != kIndicator) {
    const int key = sortKeyOf(column);
    std::vector<std::vector<QTableWidgetItem*>> rows;
    for (int row = 1; row < rowCount(); ++row) {
      std::vector<QTableWidgetItem*> cells;
      for (int c = 0; c < kColumns; ++c) cells.push_back(takeItem(row, c));
      rows.push_back(std::move(cells));
    }
    const bool descending = m_sortDescending;
    auto text = [key](const std::vector<QTableWidgetItem*>& cells) { return cells[static_cast<size_t>(key)] ? cells[static_cast<size_t>(key)]->text() : QString(); };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      return descending ? less(text(b), text(a)) : less(text(a), text(b));
    });
    for (size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < kColumns; ++c) setItem(static_cast<int>(r) + 1, c, rows[r][static_cast<size_t>(c)]);
  }
  m_sortDescending = !m_sortDescending;
}

int PointsGrid::RowNumber(int32_t resultId) const {
  const QString id = QString::number(resultId);
  for (int row = 1; row < rowCount(); ++row)
    if (cell(row, kResultID) == id) return row;
  return 0;
}

void PointsGrid::UpdateCommentInGrid(int32_t commentId, const QString& text) {
  const QString id = QString::number(commentId);
  for (int row = 1; row < rowCount(); ++row)
    if (cell(row, kCommentID).trimmed() == id) setCell(row, kComment, text);
}

QString PointsGrid::GetGridData() const {
  QString data;
  for (int row = 0; row < rowCount(); ++row) {
    for (int column : kCopied) data += cell(row, column) + QLatin1Char('\t');
    data += QStringLiteral("\r\n");
  }
  return data;
}

std::vector<QStringList> PointsGrid::reportRows() const {
  std::vector<QStringList> rows;
  for (int row = 1; row < rowCount(); ++row) {
    QStringList cells;
    for (int column : kCopied) cells << cell(row, column);
    rows.push_back(cells);
  }
  return rows;
}

bool PointsGrid::isActivation(const QKeyEvent& event) {
  const int key = event.key();
  return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
         (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void PointsGrid::keyPressEvent(QKeyEvent* event) {
  if (isActivation(*event) && currentRow() >= 0 && currentColumn() >= 0) {
    if (currentRow() == 0)
      emit headingClicked(currentColumn());
    else
      emit pointClicked(currentRow(), currentColumn());
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void PointsGrid::mousePressEvent(QMouseEvent* event) {
  // The right button only moves the current cell to the empty column: it never sorts, includes,
  // excludes or opens the pick list.
  if (event->button() == Qt::RightButton) {
    const int row = rowAt(static_cast<int>(event->position().y()));
    setCurrentCell(std::max(row, 0), kEmpty);
    return;
  }
  QTableWidget::mousePressEvent(event);
}

}  // namespace trendscope
