#pragma once
// A viewer for laid-out report pages: previous and next page, the page number, a zoom, and the page
// itself in a scroll area. It shows the pages that print and PDF output paint, not a copy of them.
// Controls are named for tests: previousPage, nextPage, pageLabel, zoom, pageCanvas.
#include <QWidget>

#include "platform/reporting/pagemodel.h"

class QComboBox;
class QLabel;
class QToolButton;
class QScrollArea;

namespace reporting {

class PageCanvas;

class ReportPreview : public QWidget {
 public:
  explicit ReportPreview(QWidget* parent = nullptr);

  // Shows the pages (kept as a copy) from the first page on; an empty model clears the view.
  void setPages(const PageModel& model);
  const PageModel& pages() const { return m_model; }
  int currentPage() const { return m_page; }
  void showPage(int page);
  double zoom() const { return m_zoom; }
  void setZoom(double zoom);

 private:
  void refresh();

  PageModel m_model;
  int m_page = 0;
  double m_zoom = 1.0;
  QToolButton* m_previous;
  QToolButton* m_next;
  QLabel* m_pageLabel;
  QComboBox* m_zoomBox;
  QScrollArea* m_scroll;
  PageCanvas* m_canvas;
};

}  // namespace reporting
