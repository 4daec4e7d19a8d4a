#include "programs/common/columnheadings.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

namespace common {

ColumnHeadings::ColumnHeadings(QAbstractItemView* view, QHeaderView* header, std::vector<QLabel*> labels,
                               QWidget* parent)
    : QWidget(parent), m_view(view), m_header(header), m_labels(std::move(labels)) {
  for (QLabel* label : m_labels) {
    label->setParent(this);
    // A heading longer than its column is cut at its end, never drawn over the next one.
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A little room on the right keeps a long heading off its neighbour.
    label->setContentsMargins(0, 0, 4, 0);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(header, &QHeaderView::sectionResized, this, &ColumnHeadings::scheduleRelayout);
  connect(header, &QHeaderView::sectionMoved, this, &ColumnHeadings::scheduleRelayout);
  connect(header, &QHeaderView::geometriesChanged, this, &ColumnHeadings::scheduleRelayout);
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ColumnHeadings::relayout);
  view->installEventFilter(this);
  view->viewport()->installEventFilter(this);
}

QSize ColumnHeadings::sizeHint() const {
  int height = 0;
  for (const QLabel* label : m_labels) height = std::max(height, label->sizeHint().height());
  return {0, height};
}

QSize ColumnHeadings::minimumSizeHint() const { return sizeHint(); }

void ColumnHeadings::setProportionalWidths(std::vector<int> weights) {
  m_weights = std::move(weights);
  fitColumns();
}

void ColumnHeadings::fitColumns() {
  QAbstractItemView* const list = view();
  QHeaderView* const heads = header();
  if (m_weights.empty() || !list || !heads) return;
  int total = 0;
  for (int weight : m_weights) total += weight;
  if (total <= 0) return;
  const int width = list->viewport()->width();
  // Whole pixels: the last column takes what the rounding left, so the columns fill the list exactly.
  int used = 0;
  for (size_t column = 0; column < m_weights.size(); ++column) {
    const int size = column + 1 == m_weights.size() ? width - used
                                                     : static_cast<int>(static_cast<int64_t>(width) * m_weights[column] / total);
    if (heads->sectionSize(static_cast<int>(column)) != size) heads->resizeSection(static_cast<int>(column), std::max(size, 0));
    used += size;
  }
}

bool ColumnHeadings::eventFilter(QObject* watched, QEvent* event) {
  if (QAbstractItemView* const list = view(); list && watched == list->viewport() && event->type() == QEvent::Resize)
    fitColumns();
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show ||
      event->type() == QEvent::LayoutRequest)
    scheduleRelayout();
  return QWidget::eventFilter(watched, event);
}

void ColumnHeadings::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ColumnHeadings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

void ColumnHeadings::scheduleRelayout() {
  // Now, for whoever reads the geometry at once, and again once the layouts have settled.
  relayout();
  if (m_pending) return;
  m_pending = true;
  QTimer::singleShot(0, this, [this] {
    m_pending = false;
    relayout();
  });
}

void ColumnHeadings::relayout() {
  QAbstractItemView* const list = view();
  QHeaderView* const heads = header();
  if (!list || !heads) return;
  QWidget* viewport = list->viewport();
  // The viewport's left edge in the strip's coordinates: both sit in one window.
  const int origin = mapFromGlobal(viewport->mapToGlobal(QPoint(0, 0))).x();
  const int height = sizeHint().height();
  for (size_t column = 0; column < m_labels.size(); ++column) {
    QLabel* label = m_labels[column];
    const int logical = static_cast<int>(column);
    if (heads->isSectionHidden(logical) || heads->sectionSize(logical) == 0) {
      label->hide();
      continue;
    }
    const int left = origin + heads->sectionViewportPosition(logical);
    const int right = std::min(left + heads->sectionSize(logical), origin + viewport->width());
    const int shownLeft = std::max(left, origin);
    if (right <= shownLeft) {
      label->hide();
      continue;
    }
    // A column scrolled partly out of sight keeps its heading's start with the column's start.
    label->setGeometry(left, 0, right - left, height);
    label->setVisible(true);
  }
}

QAbstractItemView* ColumnHeadings::view() const { return qobject_cast<QAbstractItemView*>(m_view.data()); }

QHeaderView* ColumnHeadings::header() const { return qobject_cast<QHeaderView*>(m_header.data()); }

}  // namespace common
