/*
 * Paints a ChartModel over the whole widget and turns mouse presses into signals: a right press
 * reports the point under the mouse, found by a ChartGeometry built from the same rectangle and
 * model as the painting, so hits match what is drawn.
 */
#include "programs/controlchart/ljchart.h"

#include <QMouseEvent>
#include <QPainter>

namespace trendscope {

LJChart::LJChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LJChart"));
  setMinimumSize(400, 220);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LJChart::setModel(ChartModel model) {
  m_model = std::move(model);
  update();
}

std::optional<ChartGeometry::Hit> LJChart::pointAt(const QPointF& position) const {
  return ChartGeometry(QRectF(rect()), m_model).pointUnder(position);
}

void LJChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintChart(painter, QRectF(rect()), m_model);
}

void LJChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const std::optional<ChartGeometry::Hit> hit = pointAt(event->position());
    emit rightButtonPressed(hit ? hit->series : -1, hit ? hit->point : -1);
  } else if (event->button() == Qt::LeftButton) {
    emit clicked();
  }
  // Other buttons emit nothing; every press still reaches QWidget.
  QWidget::mousePressEvent(event);
}

}  // namespace trendscope
