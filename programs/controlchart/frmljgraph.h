#pragma once
// The QC graph window: the selection (test, control name, lot, level, date range), the Levey-Jennings
// chart with its toolbar, the points grid with target and actual statistics, the comment pick list,
// the print options and the buttons for the comment editor, the help picture and Done.
//
// What the window shows is read again from the store at each print (a print shows what is stored then)
// and when the person comes back to the window after another window or program changed it.
//
// Every event handler publishes what fails (PublishError) and leaves the window as it was; inner
// procedures add their name to the error's trail. The data come from the graph data components.
//
// Controls: cboTestNames, cboControlNames, cboControlLots, cboControlLevels, lblStartDate,
// lblEndDate, ZEPCalendar, tlbChart (cmdCopy, cmdPrintChart, cmdPrintData), LJChart, lblMessage,
// grdPoints, lstComments, cmdComments, cmdReadGraph, cmdDone, fraPrintOption, optPrint0 to optPrint2,
// lblCaption0 to lblCaption4, lblStatistic0 to lblStatistic7, lblTargetMean, lblTargetSD,
// lblActualMean, lblActualSD, lblActualCV, lblNumOfPoints.
#include "programs/controlchart/graphtypes.h"
#include "platform/reporting/printerchoice.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolBar;

namespace platform {
class TextServer;
}
namespace common {
class CalendarPicker;
}

namespace trendscope {

class CommentList;
class GraphData;
class GraphDataFactory;
class GraphSelection;
class LJChart;
class PointsGrid;
class frmComments;
class frmMoreInfo;

// A label that answers a click (the two date labels), and from the keyboard, once Tab reached it, Space
// or Return as a click; its frame is drawn wider while it has the focus.
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class frmLJGraph : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    bool showDone = true;  // the command line's choice
    // Makes the window's factory (tests hand one over their database).
    std::function<std::shared_ptr<GraphDataFactory>()> makeFactory;
    QString pictureFolder;  // help pictures; empty: beside the program
  };

  explicit frmLJGraph(Options options);
  ~frmLJGraph() override;

  // Events of the window, also called by tests in place of a click.
  void cboTestNames_Click();
  void cboControlNames_Click();
  void cboControlLots_Click();
  void cboControlLevels_Click();
  void lblStartDate_Click();
  void lblEndDate_Click();
  void ZEPCalendar_Accept();
  void ZEPCalendar_Cancel();
  void grdPoints_Click(int row, int column);
  void grdPoints_HeadingClick(int column);
  void LJChart_RightButton(int series, int point);  // series < 0: nothing under the mouse
  void LJChart_Click();
  void lstComments_Click(int index);
  void cmdComments_Click();
  void cmdReadGraph_Click();
  void cmdDone_Click();
  void optPrint_Click(int index);
  // The chart's own print command (29442) and the program's commands (86 print data, 88 copy).
  void LJChart_InternalCommand(int command);
  void LJChart_UserCommand(int command);
  // Events of the comment list editor.
  void CommentAdded(int nIndex, int32_t lCommentID);
  void CommentDeleted(int nIndex, int32_t lCommentID);
  void CommentEdited(int nIndex, int32_t lCommentID, const QString& sNewComment);
  void CommentsReadAgain();

  // A test entry's two name parts: up to the first blank, and everything after it (blanks included);
  // the whole text and nothing without a blank.
  static std::pair<QString, QString> splitTestName(const QString& text);

  // Command ids of the chart toolbar.
  static constexpr int kCopyCommand = 88, kPrintDataCommand = 86, kChartPrintCommand = 29442;

  // Window state, for tests.
  GraphSelection& selection() const { return *m_selection; }
  GraphData& graphData() const { return *m_graphData; }
  const std::vector<typeGraphSeries>& series() const { return m_series; }
  LJChart& chart() const { return *m_chart; }
  PointsGrid& grid() const { return *m_grid; }
  QListWidget& pickList() const { return *m_lstComments; }
  frmMoreInfo* helpDialog() const { return m_frmMoreInfo.get(); }
  frmComments* commentEditor() const { return m_frmComment.get(); }
  QString startDateText() const { return m_startDateText; }
  QString endDateText() const { return m_endDateText; }
  int printOption() const { return m_printOption; }
  // Where the last print-outs went (a queue or PDF files), in print order.
  const QStringList& printouts() const { return m_printouts; }
  // Whether a print command is under way: its print-outs are made off the window's thread.
  bool isPrinting() const { return m_printing; }
  // Why the window could not load its data (a database that did not open, a full disk), as a person
  // reads it; empty when it loaded. Such a window can only end.
  const QString& loadFailure() const { return m_loadFailure; }

 signals:
  // A print command ended, and what it printed where (or why not) is shown.
  void printFinished();

 public:

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void placeOnScreen();
  void Form_Load();
  void LoadCaptions();
  // Keeping the shown order: the grid's rows stay as the person sorted them.
  void UpdateScreen(bool keepShownOrder = false);
  // The pick list and the screen read again from the store, in the shown order.
  void ShowAsStored();
  void ClearScreen();
  void ShowGraph(bool show);
  void EnableControlCombos(bool enable);
  void LoadComboBox(QComboBox& list);
  void ParseName(const QString& text);
  void DisplayCalendar(const QString& labelName);
  bool ValidDate();
  void DisplayGraph();
  void DisplayPoints();
  void DisplayActualStats();
  void ClearActualStats();
  void DisplayGrid(bool keepShownOrder);
  void DisplayTargetStats();
  void ClearTargetStats();
  void ToggleIncludePoint(int row);
  void DisplayPointInfo(int32_t resultId, const QString& message, int row, int flag);
  void LoadComments();
  void ToggleCommentList(int row);
  void UpdateCommentID(int row, int32_t commentId);
  // The pick list read again, and the grid's row showing the comment its result carries as stored.
  void ShowStoredComment(int row);
  void SetUpChartToolbar();
  // What each print-out shows, read now on the window's thread; printed where it is then told.
  using Printout = std::function<QString(const reporting::PrintDestination&)>;
  Printout PrintData();
  Printout PrintChart();
  struct PrintRun;
  void printEnded();
  // Tries each print-out asked for on its own (the chart still prints when the data print-out failed),
  // publishes each failure with the handler's trail and its description, and then says in one message
  // under the caption's text what was printed where and what was not, and why.
  void printAndSay(const char* handler, bool data, bool chart, int32_t caption);
  // Where a print-out went, in words: the PDF file or the printer.
  QString printedWhere(const QString& where) const;
  void hidePickList();
  // The pick list's keys: Return, Enter or Space chooses the current entry as a click does, Escape
  // closes it; either way the grid has the focus again.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void makeCommentEditor();
  void chooseFirst(QComboBox& list, const std::function<void()>& click);

  Options m_options;
  std::shared_ptr<GraphDataFactory> m_factory;
  std::shared_ptr<GraphSelection> m_selection;
  std::shared_ptr<GraphData> m_graphData;
  std::shared_ptr<CommentList> m_commentList;
  std::unique_ptr<platform::TextServer> m_texts;
  std::unique_ptr<frmComments> m_frmComment;
  std::unique_ptr<frmMoreInfo> m_frmMoreInfo;
  QString m_startDateText;
  QString m_endDateText;
  bool m_calendarForStart = false;
  bool m_calendarForEnd = false;
  bool m_loaded = false;
  QString m_loadFailure;
  int m_printOption = 2;
  std::vector<typeGraphSeries> m_series;
  QStringList m_printouts;
  QFutureWatcher<std::shared_ptr<PrintRun>> m_printWatcher;
  bool m_printing = false;  // from the command until what it did is told
  const char* m_printHandler = "";
  int32_t m_printCaption = 0;

  QComboBox* m_cboTestNames = nullptr;
  QComboBox* m_cboControlNames = nullptr;
  QComboBox* m_cboControlLots = nullptr;
  QComboBox* m_cboControlLevels = nullptr;
  ClickLabel* m_lblStartDate = nullptr;
  ClickLabel* m_lblEndDate = nullptr;
  common::CalendarPicker* m_calendar = nullptr;
  QToolBar* m_toolbar = nullptr;
  QAction* m_cmdCopy = nullptr;
  QAction* m_cmdPrintChart = nullptr;
  QAction* m_cmdPrintData = nullptr;
  LJChart* m_chart = nullptr;
  QLabel* m_lblMessage = nullptr;
  PointsGrid* m_grid = nullptr;
  QListWidget* m_lstComments = nullptr;
  QPushButton* m_cmdComments = nullptr;
  QPushButton* m_cmdReadGraph = nullptr;
  QPushButton* m_cmdDone = nullptr;
  QGroupBox* m_fraPrintOption = nullptr;
  std::array<QRadioButton*, 3> m_optPrint{};
  std::array<QLabel*, 5> m_lblCaption{};
  // Captions over the test and the control list.
  QLabel* m_lblTestNames = nullptr;
  QLabel* m_lblControlNames = nullptr;
  std::array<QLabel*, 8> m_lblStatistic{};
  QLabel* m_lblTargetMean = nullptr;
  QLabel* m_lblTargetSD = nullptr;
  QLabel* m_lblActualMean = nullptr;
  QLabel* m_lblActualSD = nullptr;
  QLabel* m_lblActualCV = nullptr;
  QLabel* m_lblNumOfPoints = nullptr;
  QWidget* m_chartPanel = nullptr;
};

}  // namespace trendscope
