#pragma once
// One page of a report drawn on screen at a zoom, through the same PagePainter as print and PDF.
#include <QWidget>

#include "platform/reporting/pagemodel.h"

namespace reporting {

class PageCanvas : public QWidget {
 public:
  explicit PageCanvas(QWidget* parent = nullptr);
  void show(const PageModel* model, int page, double zoom);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PageModel* m_model = nullptr;
  int m_page = 0;
  double m_zoom = 1.0;
};

}  // namespace reporting
