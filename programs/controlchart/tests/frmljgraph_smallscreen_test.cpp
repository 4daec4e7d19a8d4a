// The graph window on a 1024 x 768 screen: the window and its frame stand on the screen's free area,
// on its empty grid and with a chart, and the grid's headings are shown whole.
#include "programs/controlchart/frmljgraph.h"
#include "programs/controlchart/pointsgrid.h"
#include "programs/controlchart/tests/qcgraphtestdata.h"

#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/screenfit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QTemporaryDir>

namespace {

using common::testsupport::standsWithinFreeArea;
using trendscope::frmLJGraph;
using trendscope::PointsGrid;

class GraphWindowSmallScreen : public ::testing::Test {
 protected:
  std::unique_ptr<frmLJGraph> open() {
    frmLJGraph::Options options;
    options.pictureFolder = pictures.path();
    auto window = std::make_unique<frmLJGraph>(options);
    window->show();
    return window;
  }
  // Every heading of a shown column fits its column, with room for the cell's margins.
  static void expectHeadingsWhole(PointsGrid& grid) {
    for (int column = 0; column < grid.columnCount(); ++column) {
      const QString heading = grid.cell(0, column);
      if (grid.isColumnHidden(column) || heading.isEmpty()) continue;
      SCOPED_TRACE(heading.toStdString());
      const QFont font = grid.item(0, column)->font();
      EXPECT_GE(grid.columnWidth(column), QFontMetrics(font).horizontalAdvance(heading) + 8);
    }
  }

  trendscope::testsupport::QCGraphTestData test;
  QTemporaryDir pictures;
};

TEST_F(GraphWindowSmallScreen, TheWindowStandsOnTheScreenAndTheEmptyGridShowsItsHeadingsWhole) {
  // Measured first with the clock twenty days ahead, then a run with the clock right: both dated in the
  // default view, the first one's time marked.
  test.add({.value = 0.52, .analysed = 45945.4});
  test.add({.value = 0.49, .analysed = 45925.4});
  auto window = open();
  EXPECT_TRUE(standsWithinFreeArea(*window)) << "at the start";
  ASSERT_EQ(window->grid().rowCount(), 1);  // the empty grid: the headings alone
  expectHeadingsWhole(window->grid());

  auto* tests = window->findChild<QComboBox*>(QStringLiteral("cboTestNames"));
  ASSERT_NE(tests, nullptr);
  tests->setCurrentIndex(tests->findText(QStringLiteral("TSH")));
  window->cboTestNames_Click();
  ASSERT_EQ(window->grid().rowCount(), 3);
  EXPECT_TRUE(window->grid().cell(1, 2).endsWith(QStringLiteral("(dated later than a run measured after it)")));
  EXPECT_TRUE(standsWithinFreeArea(*window)) << "with a chart";
  expectHeadingsWhole(window->grid());

  // Every command stands whole inside the window, and the picture shows the window as a person sees it.
  QApplication::processEvents();
  std::vector<QWidget*> commands;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->isVisibleTo(window.get())) commands.push_back(button);
  for (QComboBox* list : window->findChildren<QComboBox*>()) commands.push_back(list);
  ASSERT_GE(commands.size(), 12u);
  for (QWidget* command : commands) {
    SCOPED_TRACE(command->objectName().toStdString() + " " + command->metaObject()->className());
    const QRect area(command->mapTo(window.get(), QPoint(0, 0)), command->size());
    EXPECT_TRUE(window->rect().contains(area)) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    EXPECT_GE(command->width(), command->minimumSizeHint().width());
  }
  EXPECT_TRUE(window->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-qcgraph-1024x768.png"))));
}

}  // namespace
