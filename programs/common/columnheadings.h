#pragma once
// A row of heading labels laid out from the columns of a list: each label stands exactly over its
// column, whatever the window's width, the columns' widths or the list's sideways scroll. The list
// keeps its own header hidden; the labels are the headings a person reads, so they must never drift
// from the data under them.
#include <QPointer>
#include <QWidget>
#include <vector>

class QAbstractItemView;
class QHeaderView;
class QLabel;

namespace common {

class ColumnHeadings : public QWidget {
  Q_OBJECT

 public:
  // `view` is the list and `header` its horizontal header (hidden or not); `labels[i]` heads column i.
  // The labels become children of this strip.
  ColumnHeadings(QAbstractItemView* view, QHeaderView* header, std::vector<QLabel*> labels, QWidget* parent = nullptr);

  // Moves every label over its column; runs by itself whenever a column, the list or the strip moves.
  void relayout();
  // Shares the list's width out to its first columns in these proportions whenever the list is resized
  // (the columns then always fit the window); without it the columns keep the widths they are given.
  void setProportionalWidths(std::vector<int> weights);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRelayout();
  void fitColumns();

  // The list and its header while they are whole. Kept as plain widgets and cast on each use: while the
  // list is being destroyed its viewport still sends events, and the list is then no longer a list.
  QAbstractItemView* view() const;
  QHeaderView* header() const;

  QPointer<QWidget> m_view;
  QPointer<QWidget> m_header;
  std::vector<QLabel*> m_labels;
  std::vector<int> m_weights;
  bool m_pending = false;
};

}  // namespace common
