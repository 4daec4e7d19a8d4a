#pragma once
// The chart control of the graph window: shows a ChartModel through paintChart and signals a
// right-button press (with the point under the mouse, if any) and a left click.
#include "programs/controlchart/chartmodel.h"
#include "programs/controlchart/chartpainter.h"

#include <QWidget>
#include <optional>

namespace trendscope {

class LJChart : public QWidget {
  Q_OBJECT

 public:
  explicit LJChart(QWidget* parent = nullptr);

  const ChartModel& model() const { return m_model; }
  // The whole chart anew, or only its points, labels and titles kept.
  void setModel(ChartModel model);
  ChartModel& editModel() { return m_model; }
  void refresh() { update(); }

  // Where the point under `position` is (widget coordinates), or nothing.
  std::optional<ChartGeometry::Hit> pointAt(const QPointF& position) const;

  QSize sizeHint() const override { return {860, 430}; }

 signals:
  // The right button was pressed over the point `point` of the series `series`; both -1 over no point.
  void rightButtonPressed(int series, int point);
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ChartModel m_model;
};

}  // namespace trendscope
