/*
 * A fixed-size widget that paints one page of a PageModel it does not own, at a zoom, as a white
 * sheet with a grey shadow; show sets what to draw and resizes the widget to fit.
 */
#include "platform/reporting/preview/pagecanvas.h"

#include <QPainter>

#include "platform/reporting/pagepainter.h"

namespace reporting {

namespace {
constexpr int kShadow = 4;
}

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("pageCanvas")); }

void PageCanvas::show(const PageModel* model, int page, double zoom) {
  m_model = model;
  m_page = page;
  m_zoom = zoom;
  setFixedSize(sizeHint());
  update();
}

QSize PageCanvas::sizeHint() const {
  if (!m_model) return {200, 280};
  const double pixelsPerMm = logicalDpiX() / 25.4 * m_zoom;
  // The shadow adds 4 pixels each way: 210 mm at 96 dpi and zoom 1 gives 794 + 4 = 798 pixels.
  return {static_cast<int>(m_model->setup.width * pixelsPerMm + 0.5) + kShadow, static_cast<int>(m_model->setup.height * pixelsPerMm + 0.5) + kShadow};
}

void PageCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (!m_model || m_page < 0 || m_page >= m_model->pageCount()) return;
  const QRectF sheet(0, 0, width() - kShadow, height() - kShadow);
  painter.fillRect(sheet.translated(kShadow, kShadow), Qt::darkGray);
  painter.fillRect(sheet, Qt::white);
  PagePainter::paint(m_model->pages[static_cast<size_t>(m_page)], m_model->setup, painter, sheet);
}

}  // namespace reporting
