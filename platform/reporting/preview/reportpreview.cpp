/*
 * A page bar sits above a scroll area holding a PageCanvas; every change of page, zoom or model
 * goes through refresh, which sets the buttons, the label and the canvas from m_model, m_page and
 * m_zoom. The canvas is handed a pointer to m_model, so it draws the copy this widget owns.
 */
#include "platform/reporting/preview/reportpreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/reporting/preview/pagecanvas.h"

namespace reporting {

ReportPreview::ReportPreview(QWidget* parent)
    : QWidget(parent),
      m_previous(new QToolButton(this)),
      m_next(new QToolButton(this)),
      m_pageLabel(new QLabel(this)),
      m_zoomBox(new QComboBox(this)),
      m_scroll(new QScrollArea(this)),
      m_canvas(new PageCanvas) {
  m_previous->setObjectName(QStringLiteral("previousPage"));
  m_previous->setArrowType(Qt::LeftArrow);
  m_previous->setToolTip(tr("Previous page"));
  m_next->setObjectName(QStringLiteral("nextPage"));
  m_next->setArrowType(Qt::RightArrow);
  m_next->setToolTip(tr("Next page"));
  m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
  m_zoomBox->setObjectName(QStringLiteral("zoom"));
  for (int percent : {50, 75, 100, 150, 200}) m_zoomBox->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
  // Index 2 is 100 %, matching the starting m_zoom of 1.0; set before the connection below, it
  // triggers nothing.
  m_zoomBox->setCurrentIndex(2);
  m_scroll->setObjectName(QStringLiteral("pageScroll"));
  m_scroll->setWidget(m_canvas);
  m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_scroll->setBackgroundRole(QPalette::Dark);

  auto* bar = new QHBoxLayout;
  bar->addWidget(m_previous);
  bar->addWidget(m_pageLabel);
  bar->addWidget(m_next);
  bar->addStretch();
  bar->addWidget(m_zoomBox);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(m_scroll, 1);

  connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
  connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
  connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this](int index) { setZoom(m_zoomBox->itemData(index).toDouble()); });
  refresh();
}

void ReportPreview::setPages(const PageModel& model) {
  m_model = model;
  m_page = 0;
  refresh();
}

void ReportPreview::showPage(int page) {
  // Pages out of range are ignored, so the buttons never step past either end; with no pages every
  // request is ignored.
  if (page < 0 || page >= m_model.pageCount()) return;
  m_page = page;
  refresh();
}

void ReportPreview::setZoom(double zoom) {
  if (zoom <= 0) return;
  m_zoom = zoom;
  refresh();
}

void ReportPreview::refresh() {
  const int count = m_model.pageCount();
  m_previous->setEnabled(m_page > 0);
  // With no pages both buttons are disabled and m_page stays 0.
  m_next->setEnabled(m_page + 1 < count);
  m_pageLabel->setText(count ? tr("Page %1 of %2").arg(m_page + 1).arg(count) : tr("No pages"));
  m_canvas->show(&m_model, m_page, m_zoom);
}

}  // namespace reporting
