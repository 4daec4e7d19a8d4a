/*
 * Tests the report preview widget. The first test pages through a two-page sample report with the
 * preview's buttons and label, switches the zoom and saves a screenshot. The second test checks
 * that the page canvas paints nearly the same pixels as the page rendered for output.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include "platform/core/testing/screenshotfolder.h"
#include "platform/reporting/preview/pagecanvas.h"
#include "platform/reporting/preview/reportpreview.h"
#include "platform/reporting/reportdocument.h"
#include "platform/reporting/reportoutput.h"
#include "platform/reporting/tests/samplereport.h"

namespace reporting {
namespace {

using testing::sampleReport;

TEST(ReportPreviewTest, PagesThroughTheReport) {
  // The label checks below expect these 60 rows, with the test changing after 30, to make two
  // pages.
  auto document = sampleReport(60, 30);
  ReportPreview preview;
  preview.resize(900, 700);
  preview.setPages(document->pages());
  auto* label = preview.findChild<QLabel*>(QStringLiteral("pageLabel"));
  auto* next = preview.findChild<QToolButton*>(QStringLiteral("nextPage"));
  auto* previous = preview.findChild<QToolButton*>(QStringLiteral("previousPage"));
  // The children are found by object name, and a missing one stops the test here rather than at a
  // null dereference below.
  ASSERT_TRUE(label && next && previous);
  EXPECT_EQ(label->text(), QStringLiteral("Page 1 of 2"));
  EXPECT_FALSE(previous->isEnabled());
  next->click();
  EXPECT_EQ(preview.currentPage(), 1);
  EXPECT_EQ(label->text(), QStringLiteral("Page 2 of 2"));
  EXPECT_FALSE(next->isEnabled());
  preview.findChild<QComboBox*>(QStringLiteral("zoom"))->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(preview.zoom(), 0.5);
  // The screenshot is saved for inspection, and a failed save prints the path it tried.
  const QString screenshot = platform::testing::screenshotPath(QStringLiteral("reporting-preview.png"));
  EXPECT_TRUE(preview.grab().save(screenshot)) << screenshot.toStdString();
}

// The preview paints the page model through the same painter as the outputs: its canvas and a page
// rendered at the screen's resolution differ in almost no pixel.
TEST(ReportPreviewTest, TheCanvasShowsTheSamePageAsTheRenderedOutput) {
  auto document = sampleReport(10);
  PageCanvas canvas;
  canvas.show(&document->pages(), 0, 1.0);
  const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The page is rendered at the canvas's own logical DPI, so both images use one pixel scale.
  const QImage rendered = ReportOutput::renderPage(document->pages(), 0, canvas.logicalDpiX());
  int differing = 0, compared = 0, inked = 0;
  // Only the overlap of both images is compared, leaving out the canvas's last 4 pixels in each
  // direction.
  for (int y = 0; y < std::min(shown.height() - 4, rendered.height()); ++y)
    for (int x = 0; x < std::min(shown.width() - 4, rendered.width()); ++x) {
      ++compared;
      // Dark pixels of the rendered page are counted, so two blank images cannot pass the
      // comparison.
      inked += qGray(rendered.pixel(x, y)) < 128;
      // A pixel counts as differing only when its grey levels are more than 64 apart, which
      // tolerates antialiasing.
      differing += std::abs(qGray(shown.pixel(x, y)) - qGray(rendered.pixel(x, y))) > 64;
    }
  EXPECT_GT(inked, 500);
  // Fewer than 1 in 500 compared pixels may differ. For example, 200000 compared pixels allow at
  // most 399.
  EXPECT_LT(differing, compared / 500) << differing << " of " << compared;
}

}  // namespace
}  // namespace reporting
