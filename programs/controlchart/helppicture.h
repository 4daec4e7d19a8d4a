#pragma once
// The picture of the help dialog: a loaded help picture stretched to the frame, or, when none could be
// loaded, the built-in one (a sample graph window painted by the chart's own painter); over either,
// the pointer lines to the four call-outs. Places are twips of the 13575 × 8625 frame, scaled to the
// widget's size.
#include "programs/controlchart/chartmodel.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <array>

class QLabel;

namespace trendscope {

class HelpPicture : public QWidget {
 public:
  static constexpr double kFrameWidth = 13575, kFrameHeight = 8625;

  explicit HelpPicture(QWidget* parent = nullptr);

  void setPicture(const QImage& picture);
  bool hasLoadedPicture() const { return !m_picture.isNull(); }
  QLabel* callOut(int index) const { return m_callOuts.at(static_cast<size_t>(index)); }

  // The sample graph and where its plotting area lies in the frame (twips): the features the call-outs
  // point at sit where the pointer lines start.
  static ChartModel sampleChart();
  static QRectF samplePlotTwips();
  // Paints the built-in picture into `frame`.
  static void paintBuiltIn(QPainter& painter, const QRectF& frame);

  // Places the call-outs for the widget's size and their texts.
  void placeCallOuts();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointF scaled(double xTwips, double yTwips) const;
  QImage m_picture;
  std::array<QLabel*, 4> m_callOuts{};
};

}  // namespace trendscope
