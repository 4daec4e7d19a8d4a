// The graph window offscreen over the demo databases: its start (Done by the command line, lists,
// prompt, dates), a test choice running down to the chart and grid, a test without controls, a level
// without points, include and exclude from the grid and from the chart's point information, comments
// through the pick list and the editor's events, sorting and the copy, the print options with their
// print-outs read back, the date check, the help dialog, and an error published with its trail.
// Screenshots of each state.
#include "programs/controlchart/frmcomments.h"
#include "programs/common/tests/cataloguewalk.h"
#include "programs/common/tests/heldprintchild.h"
#include "programs/common/tests/widgettestapp.h"
#include "programs/controlchart/frmljgraph.h"
#include "programs/controlchart/frmmoreinfo.h"
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphselection.h"
#include "programs/controlchart/ljchart.h"
#include "programs/controlchart/pointsgrid.h"
#include "programs/controlchart/tests/qcgraphtestdata.h"
#include "programs/controlchart/trendscopefunctions.h"

#include "programs/common/calendarpicker.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/fullfolder.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/windowshots.h"
#include "platform/core/textserver.h"
#include "platform/reporting/reportoutput.h"
#include "platform/reporting/testing/silentprintservice.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <deque>

using namespace trendscope;
using trendscope::testsupport::ControlPoint;
using trendscope::testsupport::QCGraphTestData;

namespace {

int argc = 1;
char programName[] = "frmljgraph_tests";
char* argv[] = {programName, nullptr};

struct Shown {
  QString message;
  int32_t style;
  QString caption;
};

QString pdfText(const QString& path) {
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  if (!pdftotext.waitForFinished(60000)) return {};
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

class GraphWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    setErrorSink([this](const platform::ErrorEventData& record) { published.push_back(record); });
    setMessageHook([this](const QString& message, int32_t style, const QString& caption) {
      shown.push_back({message, style, caption});
      if (onMessage) onMessage();
      if (answers.empty()) return 0;
      const int32_t answer = answers.front();
      answers.pop_front();
      return answer;
    });
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), printFolder.path());
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_REPORTS"),
                                      QStringLiteral(VL_REPORT_LAYOUTS) + QLatin1Char('/'));
    // TSH level 1 (mean 0.50, SD 0.04: the edges 0.34 and 0.66) inside the start range 09/20 to 10/20/2025.
    included = test.add({.value = 0.52, .analysed = 45925.4});
    excluded = test.add({.value = 0.47, .analysed = 45930.4, .usedForQC = false});
    outside = test.add({.value = 0.70, .analysed = 45935.4});
    second = test.add({.value = 0.55, .analysed = 45940.4, .kitID = 1});
  }
  void TearDown() override {
    setErrorSink({});
    setMessageHook({});
  }
  std::unique_ptr<frmLJGraph> open(bool showDone = true) {
    frmLJGraph::Options options;
    options.showDone = showDone;
    options.pictureFolder = pictures.path();
    auto window = std::make_unique<frmLJGraph>(options);
    window->resize(1100, 720);
    window->show();
    QApplication::processEvents();
    return window;
  }
  static void choose(frmLJGraph& window, const QString& test) {
    auto* tests = window.findChild<QComboBox*>(QStringLiteral("cboTestNames"));
    tests->setCurrentIndex(tests->findText(test));
    window.cboTestNames_Click();
    QApplication::processEvents();
  }
  static void shot(QWidget& window, const QString& name) {
    QApplication::processEvents();
    window.grab().save(platform::testing::screenshotPath(name));
  }
  template <typename T>
  static T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static QString text(QWidget& window, const char* label) { return child<QLabel>(window, label)->text(); }
  // Shows the message in the program's own box above `above`, saves its picture as `file`, and answers OK.
  static void shotOfTheBox(const Shown& message, QWidget* above, const QString& file) {
    QTimer::singleShot(0, [file] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
      shot(*box, file);
      child<QPushButton>(*box, "SScmdAction0")->click();
    });
    DisplayMessage(message.message, message.style, above, message.caption);
  }
  // The chart's series and point of the result, as a right click on it names them; -1 and -1 without it.
  static std::pair<int, int> chartPointOf(const frmLJGraph& window, int32_t resultID) {
    for (size_t s = 0; s < window.series().size(); ++s)
      for (size_t i = 0; i < window.series()[s].atPoints.size(); ++i)
        if (window.series()[s].atPoints[i].lResultID == resultID) return {static_cast<int>(s), static_cast<int>(i)};
    return {-1, -1};
  }
  // Types a new wording of the chosen comment into the editor's text box and presses Return.
  static void retype(frmComments& editor, const QString& text) {
    auto* box = editor.findChild<QLineEdit*>(QStringLiteral("txtComment"));
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }
  // Window B's editor does `other` to Gamma (entry 3) and closes while window A's editor, open since
  // before, still lists Gamma as it was; then A's editor chooses Gamma and does `act`.
  void changeBehindTheEditor(frmLJGraph& windowA, frmLJGraph& windowB, const std::function<void(frmComments&)>& other,
                             const std::function<void(frmComments&)>& act) {
    windowB.cmdComments_Click();
    windowB.commentEditor()->lstComments_Click(3);
    other(*windowB.commentEditor());
    windowB.commentEditor()->cmdClose_Click();
    ASSERT_TRUE(shown.empty());
    frmComments& editorA = *windowA.commentEditor();
    editorA.lstComments_Click(3);
    ASSERT_EQ(child<QLineEdit>(editorA, "txtComment")->text(), QStringLiteral("Gamma"));
    act(editorA);
  }
  // Waits while a print command's print-outs are made off the window's thread.
  static void printed(frmLJGraph& window) {
    if (!window.isPrinting()) return;
    QSignalSpy finished(&window, &frmLJGraph::printFinished);
    ASSERT_TRUE(finished.wait(120000));
  }

  QCGraphTestData test;
  QTemporaryDir printFolder;
  QTemporaryDir pictures;
  platform::TextServer texts{0};
  std::vector<platform::ErrorEventData> published;
  std::vector<Shown> shown;
  std::deque<int32_t> answers;
  std::function<void()> onMessage;
  int32_t included = 0, excluded = 0, outside = 0, second = 0;
};

}  // namespace

TEST(TestNameParts, SplitAtTheFirstBlankOnly) {
  const struct {
    const char* text;
    const char* part1;
    const char* part2;
  } cases[] = {{"TSH", "TSH", ""}, {"Free T4", "Free", "T4"}, {"Anti TG  IgG", "Anti", "TG  IgG"}, {"A B C", "A", "B C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [part1, part2] = frmLJGraph::splitTestName(QString::fromLatin1(c.text));
    EXPECT_EQ(part1, QString::fromLatin1(c.part1));
    EXPECT_EQ(part2, QString::fromLatin1(c.part2));
  }
}

TEST_F(GraphWindow, StartsWaitingForATestWithDoneAsTheCommandLineSays) {
  auto window = open(true);
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(child<QPushButton>(*window, "cmdDone")->isVisible());
  auto* tests = child<QComboBox>(*window, "cboTestNames");
  QStringList names;
  for (int i = 0; i < tests->count(); ++i) names << tests->itemText(i);
  EXPECT_EQ(names, QStringList({"CORT", "FPSA", "FT4", "TPSA", "TSH"}));
  EXPECT_EQ(tests->itemData(tests->findText("TSH")).toInt(), 1);
  for (const char* list : {"cboControlNames", "cboControlLots", "cboControlLevels"}) {
    EXPECT_FALSE(child<QComboBox>(*window, list)->isEnabled()) << list;
    EXPECT_EQ(child<QComboBox>(*window, list)->count(), 0) << list;
  }
  EXPECT_FALSE(window->chart().isVisible());
  EXPECT_EQ(text(*window, "lblMessage"), texts.GetText(493));
  EXPECT_EQ(window->windowTitle(), texts.GetText(302));
  EXPECT_EQ(window->startDateText(), QStringLiteral("09/20/2025"));
  EXPECT_EQ(window->endDateText(), QStringLiteral("10/20/2025"));
  EXPECT_EQ(text(*window, "lblStartDate"), QStringLiteral("2025/09/20"));
  EXPECT_EQ(text(*window, "lblEndDate"), QStringLiteral("2025/10/20"));
  EXPECT_EQ(window->grid().rowCount(), 1);
  EXPECT_EQ(tests->currentIndex(), -1);  // no test chosen yet
  EXPECT_TRUE(child<QRadioButton>(*window, "optPrint2")->isChecked());
  shot(*window, "frmljgraph-start.png");

  auto hidden = open(false);
  EXPECT_FALSE(child<QPushButton>(*hidden, "cmdDone")->isVisible());
}

TEST_F(GraphWindow, ATestChoiceRunsDownToTheChartGridAndStatistics) {
  auto window = open();
  choose(*window, "TSH");
  ASSERT_TRUE(published.empty()) << published[0].Source.toStdString();
  EXPECT_EQ(child<QComboBox>(*window, "cboControlNames")->currentText(), QStringLiteral("Thyroid Control"));
  EXPECT_EQ(child<QComboBox>(*window, "cboControlLots")->currentText(), QStringLiteral("TC2411"));
  EXPECT_EQ(child<QComboBox>(*window, "cboControlLevels")->currentText(), QStringLiteral("1"));
  EXPECT_EQ(window->selection().TestNamePart1(), QStringLiteral("TSH"));
  EXPECT_TRUE(window->selection().TestNamePart2().isEmpty());
  EXPECT_TRUE(window->chart().isVisible());
  EXPECT_FALSE(child<QLabel>(*window, "lblMessage")->isVisible());
  ASSERT_EQ(window->grid().dataRows(), 4);
  const int outsideRow = window->grid().RowNumber(outside);
  EXPECT_EQ(window->grid().cell(outsideRow, 0), QStringLiteral("-"));
  EXPECT_EQ(window->grid().background(outsideRow, 1), PointsGrid::kOutside);
  EXPECT_EQ(window->grid().cell(window->grid().RowNumber(excluded), 0), QStringLiteral("-"));
  EXPECT_EQ(text(*window, "lblTargetMean"), window->graphData().TargetMeanText());
  EXPECT_FALSE(text(*window, "lblTargetMean").isEmpty());
  EXPECT_EQ(text(*window, "lblNumOfPoints"), QStringLiteral("2"));
  EXPECT_FALSE(text(*window, "lblActualMean").isEmpty());

  // The chart: mean ± 4 SD, lines at the limits and the mean, every series with all n positions, the
  // outside point on its edge, the excluded one hidden.
  const ChartModel& model = window->chart().model();
  EXPECT_DOUBLE_EQ(model.yMinimum, 0.34);
  EXPECT_DOUBLE_EQ(model.yMaximum, 0.66);
  ASSERT_EQ(model.lines.size(), 3u);
  EXPECT_DOUBLE_EQ(model.lines[2].value, 0.50);
  EXPECT_EQ(model.lines[0].label, texts.GetText(253));
  EXPECT_EQ(model.xMaximum, 30);
  EXPECT_EQ(model.xStep, 3);
  EXPECT_EQ(model.topTitle, window->graphData().TopTitle());
  EXPECT_EQ(model.valueTitle, texts.GetText(459) + window->graphData().TitleSuffix());
  std::map<int32_t, std::optional<double>> placed;
  for (size_t s = 0; s < window->series().size(); ++s) {
    ASSERT_EQ(model.series[s].points.size(), 4u);
    for (size_t i = 0; i < window->series()[s].atPoints.size(); ++i)
      placed[window->series()[s].atPoints[i].lResultID] = model.series[s].points[i].value;
  }
  EXPECT_EQ(placed.at(included), std::optional<double>(0.52));
  EXPECT_EQ(placed.at(excluded), std::nullopt);
  EXPECT_DOUBLE_EQ(placed.at(outside).value(), 0.66);
  shot(*window, "frmljgraph-chart.png");
  common::testsupport::shootAtScreenSizes(*window, QStringLiteral("vl-qcgraph-window"));
}

TEST_F(GraphWindow, ATestWithoutControlsSaysSoAndEmptiesTheOtherLists) {
  auto window = open();
  choose(*window, "TSH");
  choose(*window, "CORT");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(557) + "\n" + texts.GetText(406));
  EXPECT_EQ(shown[0].caption, texts.GetText(346));
  EXPECT_EQ(child<QComboBox>(*window, "cboControlLots")->count(), 0);
  EXPECT_EQ(child<QComboBox>(*window, "cboControlLevels")->count(), 0);
  EXPECT_FALSE(window->chart().isVisible());
  EXPECT_EQ(text(*window, "lblMessage"), texts.GetText(353));
  EXPECT_EQ(window->grid().rowCount(), 1);
  EXPECT_TRUE(text(*window, "lblTargetMean").isEmpty());
  shot(*window, "frmljgraph-nocontrols.png");
}

TEST_F(GraphWindow, ALevelWithoutPointsShowsTheClearedScreen) {
  auto window = open();
  choose(*window, "TSH");
  auto* levels = child<QComboBox>(*window, "cboControlLevels");
  levels->setCurrentIndex(levels->findText("2"));
  window->cboControlLevels_Click();
  EXPECT_FALSE(window->chart().isVisible());
  EXPECT_EQ(text(*window, "lblMessage"), texts.GetText(353));
  EXPECT_EQ(window->grid().rowCount(), 1);
  EXPECT_TRUE(text(*window, "lblActualMean").isEmpty());
  shot(*window, "frmljgraph-nopoints.png");
}

TEST_F(GraphWindow, IncludeAndExcludeFromTheGridFollowInStoreChartAndStatistics) {
  auto window = open();
  choose(*window, "TSH");
  const QString target = text(*window, "lblTargetSD");
  const int row = window->grid().RowNumber(included);
  window->grdPoints_Click(row, 0);
  EXPECT_EQ(window->grid().cell(row, 0), QStringLiteral("-"));
  EXPECT_EQ(window->grid().background(row, 1), PointsGrid::kExcluded);
  EXPECT_FALSE(test.usedForQC(included));
  EXPECT_EQ(text(*window, "lblNumOfPoints"), QStringLiteral("1"));
  EXPECT_EQ(text(*window, "lblTargetSD"), target);
  ASSERT_FALSE(test.inclusionLog().isEmpty());
  window->grdPoints_Click(row, 0);
  EXPECT_EQ(window->grid().cell(row, 0), QStringLiteral("+"));
  EXPECT_EQ(window->grid().background(row, 1), PointsGrid::kIncluded);
  EXPECT_TRUE(test.usedForQC(included));
  EXPECT_EQ(text(*window, "lblNumOfPoints"), QStringLiteral("2"));
  // A point outside ± 4 SD cannot be included.
  const int outsideRow = window->grid().RowNumber(outside);
  window->grdPoints_Click(outsideRow, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(564));
  EXPECT_EQ(shown[0].caption, texts.GetText(1312));
  EXPECT_EQ(window->grid().cell(outsideRow, 0), QStringLiteral("-"));
  EXPECT_TRUE(published.empty());
}

// The chart's mouse presses reach the window through its signals: the right button over a point names
// that point (and the window asks about it), over no point names none; the left button is a click.
TEST_F(GraphWindow, TheChartsPressesComeAsSignalsThatTheWindowAnswers) {
  auto window = open();
  choose(*window, "TSH");
  LJChart& chart = window->chart();
  QPoint onPoint(-1, -1);
  std::optional<ChartGeometry::Hit> hit;
  for (int y = 0; y < chart.height() && !hit; ++y)
    for (int x = 0; x < chart.width() && !hit; ++x)
      if ((hit = chart.pointAt(QPointF(x, y)))) onPoint = QPoint(x, y);
  ASSERT_TRUE(hit.has_value());
  QSignalSpy right(&chart, &LJChart::rightButtonPressed);
  QSignalSpy left(&chart, &LJChart::clicked);
  answers = {1};  // No: the point stays as it is
  QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, onPoint);
  ASSERT_EQ(right.count(), 1);
  EXPECT_EQ(right.at(0).at(0).toInt(), hit->series);
  EXPECT_EQ(right.at(0).at(1).toInt(), hit->point);
  EXPECT_EQ(shown.size(), 1u);
  QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
  ASSERT_EQ(right.count(), 2);
  EXPECT_EQ(right.at(1).at(0).toInt(), -1);
  EXPECT_EQ(right.at(1).at(1).toInt(), -1);
  EXPECT_EQ(shown.size(), 1u);  // nothing under the mouse: nothing asked
  QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, onPoint);
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(right.count(), 2);
}

TEST_F(GraphWindow, ThePointInformationAsksBeforeExcludingWithTheRowGreenMeanwhile) {
  auto window = open();
  choose(*window, "TSH");
  const auto [seriesIndex, pointIndex] = chartPointOf(*window, included);
  ASSERT_GE(seriesIndex, 0);
  const int row = window->grid().RowNumber(included);
  QColor during;
  onMessage = [&] { during = window->grid().background(row, 1); };
  answers = {1};  // No
  window->LJChart_RightButton(seriesIndex, pointIndex);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].style, STYLE_YES_NO);
  EXPECT_EQ(shown[0].caption, texts.GetText(413));
  EXPECT_EQ(during, PointsGrid::kQuestion);
  EXPECT_EQ(window->grid().background(row, 1), PointsGrid::kIncluded);
  EXPECT_TRUE(test.usedForQC(included));
  answers = {0};  // Yes
  window->LJChart_RightButton(seriesIndex, pointIndex);
  EXPECT_EQ(window->grid().background(row, 1), PointsGrid::kExcluded);
  EXPECT_EQ(window->grid().cell(row, 0), QStringLiteral("-"));
  EXPECT_FALSE(test.usedForQC(included));
  // Nothing under the mouse: nothing asked.
  window->LJChart_RightButton(-1, -1);
  EXPECT_EQ(shown.size(), 2u);
}

// The program's end while the point information asks "Exclude this point from the QC statistics?": the
// graph window started and ended as vl-qcgraph is (ProgramStart), its own box open, and the program ended
// by SIGTERM or a hang-up (its terminal closed). The question ends unanswered, which is No: the point
// stays included and the event log has no change of it. Run as a child process of the test below.
constexpr const char* kQuestionEndChild = "VL_QCGRAPH_QUESTION_END_CHILD";
constexpr const char* kQuestionOpen = "the point's exclude question is open";

TEST_F(GraphWindow, QuestionEndChild) {
  if (!common::testsupport::isSignalledChild(kQuestionEndChild)) GTEST_SKIP() << "the program of the end test: runs only as its child";
  setMessageHook({});  // the program's own box
  common::ProgramStart start({QStringLiteral("vl-qcgraph"), QStringLiteral("QC Graph"), QString()});
  ASSERT_EQ(common::testsupport::startProgram(start), common::ProgramStart::kDone);
  int code = -1;
  {
    auto window = open();
    choose(*window, "TSH");
    const std::pair<int, int> point = chartPointOf(*window, included);
    ASSERT_GE(point.first, 0);
    ASSERT_TRUE(test.usedForQC(included));
    QString asked;
    common::testsupport::whenModal([&asked](QWidget& box) {
      asked = box.findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
      common::testsupport::sayReady(kQuestionOpen);
    });
    QTimer::singleShot(0, window.get(), [&] { window->LJChart_RightButton(point.first, point.second); });
    code = start.exec();
    EXPECT_TRUE(asked.contains(texts.GetText(2301))) << asked.toStdString();
  }
  EXPECT_EQ(code, common::ProgramStart::kDone);
  EXPECT_TRUE(test.usedForQC(included));
  EXPECT_TRUE(test.inclusionLog().isEmpty());
  EXPECT_TRUE(published.empty());
}

TEST_F(GraphWindow, AnEndWhileThePointQuestionIsOpenAnswersNoAndStoresNothing) {
  using common::testsupport::EndBy;
  for (const EndBy end : {EndBy::Signal, EndBy::HangUp}) {
    SCOPED_TRACE(common::testsupport::nameOf(end));
    const common::testsupport::SignalledChild child =
        common::testsupport::runAndEnd(kQuestionEndChild, QStringLiteral("GraphWindow.QuestionEndChild"), kQuestionOpen, end, 120000);
    ASSERT_TRUE(child.ready) << child.output.toStdString();
    ASSERT_TRUE(child.ended) << "still running 120 s after its end\n" << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  }
}

TEST_F(GraphWindow, CommentsFollowThePickListAndTheEditorsEvents) {
  auto window = open();
  choose(*window, "TSH");
  QListWidget& pick = window->pickList();
  ASSERT_GE(pick.count(), 1);
  // A new comment from the editor, then chosen for two rows through the pick list.
  frmComments* editor = window->commentEditor();
  ASSERT_NE(editor, nullptr);
  window->cmdComments_Click();
  EXPECT_FALSE(window->isEnabled());
  EXPECT_TRUE(editor->isVisible());
  // The editor's refusal reaches the program's message box through the graph window.
  editor->lstComments_Click(0);
  editor->cmdDelete_Click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(624));
  EXPECT_EQ(pick.count(), 1);
  editor->lstComments_Click(0);
  editor->cmdAdd_Click();  // entry 0 selected and unchanged: a new entry at position 1
  ASSERT_EQ(pick.count(), 2);
  EXPECT_EQ(pick.item(1)->text(), texts.GetText(341));
  const int32_t id = pick.item(1)->data(Qt::UserRole).toInt();
  EXPECT_GT(id, 0);
  shot(*editor, "frmcomments-from-graph.png");
  editor->cmdClose_Click();
  EXPECT_TRUE(window->isEnabled());

  const int rowA = window->grid().RowNumber(included), rowB = window->grid().RowNumber(second);
  for (int row : {rowA, rowB}) {
    window->grdPoints_Click(row, PointsGrid::kComment);
    EXPECT_TRUE(pick.isVisible());
    window->grid().setCurrentCell(row, PointsGrid::kComment);
    window->lstComments_Click(1);
    EXPECT_FALSE(pick.isVisible());
    EXPECT_EQ(window->grid().cell(row, PointsGrid::kComment), texts.GetText(341));
    EXPECT_EQ(window->grid().cell(row, PointsGrid::kCommentID), QString::number(id));
  }
  EXPECT_EQ(test.commentOf(included), id);
  window->CommentEdited(1, id, QStringLiteral("Pipette checked"));
  EXPECT_EQ(pick.item(1)->text(), QStringLiteral("Pipette checked"));
  EXPECT_EQ(window->grid().cell(rowA, PointsGrid::kComment), QStringLiteral("Pipette checked"));
  EXPECT_EQ(window->grid().cell(rowB, PointsGrid::kComment), QStringLiteral("Pipette checked"));
  window->CommentDeleted(1, id);
  EXPECT_EQ(pick.count(), 1);
  for (int row : {rowA, rowB}) {
    EXPECT_EQ(window->grid().cell(row, PointsGrid::kComment), pick.item(0)->text());
    EXPECT_EQ(window->grid().cell(row, PointsGrid::kCommentID), QString::number(pick.item(0)->data(Qt::UserRole).toInt()));
  }
  EXPECT_TRUE(published.empty());
}

// Two graph windows on one database: window B's editor removes a comment that window A still offers.
// Choosing it in A stores nothing; A says so in a box, its pick list and editor are read again, and the
// point shows the comment it carries as stored.
TEST_F(GraphWindow, ACommentAnotherWindowRemovedIsNotShownAsChosenAndThePersonIsTold) {
  test.database().execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Alpha', 1), ('Beta', 2)");
  const int32_t alpha = test.database().scalar("SELECT QCCom_ID FROM QCComments WHERE QCCom_Text = 'Alpha'").toInt();
  const int32_t beta = test.database().scalar("SELECT QCCom_ID FROM QCComments WHERE QCCom_Text = 'Beta'").toInt();
  test.database().execute("UPDATE ControlLevelResults SET CLR_CommentID = ? WHERE CLR_ResultsID = ?", {alpha, included});
  auto windowA = open();
  auto windowB = open();
  choose(*windowA, "TSH");
  choose(*windowB, "TSH");
  QListWidget& pickA = windowA->pickList();
  ASSERT_EQ(pickA.count(), 3);
  const int row = windowA->grid().RowNumber(included);
  EXPECT_EQ(windowA->grid().cell(row, PointsGrid::kComment), QStringLiteral("Alpha"));
  // A's editor was shown once already: it read the list then.
  windowA->cmdComments_Click();
  windowA->commentEditor()->cmdClose_Click();

  windowB->cmdComments_Click();
  frmComments* editorB = windowB->commentEditor();
  editorB->lstComments_Click(2);
  editorB->cmdDelete_Click();
  editorB->cmdClose_Click();
  ASSERT_EQ(test.database().scalar("SELECT COUNT(*) FROM QCComments WHERE QCCom_ID = ?", {beta}).toInt(), 0);
  ASSERT_TRUE(shown.empty());

  windowA->grdPoints_Click(row, PointsGrid::kComment);
  windowA->grid().setCurrentCell(row, PointsGrid::kComment);
  ASSERT_EQ(pickA.item(2)->text(), QStringLiteral("Beta"));
  windowA->lstComments_Click(2);
  EXPECT_EQ(test.commentOf(included), alpha);
  EXPECT_EQ(windowA->grid().cell(row, PointsGrid::kComment), QStringLiteral("Alpha"));
  EXPECT_EQ(windowA->grid().cell(row, PointsGrid::kCommentID), QString::number(alpha));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(2307).arg(QStringLiteral("Beta")));
  EXPECT_EQ(shown[0].style, STYLE_OK);
  EXPECT_EQ(pickA.count(), 2);
  EXPECT_EQ(pickA.findItems(QStringLiteral("Beta"), Qt::MatchExactly).size(), 0);
  // The editor of A no longer offers it either.
  windowA->cmdComments_Click();
  QListWidget* editorList = windowA->commentEditor()->findChild<QListWidget*>(QStringLiteral("lstComments"));
  ASSERT_NE(editorList, nullptr);
  EXPECT_EQ(editorList->count(), 2);
  EXPECT_EQ(editorList->findItems(QStringLiteral("Beta"), Qt::MatchExactly).size(), 0);
  windowA->commentEditor()->cmdClose_Click();
  EXPECT_TRUE(published.empty()) << published[0].AdditionalString.toStdString();

  // The program's own box, as the person sees it.
  setMessageHook({});
  shotOfTheBox(shown[0], windowA.get(), QStringLiteral("vl-qcgraph-comment-not-stored.png"));
}

// Two graph windows on one database, window A's comment editor open while B's editor removes "Gamma".
// In A the person rewords Gamma (typed, then Return) or removes it: nothing is stored, A's editor says
// so in a box naming what was not stored, and A's editor, pick list and grid are read again.
TEST_F(GraphWindow, AnEditOrRemovalOfACommentAnotherWindowRemovedIsToldAndTheListsAreReadAgain) {
  test.database().execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Alpha', 1), ('Beta', 2)");
  auto windowA = open();
  auto windowB = open();
  choose(*windowA, "TSH");
  choose(*windowB, "TSH");
  const struct {
    const char* name;
    std::function<void(frmComments& editor)> act;
    QString said;
    QString caption;
  } cases[] = {
      {"reworded by Return", [](frmComments& editor) { retype(editor, QStringLiteral("Gamma two")); },
       texts.GetText(2308).arg(QStringLiteral("Gamma"), QStringLiteral("Gamma two")), texts.GetText(38)},
      {"removed by Delete", [](frmComments& editor) { child<QPushButton>(editor, "cmdDelete")->click(); },
       texts.GetText(2309).arg(QStringLiteral("Gamma")), texts.GetText(176)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    test.database().execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Gamma', 3)");
    const int32_t gamma = test.database().scalar("SELECT QCCom_ID FROM QCComments WHERE QCCom_Text = 'Gamma'").toInt();
    test.database().execute("UPDATE ControlLevelResults SET CLR_CommentID = ? WHERE CLR_ResultsID = ?", {gamma, included});
    choose(*windowA, "TSH");
    const int row = windowA->grid().RowNumber(included);
    ASSERT_EQ(windowA->grid().cell(row, PointsGrid::kComment), QStringLiteral("Gamma"));
    windowA->cmdComments_Click();
    frmComments* editorA = windowA->commentEditor();
    QListWidget* listA = child<QListWidget>(*editorA, "lstComments");
    ASSERT_EQ(listA->count(), 4);
    ASSERT_EQ(windowA->pickList().count(), 4);

    changeBehindTheEditor(*windowA, *windowB, [](frmComments& editor) { editor.cmdDelete_Click(); }, c.act);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, c.said);
    EXPECT_EQ(shown[0].caption, c.caption);
    EXPECT_EQ(shown[0].style, STYLE_OK);
    EXPECT_EQ(test.database().scalar("SELECT group_concat(QCCom_Text) FROM (SELECT QCCom_Text FROM QCComments ORDER BY QCCom_Order)").toString(),
              QStringLiteral("Alpha,Beta"));
    EXPECT_EQ(listA->count(), 3);
    EXPECT_TRUE(listA->findItems(QStringLiteral("Gamma"), Qt::MatchExactly).isEmpty());
    EXPECT_EQ(windowA->pickList().count(), 3);
    EXPECT_TRUE(windowA->pickList().findItems(QStringLiteral("Gamma"), Qt::MatchExactly).isEmpty());
    EXPECT_EQ(windowA->grid().cell(row, PointsGrid::kComment), windowA->pickList().item(0)->text());
    EXPECT_EQ(windowA->grid().cell(row, PointsGrid::kCommentID), QStringLiteral("0"));
    shot(*editorA, QStringLiteral("vl-qcgraph-editor-comment-gone.png"));
    editorA->cmdClose_Click();
  }
  EXPECT_TRUE(published.empty()) << published[0].AdditionalString.toStdString();

  // The program's own box over the editor, as the person sees it.
  setMessageHook({});
  windowA->cmdComments_Click();
  shotOfTheBox({cases[0].said, STYLE_OK, cases[0].caption}, windowA->commentEditor(),
               QStringLiteral("vl-qcgraph-editor-comment-gone-box.png"));
  windowA->commentEditor()->cmdClose_Click();
}

// Two graph windows on one database, both editors open on Alpha, Beta, Gamma: B rewords Gamma and
// closes. A's change to Gamma as A read it (reworded or removed) stores nothing: A says what is stored,
// shows it chosen in its list, and stores a change only once the person makes it again.
TEST_F(GraphWindow, AChangeToACommentAnotherWindowRewordedIsToldAndStoresNothingUntilMadeAgain) {
  auto windowA = open();
  auto windowB = open();
  const auto storedTexts = [this] {
    return test.database()
        .scalar("SELECT group_concat(QCCom_Text) FROM (SELECT QCCom_Text FROM QCComments ORDER BY QCCom_Order, QCCom_ID)")
        .toString();
  };
  const struct {
    const char* name;
    std::function<void(frmComments& editor)> act;
    QString said;
    QString caption;
    QString storedAfterAgain;  // once the person makes the change again
  } cases[] = {
      {"reworded by Return", [](frmComments& editor) { retype(editor, QStringLiteral("Gamma A")); },
       texts.GetText(2311).arg(QStringLiteral("Gamma"), QStringLiteral("Gamma B"), QStringLiteral("Gamma A")),
       texts.GetText(38), QStringLiteral("Alpha,Beta,Gamma A")},
      {"removed by Delete", [](frmComments& editor) { child<QPushButton>(editor, "cmdDelete")->click(); },
       texts.GetText(2312).arg(QStringLiteral("Gamma"), QStringLiteral("Gamma B")), texts.GetText(176),
       QStringLiteral("Alpha,Beta")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    test.database().execute("DELETE FROM QCComments");
    test.database().execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Alpha', 1), ('Beta', 2), ('Gamma', 3)");
    const int32_t gamma = test.database().scalar("SELECT QCCom_ID FROM QCComments WHERE QCCom_Text = 'Gamma'").toInt();
    test.database().execute("UPDATE ControlLevelResults SET CLR_CommentID = ? WHERE CLR_ResultsID = ?", {gamma, included});
    choose(*windowA, "TSH");
    choose(*windowB, "TSH");
    const int row = windowA->grid().RowNumber(included);
    windowA->cmdComments_Click();
    frmComments* editorA = windowA->commentEditor();
    QListWidget* listA = child<QListWidget>(*editorA, "lstComments");
    ASSERT_EQ(listA->count(), 4);

    changeBehindTheEditor(*windowA, *windowB, [](frmComments& editor) { retype(editor, QStringLiteral("Gamma B")); },
                          c.act);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, c.said);
    EXPECT_EQ(shown[0].caption, c.caption);
    EXPECT_EQ(storedTexts(), QStringLiteral("Alpha,Beta,Gamma B"));
    EXPECT_EQ(test.commentOf(included), gamma);
    // The stored text shown, chosen, in the editor, the pick list and the point that carries it.
    ASSERT_EQ(listA->count(), 4);
    EXPECT_EQ(listA->item(3)->text(), QStringLiteral("Gamma B"));
    EXPECT_EQ(listA->currentRow(), 3);
    EXPECT_EQ(child<QLineEdit>(*editorA, "txtComment")->text(), QStringLiteral("Gamma B"));
    EXPECT_EQ(windowA->pickList().item(3)->text(), QStringLiteral("Gamma B"));
    EXPECT_EQ(windowA->grid().cell(row, PointsGrid::kComment), QStringLiteral("Gamma B"));
    shot(*editorA, QStringLiteral("vl-qcgraph-editor-comment-changed.png"));

    // Made again on what is stored now, the change is stored.
    c.act(*editorA);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(storedTexts(), c.storedAfterAgain);
    editorA->cmdClose_Click();
  }
  EXPECT_TRUE(published.empty()) << published[0].AdditionalString.toStdString();
}

// An editor that read the list before another window's editor added a comment stores, when it closes,
// its own order with the added comment kept where the other put it: every stored comment has a place of
// its own.
TEST_F(GraphWindow, AnOlderEditorClosedAfterAnotherAddedACommentGivesEveryCommentItsOwnPlace) {
  test.database().execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Alpha', 1), ('Beta', 2), ('Gamma', 3)");
  auto windowA = open();
  auto windowB = open();
  choose(*windowA, "TSH");
  choose(*windowB, "TSH");
  windowA->cmdComments_Click();
  frmComments* editorA = windowA->commentEditor();
  // A moves nothing but reads Alpha, Beta, Gamma; B adds a comment before Beta and one at the start.
  windowB->cmdComments_Click();
  frmComments* editorB = windowB->commentEditor();
  editorB->lstComments_Click(2);
  editorB->cmdAdd_Click();
  editorB->lstComments_Click(0);
  editorB->cmdAdd_Click();
  editorB->cmdClose_Click();
  const QString added = texts.GetText(341);
  const QString byB = QStringList{added, QStringLiteral("Alpha"), added, QStringLiteral("Beta"), QStringLiteral("Gamma")}.join(',');
  const auto storedOrder = [this] {
    return test.database()
        .scalar("SELECT group_concat(QCCom_Text) FROM (SELECT QCCom_Text FROM QCComments ORDER BY QCCom_Order, QCCom_ID)")
        .toString();
  };
  ASSERT_EQ(storedOrder(), byB);
  ASSERT_EQ(child<QListWidget>(*editorA, "lstComments")->count(), 4);
  editorA->cmdClose_Click();
  EXPECT_EQ(test.database().scalar("SELECT COUNT(DISTINCT QCCom_Order) FROM QCComments").toInt(), 5);
  EXPECT_EQ(test.database().scalar("SELECT group_concat(QCCom_Order) FROM (SELECT QCCom_Order FROM QCComments ORDER BY QCCom_Order)").toString(),
            QStringLiteral("1,2,3,4,5"));
  EXPECT_EQ(storedOrder(), byB);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(published.empty());
}

// The window from the keyboard alone: Tab leaves the grid and reaches every command of the window;
// Space, Return and Enter on a row's indicator do what a click does (an outside point says why it stays
// out), and on its comment open the pick list, which the keys choose from.
TEST_F(GraphWindow, TheKeyboardReachesEveryCommandAndActsOnTheGridAsAClickDoes) {
  auto window = open();
  choose(*window, "TSH");
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  PointsGrid& grid = window->grid();
  grid.setFocus();
  ASSERT_TRUE(grid.hasFocus());
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_FALSE(grid.hasFocus()) << "Tab leaves the grid at once";

  // Round the window by Tab: every command is reached, and the round comes back.
  std::vector<QWidget*> reached;
  for (int press = 0; press < 60; ++press) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (std::find(reached.begin(), reached.end(), focus) != reached.end()) break;
    reached.push_back(focus);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  const auto wasReached = [&](QWidget* widget) { return std::find(reached.begin(), reached.end(), widget) != reached.end(); };
  auto* toolbar = child<QToolBar>(*window, "tlbChart");
  for (const char* name : {"cboTestNames", "cboControlNames", "cboControlLots", "cboControlLevels", "lblStartDate",
                           "lblEndDate", "grdPoints", "cmdComments", "cmdReadGraph", "cmdDone"})
    EXPECT_TRUE(wasReached(child<QWidget>(*window, name))) << name << " " << [&] {
      QStringList names;
      for (QWidget* w : reached) names << w->objectName() + ":" + w->metaObject()->className();
      return names.join(' ').toStdString();
    }();
  // The print options as one stop (the arrow keys choose among them).
  EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), [](QWidget* w) { return w->objectName().startsWith("optPrint"); }));
  for (const char* name : {"cmdCopy", "cmdPrintChart"})
    EXPECT_TRUE(wasReached(toolbar->widgetForAction(child<QAction>(*window, name)))) << name;

  // The copy from its button by Space, as a click.
  QApplication::clipboard()->clear();
  QTest::keyClick(toolbar->widgetForAction(child<QAction>(*window, "cmdCopy")), Qt::Key_Space);
  EXPECT_EQ(QApplication::clipboard()->text(), grid.GetGridData());

  // Exclude and include again by each key.
  const int row = grid.RowNumber(included);
  const struct {
    Qt::Key key;
    const char* name;
  } keys[] = {{Qt::Key_Space, "Space"}, {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}};
  for (const auto& [key, name] : keys) {
    SCOPED_TRACE(name);
    for (const bool excluding : {true, false}) {
      grid.setFocus();
      grid.setCurrentCell(row, PointsGrid::kIndicator);
      QTest::keyClick(&grid, key);
      EXPECT_EQ(grid.cell(row, PointsGrid::kIndicator), excluding ? QStringLiteral("-") : QStringLiteral("+"));
      EXPECT_EQ(test.usedForQC(included), !excluding);
      EXPECT_EQ(text(*window, "lblNumOfPoints"), excluding ? QStringLiteral("1") : QStringLiteral("2"));
    }
  }
  const int outsideRow = grid.RowNumber(outside);
  grid.setCurrentCell(outsideRow, PointsGrid::kIndicator);
  QTest::keyClick(&grid, Qt::Key_Space);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(564));
  EXPECT_EQ(grid.cell(outsideRow, PointsGrid::kIndicator), QStringLiteral("-"));

  // A comment chosen from the pick list by the keys; Escape closes it with nothing chosen.
  test.database().execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Alpha', 1), ('Beta', 2)");
  window->CommentsReadAgain();
  QListWidget& pick = window->pickList();
  grid.setCurrentCell(row, PointsGrid::kComment);
  QTest::keyClick(&grid, Qt::Key_Return);
  ASSERT_TRUE(pick.isVisible());
  ASSERT_TRUE(pick.hasFocus());
  QTest::keyClick(&pick, Qt::Key_Escape);
  EXPECT_FALSE(pick.isVisible());
  EXPECT_TRUE(grid.hasFocus());
  EXPECT_EQ(test.commentOf(included), 0);
  QTest::keyClick(&grid, Qt::Key_Space);
  ASSERT_TRUE(pick.hasFocus());
  pick.setCurrentRow(0);
  QTest::keyClick(&pick, Qt::Key_Down);
  QTest::keyClick(&pick, Qt::Key_Down);
  QTest::keyClick(&pick, Qt::Key_Return);
  EXPECT_FALSE(pick.isVisible());
  EXPECT_TRUE(grid.hasFocus());
  EXPECT_EQ(grid.cell(row, PointsGrid::kComment), QStringLiteral("Beta"));
  EXPECT_EQ(test.commentOf(included),
            test.database().scalar("SELECT QCCom_ID FROM QCComments WHERE QCCom_Text = 'Beta'").toInt());

  // A date label by Return opens the calendar, which takes the day by the keys.
  auto* start = child<QWidget>(*window, "lblStartDate");
  start->setFocus();
  QTest::keyClick(start, Qt::Key_Return);
  auto* calendar = child<common::CalendarPicker>(*window, "ZEPCalendar");
  ASSERT_TRUE(calendar->isVisible());
  EXPECT_TRUE(calendar->calendar()->hasFocus());
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(published.empty());
}

// The comment editor stands above the graph window and is modal for it. Add and Delete without a
// selection each show the program's box above the editor with the words of their own case.
TEST_F(GraphWindow, TheCommentEditorIsModalAboveTheGraphWindowAndEachButtonShowsItsOwnBox) {
  auto window = open();
  choose(*window, "TSH");
  window->cmdComments_Click();
  frmComments* editor = window->commentEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  ASSERT_NE(editor->windowHandle(), nullptr);
  EXPECT_EQ(editor->windowHandle()->transientParent(), window->windowHandle());
  EXPECT_TRUE(editor->isModal());
  EXPECT_EQ(QGuiApplication::modalWindow(), editor->windowHandle());
  setMessageHook({});  // the program's own box
  const struct {
    const char* button;
    const char* text;
    const char* caption;
  } cases[] = {
      {"cmdAdd", "Please select a comment to edit, or the place for a new one.", "Add Comment"},
      {"cmdDelete", "Please select a comment to delete.", "Delete Comment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    child<QListWidget>(*editor, "lstComments")->setCurrentRow(-1);
    bool seen = false, aboveEditor = false;
    QString said, title;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* box : QApplication::topLevelWidgets()) {
        if (box->objectName() != QLatin1String("frmMessage") || !box->isVisible()) continue;
        poll.stop();
        seen = true;
        said = child<QLabel>(*box, "lblMessage")->text();
        title = box->windowTitle();
        aboveEditor = box->windowHandle() && box->windowHandle()->transientParent() == editor->windowHandle();
        shot(*box, QStringLiteral("frmcomments-%1-box.png").arg(QLatin1String(c.button)));
        child<QPushButton>(*box, "SScmdAction0")->click();
        return;
      }
    });
    poll.start();
    child<QPushButton>(*editor, c.button)->click();
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(said, QString::fromUtf8(c.text));
    EXPECT_EQ(title, QString::fromUtf8(c.caption));
    EXPECT_TRUE(aboveEditor);
    EXPECT_TRUE(editor->isEnabled());
  }
  editor->cmdClose_Click();
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  EXPECT_TRUE(published.empty());
}

TEST_F(GraphWindow, SortingAndCopyWorkOnTheRowsAsShown) {
  auto window = open();
  choose(*window, "TSH");
  window->grdPoints_HeadingClick(3);  // by result, ascending
  EXPECT_EQ(window->grid().cell(1, 1), QString::number(excluded));
  EXPECT_EQ(window->grid().cell(4, 1), QString::number(outside));
  window->LJChart_UserCommand(frmLJGraph::kCopyCommand);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), window->grid().GetGridData());
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("\t") + texts.GetText(1270) + "\t"));
}

TEST_F(GraphWindow, ThePrintOptionsDecideWhatPrintsAndInWhichOrder) {
  auto window = open();
  choose(*window, "TSH");
  window->grdPoints_HeadingClick(3);  // the data print-out follows the grid's order
  auto* printChart = child<QAction>(*window, "cmdPrintChart");
  auto* printData = child<QAction>(*window, "cmdPrintData");
  window->optPrint_Click(0);
  EXPECT_FALSE(printChart->isVisible());
  EXPECT_TRUE(printData->isVisible());
  printData->trigger();
  printed(*window);
  ASSERT_EQ(window->printouts().size(), 1);
  const QString data = pdfText(window->printouts()[0]);
  EXPECT_TRUE(data.contains(texts.GetText(1376))) << data.toStdString();
  EXPECT_TRUE(data.contains(window->graphData().TopTitle()));
  const QString firstResult = window->grid().cell(1, 2), lastResult = window->grid().cell(4, 2);
  EXPECT_LT(data.indexOf(firstResult), data.indexOf(lastResult));

  window->optPrint_Click(1);
  EXPECT_TRUE(printChart->isVisible());
  EXPECT_FALSE(printData->isVisible());
  printChart->trigger();
  printed(*window);
  ASSERT_EQ(window->printouts().size(), 2);
  EXPECT_TRUE(window->printouts()[1].contains(QStringLiteral("QCChart-")));

  window->optPrint_Click(2);
  printChart->trigger();
  printed(*window);
  ASSERT_EQ(window->printouts().size(), 4);
  EXPECT_TRUE(pdfText(window->printouts()[2]).contains(texts.GetText(1376)));
  EXPECT_TRUE(window->printouts()[3].contains(QStringLiteral("QCChart-")));
  EXPECT_TRUE(pdfText(window->printouts()[3]).contains(window->graphData().TopTitle()));
  // Kept for a person to look at where screenshots are kept.
  if (!qEnvironmentVariableIsEmpty("VL_SCREENSHOTS")) {
    QFile::copy(window->printouts()[2], platform::testing::screenshotPath(QStringLiteral("qcreport-printout.pdf")));
    QFile::copy(window->printouts()[3], platform::testing::screenshotPath(QStringLiteral("qcchart-printout.pdf")));
  }
  EXPECT_TRUE(published.empty());
  // Each command said what it printed and where, under its button's text.
  const QString toFile = texts.GetText(2404);
  const std::vector<QString> said = {
      texts.GetText(2400).arg(toFile.arg(window->printouts()[0])),
      texts.GetText(2401).arg(toFile.arg(window->printouts()[1])),
      texts.GetText(2400).arg(toFile.arg(window->printouts()[2])) + QLatin1Char('\n') +
          texts.GetText(2401).arg(toFile.arg(window->printouts()[3]))};
  ASSERT_EQ(shown.size(), said.size());
  for (size_t i = 0; i < said.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i].message, said[i]);
    EXPECT_EQ(shown[i].caption, texts.GetText(i == 0 ? 422 : 1382));
  }
  shot(*window, "frmljgraph-printoption0.png");
}

// Two graph windows on one database: while window B stands open (its rows sorted by result), A excludes
// a point and gives another the comment Alpha. B's print (Both) shows what is stored at the print, in
// B's order, and B's screen with it; a later change in A shows in B once the person comes back to B.
TEST_F(GraphWindow, APrintAndTheScreenShowWhatIsStoredThoughAnotherWindowChangedIt) {
  test.database().execute("INSERT INTO QCComments (QCCom_Text, QCCom_Order) VALUES ('Alpha', 1)");
  const int32_t alpha = test.database().scalar("SELECT QCCom_ID FROM QCComments WHERE QCCom_Text = 'Alpha'").toInt();
  auto windowA = open();
  auto windowB = open();
  choose(*windowA, "TSH");
  choose(*windowB, "TSH");
  windowB->grdPoints_HeadingClick(3);  // by result, ascending
  const auto shownOrder = [](frmLJGraph& window) {
    QStringList ids;
    for (int row = 1; row <= window.grid().dataRows(); ++row) ids << window.grid().cell(row, PointsGrid::kResultID);
    return ids;
  };
  const QStringList orderB = shownOrder(*windowB);
  const QString countBefore = text(*windowB, "lblNumOfPoints");
  QApplication::setActiveWindow(windowA.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(windowA.get()));

  const int excludedRow = windowA->grid().RowNumber(second), commentRow = windowA->grid().RowNumber(included);
  windowA->grdPoints_Click(excludedRow, PointsGrid::kIndicator);
  windowA->grdPoints_Click(commentRow, PointsGrid::kComment);
  windowA->grid().setCurrentCell(commentRow, PointsGrid::kComment);
  windowA->lstComments_Click(windowA->pickList().row(windowA->pickList().findItems(QStringLiteral("Alpha"), Qt::MatchExactly).value(0)));
  ASSERT_FALSE(test.usedForQC(second));
  ASSERT_EQ(test.commentOf(included), alpha);
  ASSERT_NE(text(*windowA, "lblNumOfPoints"), countBefore);
  ASSERT_FALSE(windowB->isActiveWindow());

  windowB->optPrint_Click(2);
  child<QAction>(*windowB, "cmdPrintChart")->trigger();
  printed(*windowB);
  ASSERT_EQ(windowB->printouts().size(), 2);
  const QStringList lines = pdfText(windowB->printouts()[0]).split(QLatin1Char('\n'));
  const auto lineOf = [&](int32_t resultID) {
    const QString result = windowB->grid().cell(windowB->grid().RowNumber(resultID), 3);
    for (const QString& line : lines)
      if (line.contains(result)) return line.trimmed();
    return QString();
  };
  EXPECT_TRUE(lineOf(second).startsWith(QLatin1Char('-'))) << lineOf(second).toStdString();
  EXPECT_TRUE(lineOf(included).startsWith(QLatin1Char('+'))) << lineOf(included).toStdString();
  EXPECT_TRUE(lineOf(included).contains(QStringLiteral("Alpha"))) << lineOf(included).toStdString();
  // B's screen shows what it printed, its rows in the order the person chose.
  EXPECT_EQ(shownOrder(*windowB), orderB);
  EXPECT_EQ(windowB->grid().cell(windowB->grid().RowNumber(second), PointsGrid::kIndicator), QStringLiteral("-"));
  EXPECT_EQ(windowB->grid().cell(windowB->grid().RowNumber(included), PointsGrid::kComment), QStringLiteral("Alpha"));
  EXPECT_EQ(text(*windowB, "lblNumOfPoints"), text(*windowA, "lblNumOfPoints"));

  // A includes the point again; the person comes back to B.
  QApplication::setActiveWindow(windowA.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(windowA.get()));
  windowA->grdPoints_Click(windowA->grid().RowNumber(second), PointsGrid::kIndicator);
  ASSERT_TRUE(test.usedForQC(second));
  ASSERT_EQ(windowB->grid().cell(windowB->grid().RowNumber(second), PointsGrid::kIndicator), QStringLiteral("-"));
  QApplication::setActiveWindow(windowB.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(windowB.get()));
  EXPECT_EQ(windowB->grid().cell(windowB->grid().RowNumber(second), PointsGrid::kIndicator), QStringLiteral("+"));
  EXPECT_EQ(text(*windowB, "lblNumOfPoints"), countBefore);
  EXPECT_EQ(shownOrder(*windowB), orderB);
  EXPECT_TRUE(published.empty());
}

// "Both" when the data print-out cannot be printed (its layout is missing, or the print folder is full):
// the chart is still tried, the person is told which print-out failed with the file and the reason, and
// each failure's event log row keeps that description.
TEST_F(GraphWindow, WhenTheDataPrintOutFailsTheChartIsStillTriedAndThePersonIsTold) {
  auto window = open();
  choose(*window, "TSH");
  window->optPrint_Click(2);
  const QString missingLayouts = printFolder.path() + QStringLiteral("/none/");
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_REPORTS"), missingLayouts);
  window->LJChart_InternalCommand(frmLJGraph::kChartPrintCommand);
  printed(*window);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].Number, static_cast<int32_t>(0x80040265u));
  EXPECT_TRUE(published[0].AdditionalString.contains(missingLayouts + QStringLiteral("QCReport.rpx")))
      << published[0].AdditionalString.toStdString();
  ASSERT_EQ(window->printouts().size(), 1);
  EXPECT_TRUE(window->printouts()[0].contains(QStringLiteral("QCChart-")));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(2402).arg(published[0].AdditionalString) + QLatin1Char('\n') +
                                  texts.GetText(2401).arg(texts.GetText(2404).arg(window->printouts()[0])));
}

TEST_F(GraphWindow, OnAFullPrintFolderBothFailuresReachThePersonAndTheEventLog) {
  platform::testing::FullFolder full;
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PRINT_TO_FOLDER"), full.path());
  auto window = open();
  choose(*window, "TSH");
  window->optPrint_Click(2);
  full.fill();
  window->LJChart_InternalCommand(frmLJGraph::kChartPrintCommand);
  printed(*window);
  EXPECT_TRUE(window->printouts().isEmpty());
  EXPECT_EQ(full.entries(), QStringList());
  ASSERT_EQ(published.size(), 2u);
  for (const platform::ErrorEventData& row : published) {
    EXPECT_TRUE(row.AdditionalString.contains(full.path())) << row.AdditionalString.toStdString();
    EXPECT_TRUE(row.AdditionalString.contains(QStringLiteral("the disk is full"))) << row.AdditionalString.toStdString();
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(2402).arg(published[0].AdditionalString) + QLatin1Char('\n') +
                                  texts.GetText(2403).arg(published[1].AdditionalString));
  EXPECT_EQ(shown[0].caption, texts.GetText(1382));
}

// "Both" with a print service that takes the question of the default queue and never answers: the
// service is asked once for both print-outs, off the window's thread, so the command returns at once
// and the window stays live; both go to the folder "printouts", named after what the chart is of, and
// the window says why the folder.
TEST_F(GraphWindow, BothPrintOutsAskASilentPrintServiceOnceOffTheWindowsThreadAndSayWhyTheFolder) {
  const reporting::testing::SilentPrintService service;
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  const QString printouts = service.printouts();
  auto window = open();
  choose(*window, "TSH");
  window->optPrint_Click(2);
  window->LJChart_InternalCommand(frmLJGraph::kChartPrintCommand);
  EXPECT_TRUE(window->isPrinting());
  // The window's thread did not wait on the silent service: while the service holds the question, an
  // event posted to the window is handled before the print's end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.scheduler().unanswered() >= 1; }, 60000));
  bool turned = false;
  bool printingWhenTurned = false;
  QTimer::singleShot(0, window.get(), [&] {
    turned = true;
    printingWhenTurned = window->isPrinting();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, 60000));
  EXPECT_TRUE(printingWhenTurned);
  EXPECT_FALSE(child<QAction>(*window, "cmdPrintChart")->isEnabled());
  printed(*window);
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(service.scheduler().unanswered(), 1);
  ASSERT_EQ(window->printouts().size(), 2);
  const QString subject = reporting::ReportOutput::fileNamePart(window->graphData().TopTitle());
  EXPECT_TRUE(QFileInfo(window->printouts()[0]).fileName().startsWith(QStringLiteral("QCReport-") + subject + QLatin1Char('-')))
      << window->printouts()[0].toStdString();
  EXPECT_TRUE(QFileInfo(window->printouts()[1]).fileName().startsWith(QStringLiteral("QCChart-") + subject + QLatin1Char('-')))
      << window->printouts()[1].toStdString();
  for (const QString& file : window->printouts()) EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(printouts).absoluteFilePath());
  const QString why = service.why();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message.toStdString(), (texts.GetText(2400).arg(texts.GetText(2404).arg(window->printouts()[0]) + why) +
                                             QLatin1Char('\n') + texts.GetText(2401).arg(texts.GetText(2404).arg(window->printouts()[1]) + why))
                                                .toStdString());
  EXPECT_TRUE(child<QAction>(*window, "cmdPrintChart")->isEnabled());
}

// The program's end while its chart's print waits on a print service that holds the job: the graph
// window started and ended as vl-qcgraph is (ProgramStart), printing its chart, and ended by Done, by
// its window closed or by SIGTERM. The end cuts the print's wait (the window's end waits for its
// print) and says which print was not made. Run as a child process of the test below.
constexpr const char* kPrintEndChild = "VL_QCGRAPH_PRINT_END_CHILD";
constexpr const char* kPrintHeld = "the chart's print is held by the print service";
constexpr const char* kPrintBoth = "VL_QCGRAPH_PRINT_END_BOTH";

// A print service that never answers, living as long as the process (as heldPrintService does).
const reporting::testing::SilentPrintService& silentPrintService() {
  static const auto* const silent = new reporting::testing::SilentPrintService(false);
  qputenv("VL_PRINT_SERVICE_WAIT", "600");
  return *silent;
}

TEST_F(GraphWindow, PrintEndChild) {
  if (!common::testsupport::isSignalledChild(kPrintEndChild)) GTEST_SKIP() << "the program of the end test: runs only as its child";
  // Both: held at the printer's choice, which serves both print-outs (a service that does not answer).
  const bool both = qEnvironmentVariableIsSet(kPrintBoth);
  const reporting::testing::SilentPrintService& service = both ? silentPrintService() : common::testsupport::heldPrintService();
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  common::ProgramStart start({QStringLiteral("vl-qcgraph"), QStringLiteral("QC Graph"), QString()});
  ASSERT_EQ(common::testsupport::startProgram(start), common::ProgramStart::kDone);
  int code = -1;
  {
    auto window = open();
    choose(*window, "TSH");
    // The chart alone, or Both where the parent asks for them.
    window->optPrint_Click(both ? 2 : 1);
    window->LJChart_InternalCommand(frmLJGraph::kChartPrintCommand);
    ASSERT_TRUE(common::testsupport::sayReadyOnceHeld(service, kPrintHeld));
    common::testsupport::endOnceRunning(*window, [&window] { window->findChild<QPushButton*>(QStringLiteral("cmdDone"))->click(); });
    code = start.exec();
  }
  EXPECT_EQ(code, common::ProgramStart::kDone);
}

TEST_F(GraphWindow, EveryEndDuringAChartPrintHeldByTheServiceEndsTheProgramAtOnceWithTheChartNotPrinted) {
  QString title;
  {
    auto window = open();
    choose(*window, "TSH");
    title = window->graphData().TopTitle();
  }
  using common::testsupport::EndBy;
  common::testsupport::expectEveryEndCutsThePrint(kPrintEndChild, QStringLiteral("GraphWindow.PrintEndChild"), kPrintHeld,
                                                  QStringLiteral("the QC chart of ") + title,
                                                  QStringLiteral("QC Graph was asked to end"),
                                                  {EndBy::OwnButton, EndBy::LastWindowClosed, EndBy::Signal, EndBy::HangUp});
}

// Both print-outs held at the printer's choice, which serves them both: the end names them as one print
// in one sentence.
TEST_F(GraphWindow, AnEndDuringBothPrintOutsNamesThemAsOnePrint) {
  QString title;
  {
    auto window = open();
    choose(*window, "TSH");
    title = window->graphData().TopTitle();
  }
  const platform::testing::EnvironmentVariable both(kPrintBoth, "1");
  using common::testsupport::EndBy;
  common::testsupport::expectEveryEndCutsThePrint(kPrintEndChild, QStringLiteral("GraphWindow.PrintEndChild"), kPrintHeld,
                                                  QStringLiteral("the print of the QC data and the QC chart of ") + title,
                                                  QStringLiteral("QC Graph was asked to end"), {EndBy::Signal});
}

TEST_F(GraphWindow, APrintFailurePublishesThePrintOutsNumberAndTheWindowStays) {
  auto window = open();
  choose(*window, "TSH");
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_REPORTS"), printFolder.path() + QStringLiteral("/none/"));
  window->LJChart_UserCommand(frmLJGraph::kPrintDataCommand);
  printed(*window);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].Number, static_cast<int32_t>(0x80040265u));
  EXPECT_TRUE(published[0].Source.endsWith(QStringLiteral("|frmLJGraph::PrintData|frmLJGraph::LJChart_UserCommand")))
      << published[0].Source.toStdString();
  EXPECT_TRUE(window->chart().isVisible());
  EXPECT_EQ(window->grid().dataRows(), 4);
}

TEST_F(GraphWindow, AnEndDateBeforeTheStartClearsTheScreenAndSameDayPasses) {
  auto window = open();
  choose(*window, "TSH");
  window->lblEndDate_Click();
  auto* calendar = child<common::CalendarPicker>(*window, "ZEPCalendar");
  EXPECT_TRUE(calendar->isVisible());
  calendar->setInitialDate(QStringLiteral("2025/09/01"));
  window->ZEPCalendar_Accept();
  EXPECT_FALSE(calendar->isVisible());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(1269));
  EXPECT_EQ(shown[0].caption, texts.GetText(216));
  EXPECT_EQ(window->selection().EndDate(), QStringLiteral("09/01/2025"));  // the rejected date stays written
  EXPECT_FALSE(window->chart().isVisible());
  EXPECT_EQ(text(*window, "lblMessage"), texts.GetText(353));

  // Start and end on one day pass; that day's point shows on an axis of one day.
  test.add({.value = 0.51, .analysed = 45901.4});
  window->lblStartDate_Click();
  calendar->setInitialDate(QStringLiteral("2025/09/01"));
  window->ZEPCalendar_Accept();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(window->chart().isVisible());
  EXPECT_EQ(window->grid().dataRows(), 1);
  EXPECT_EQ(window->startDateText(), QStringLiteral("09/01/2025"));
  EXPECT_EQ(window->chart().model().xMaximum, 1);  // a range within one day
  EXPECT_EQ(window->chart().model().xStep, 0);
}

// Read in German and in French (the configured language), every text the graph window, its comment
// editor and its help dialog show is a text of the catalogue, or data (the control's names, dates,
// values).
TEST_F(GraphWindow, EveryTextItShowsIsACatalogueTextInGermanAndInFrench) {
  for (const int32_t language : common::testsupport::kWalkedLanguages) {
    SCOPED_TRACE(language);
    // The window takes the configured language; the guard sets English again for the next test.
    const common::testsupport::SpokenLanguage spoken(language);
    test.database().execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = %1").arg(language));
    const common::testsupport::CatalogueWalk walk(
        language, {QStringLiteral("TSH"), QStringLiteral("Thyroid Control"), QStringLiteral("TC2411"), QStringLiteral("anna")});
    const auto strangers = [&](QWidget& shown) { return walk.said(shown); };
    auto window = open();
    choose(*window, "TSH");
    EXPECT_EQ(strangers(*window), "");
    window->cmdComments_Click();
    ASSERT_NE(window->commentEditor(), nullptr);
    EXPECT_EQ(strangers(*window->commentEditor()), "");
    window->commentEditor()->cmdClose_Click();
    window->cmdReadGraph_Click();
    ASSERT_NE(window->helpDialog(), nullptr);
    EXPECT_EQ(strangers(*window->helpDialog()), "");
    window->helpDialog()->cmdClose_Click();
  }
}

TEST_F(GraphWindow, TheHelpButtonOpensTheDialogWithTheWindowDisabledUntilOk) {
  auto window = open();
  choose(*window, "TSH");
  window->cmdReadGraph_Click();
  ASSERT_NE(window->helpDialog(), nullptr);
  EXPECT_FALSE(window->isEnabled());
  EXPECT_TRUE(window->helpDialog()->isVisible());
  common::testsupport::shootAtScreenSizes(*window->helpDialog(), QStringLiteral("vl-qcgraph-help"));
  ASSERT_EQ(published.size(), 1u);  // no picture in the test's folder: the built-in one
  EXPECT_EQ(published[0].Number, 53);
  window->helpDialog()->cmdClose_Click();
  EXPECT_TRUE(window->isEnabled());
}

TEST_F(GraphWindow, AFailingHandlerPublishesItsTrailAndLeavesTheRowAsItWas) {
  auto window = open();
  choose(*window, "TSH");
  const int row = window->grid().RowNumber(included);
  test.database().execute("DELETE FROM ControlLevelResults WHERE CLR_ResultsID = ?", {included});
  window->grdPoints_Click(row, 0);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(published[0].Source.endsWith(QStringLiteral("|frmLJGraph::ToggleIncludePoint|frmLJGraph::grdPoints_Click")))
      << published[0].Source.toStdString();
  EXPECT_FALSE(published[0].AdditionalString.isEmpty());  // the event log row says what failed
  EXPECT_EQ(window->grid().cell(row, 0), QStringLiteral("+"));
}

TEST_F(GraphWindow, WithoutAMainDatabaseTheStartIsPublishedAndOnlyDoneIsLeft) {
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB"), printFolder.path() + QStringLiteral("/missing.db"));
  auto window = open();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(published[0].Source.endsWith(QStringLiteral("|frmLJGraph::Form_Load"))) << published[0].Source.toStdString();
  EXPECT_TRUE(child<QPushButton>(*window, "cmdDone")->isEnabled());
  EXPECT_FALSE(child<QLabel>(*window, "lblStartDate")->isEnabled());
  EXPECT_FALSE(child<QComboBox>(*window, "cboTestNames")->isEnabled());
  shot(*window, "frmljgraph-nodatabase.png");
}

TEST_F(GraphWindow, AnErrorInsideThePrintKeepsItsOwnNumber) {
  auto window = open();
  choose(*window, "TSH");
  // The print-out's titles can no longer be read: a database error, not a printer's.
  test.database().execute("DROP TABLE VarenluxConfiguration");
  window->LJChart_InternalCommand(frmLJGraph::kChartPrintCommand);  // option 2: both print-outs
  printed(*window);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_NE(published[0].Number, static_cast<int32_t>(0x80040265u));
  EXPECT_NE(published[0].Number, 0);
  EXPECT_TRUE(published[0].Source.endsWith(QStringLiteral("|frmLJGraph::ShowAsStored|frmLJGraph::LJChart_InternalCommand")))
      << published[0].Source.toStdString();
  // The points cannot be read again for the print: nothing is printed from what the screen showed
  // before, and the person reads why for each print-out.
  EXPECT_TRUE(window->printouts().empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, texts.GetText(2402).arg(published[0].AdditionalString) + QLatin1Char('\n') +
                                  texts.GetText(2403).arg(published[0].AdditionalString));
}
