#pragma once
// The chart control of the graph window: shows a ChartModel through paintChart and tells its owner
// about a right-button press (with the point under the mouse, if any) and a left click.
#include "programs/controlchart/chartmodel.h"
#include "programs/controlchart/chartpainter.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace trendscope {

class LJChart : public QWidget {
 public:
  explicit LJChart(QWidget* parent = nullptr);

  const ChartModel& model() const { return m_model; }
  // The whole chart anew, or only its points, labels and titles kept.
  void setModel(ChartModel model);
  ChartModel& editModel() { return m_model; }
  void refresh() { update(); }

  // Where the point under `position` is (widget coordinates), or nothing.
  std::optional<ChartGeometry::Hit> pointAt(const QPointF& position) const;

  std::function<void(std::optional<ChartGeometry::Hit>)> onRightButton;
  std::function<void()> onClick;

  QSize sizeHint() const override { return {860, 430}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ChartModel m_model;
};

}  // namespace trendscope
