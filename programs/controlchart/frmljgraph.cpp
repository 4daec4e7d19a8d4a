/*
 * Runs the graph window in which a person picks a test, a control, its lot and level and a date
 * span, and sees the matching QC points as a grid, a chart and target and actual statistics. The
 * choices cascade: each list's click loads the next list and clicks its first entry, down to the
 * level, whose click draws the screen from GraphSelection and GraphData. The grid's indicator and
 * comment columns include or exclude a point and give it a stock comment from a floating pick
 * list. The comment editor keeps that pick list in step through its signals. Print commands read
 * again what is stored, prepare the print-outs on this thread and print them on a worker, and
 * printEnded reports the outcome.
 */
#include "programs/controlchart/frmljgraph.h"

#include "programs/common/availableareaguard.h"

#include "programs/common/calendarpicker.h"
#include "programs/common/errortext.h"
#include "programs/controlchart/chartfill.h"
#include "programs/controlchart/chartprintout.h"
#include "programs/controlchart/commentlist.h"
#include "programs/controlchart/frmcomments.h"
#include "programs/controlchart/frmmoreinfo.h"
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/graphselection.h"
#include "programs/controlchart/ljchart.h"
#include "programs/controlchart/pointsgrid.h"
#include "programs/controlchart/qcreport.h"
#include "programs/controlchart/trendscopefunctions.h"
#include "programs/controlchart/trendscopeerrors.h"
#include "programs/controlchart/trendscopetexts.h"

#include "platform/core/clock.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/printservicecut.h"

#include <QAction>
#include <QtConcurrent/QtConcurrent>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <optional>

namespace trendscope {

namespace {

// Serves both as the window's object name and as the source that every published error of its
// handlers carries.
constexpr const char* kWindow = "frmLJGraph";
const platform::ErrorTrail kTrail{QString::fromLatin1(kWindow)};
// Captions of the test list ("Test") and of the control list ("Controls").
constexpr int32_t kTestsCaption = 1161;
constexpr int32_t kControlsCaption = 1155;
// What a print command says: the two print-outs printed (where) or not (why), and where they went.
constexpr int32_t kTextPrintData = 422, kTextChartPrint = 1382;
// Each of these texts takes one argument: either where the pages went (printedWhere, followed by
// any fallback reason) or the error's description.
constexpr int32_t kTextDataPrinted = 2400, kTextChartPrinted = 2401, kTextDataNotPrinted = 2402,
                  kTextChartNotPrinted = 2403, kTextToPdfFile = 2404, kTextToPrinter = 2405;

// Reads a date text the way the program's value formatter reads dates. A blank text, or one the
// formatter rejects with a platform::Error, gives no date, so callers treat an unreadable date as
// absent.
std::optional<QDate> readDate(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  try {
    return platform::OleDate::toDate(platform::ValueFormatter::DateTimeValue(text, 1));
  } catch (const platform::Error&) {
    return std::nullopt;
  }
}

// Today's date in the MM/dd/yyyy form that the window keeps as its default end date text.
QString today() { return platform::OleDate::toDate(platform::Clock::now()).toString(QStringLiteral("MM/dd/yyyy")); }

}  // namespace

// A label that takes the focus, so a date can be chosen from the keyboard as well as with the
// mouse.
ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) { setFocusPolicy(Qt::StrongFocus); }

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  // Only the left button clicks; the base handling still runs for every button.
  if (event->button() == Qt::LeftButton) emit clicked();
  QLabel::mousePressEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
  // The keys that activate a grid cell activate the label too and stop there; any other key goes
  // on to QLabel.
  if (PointsGrid::isActivation(*event)) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void ClickLabel::focusInEvent(QFocusEvent* event) {
  // The thicker box shows which date label has the focus; focusOutEvent puts the width back to 1.
  setLineWidth(2);
  QLabel::focusInEvent(event);
}

void ClickLabel::focusOutEvent(QFocusEvent* event) {
  setLineWidth(1);
  QLabel::focusOutEvent(event);
}

// The controls exist before Form_Load reads into them, and the watcher is connected before any
// print can start. The default TextServer made here supplies the captions when Form_Load fails
// before it makes the server for the program's language.
frmLJGraph::frmLJGraph(Options options)
    : QWidget(nullptr), m_options(std::move(options)), m_texts(std::make_unique<platform::TextServer>()) {
  build();
  connect(&m_printWatcher, &QFutureWatcherBase::finished, this, &frmLJGraph::printEnded);
  Form_Load();
}

// Blocks until a print started by printAndSay has ended, so the watcher does not go away while its
// worker is still running.
frmLJGraph::~frmLJGraph() { m_printWatcher.waitForFinished(); }

// The editor is a window of its own. setGraphWindow lets the editor's Close enable this window
// again. Its errors are published like this window's, and its four list signals keep m_lstComments
// and the grid's comment columns in step with its changes.
void frmLJGraph::makeCommentEditor() {
  CommentEditorServices services;
  services.setFormCharset = [](QWidget& window) { SetFormCharset(window); };
  m_frmComment = std::make_unique<frmComments>(services);
  m_frmComment->setGraphWindow(this);
  connect(m_frmComment.get(), &frmComments::errorRaised, this, &PublishError);
  // The editor's messages keep the editor disabled while they are shown.
  connect(m_frmComment.get(), &frmComments::messageRequested, this,
          [this](const QString& message, const QString& caption, int32_t style) {
            DisplayMessage(message, style, m_frmComment.get(), caption);
          });
  connect(m_frmComment.get(), &frmComments::CommentAdded, this, &frmLJGraph::CommentAdded);
  connect(m_frmComment.get(), &frmComments::CommentDeleted, this, &frmLJGraph::CommentDeleted);
  connect(m_frmComment.get(), &frmComments::CommentEdited, this, &frmLJGraph::CommentEdited);
  connect(m_frmComment.get(), &frmComments::CommentsReadAgain, this, &frmLJGraph::CommentsReadAgain);
}

// ---- layout

void frmLJGraph::build() {
  // Builds every control and wires its signals. Texts come later from LoadCaptions, once the text
  // server for the program's language exists.
  setObjectName(QString::fromLatin1(kWindow));
  // A fixed border and no control box: the window ends through Done or through the host.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Sets the object name and hands the widget back, so each control is made and named in one
  // expression.
  auto named = [this](auto* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
  };

  auto* selectionRow = new QGridLayout;
  m_cboTestNames = named(new QComboBox(this), QStringLiteral("cboTestNames"));
  m_cboControlNames = named(new QComboBox(this), QStringLiteral("cboControlNames"));
  m_cboControlLots = named(new QComboBox(this), QStringLiteral("cboControlLots"));
  m_cboControlLevels = named(new QComboBox(this), QStringLiteral("cboControlLevels"));
  // Caption labels 0 and 1 head the start and end dates, 2 and 3 head the lot and level lists, and
  // 4 sits in the print option frame. LoadCaptions fills them in this index order.
  for (int i = 0; i < 5; ++i) m_lblCaption[static_cast<size_t>(i)] = named(new QLabel(this), QStringLiteral("lblCaption%1").arg(i));
  m_lblStartDate = named(new ClickLabel(this), QStringLiteral("lblStartDate"));
  m_lblEndDate = named(new ClickLabel(this), QStringLiteral("lblEndDate"));
  // The date labels look and act as clickable boxes; DisplayCalendar opens the calendar just below
  // the one clicked.
  for (ClickLabel* label : {m_lblStartDate, m_lblEndDate}) {
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setMinimumWidth(110);
    label->setAlignment(Qt::AlignCenter);
    label->setCursor(Qt::PointingHandCursor);
  }
  m_cboTestNames->setMinimumWidth(160);
  m_cboControlNames->setMinimumWidth(160);
  m_lblTestNames = named(new QLabel(this), QStringLiteral("lblTestNames"));
  m_lblControlNames = named(new QLabel(this), QStringLiteral("lblControlNames"));
  // A mnemonic in either caption puts the focus on its list.
  m_lblTestNames->setBuddy(m_cboTestNames);
  m_lblControlNames->setBuddy(m_cboControlNames);
  selectionRow->addWidget(m_lblTestNames, 0, 0);
  selectionRow->addWidget(m_cboTestNames, 1, 0);
  selectionRow->addWidget(m_lblControlNames, 0, 1);
  selectionRow->addWidget(m_cboControlNames, 1, 1);
  selectionRow->addWidget(m_lblCaption[2], 0, 2);
  selectionRow->addWidget(m_cboControlLots, 1, 2);
  selectionRow->addWidget(m_lblCaption[3], 0, 3);
  selectionRow->addWidget(m_cboControlLevels, 1, 3);
  selectionRow->addWidget(m_lblCaption[0], 0, 4);
  selectionRow->addWidget(m_lblStartDate, 1, 4);
  selectionRow->addWidget(m_lblCaption[1], 0, 5);
  selectionRow->addWidget(m_lblEndDate, 1, 5);
  // The empty column takes all spare width, so the selection columns keep their natural width at
  // the left.
  selectionRow->setColumnStretch(6, 1);

  // The chart with its toolbar, or the prompt in its place.
  m_chartPanel = named(new QWidget(this), QStringLiteral("pnlChart"));
  // The chart panel and lblMessage share the middle row, and ShowGraph shows exactly one of them.
  auto* chartLayout = new QVBoxLayout(m_chartPanel);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  m_toolbar = named(new QToolBar(m_chartPanel), QStringLiteral("tlbChart"));
  m_chart = new LJChart(m_chartPanel);
  chartLayout->addWidget(m_toolbar);
  chartLayout->addWidget(m_chart, 1);
  m_lblMessage = named(new QLabel(this), QStringLiteral("lblMessage"));
  m_lblMessage->setAlignment(Qt::AlignCenter);
  QFont big = m_lblMessage->font();
  big.setPointSize(18);
  big.setBold(true);
  m_lblMessage->setFont(big);
  m_lblMessage->setMinimumSize(400, 220);

  // Statistics, print options and buttons beside the chart.
  auto* side = new QVBoxLayout;
  auto* stats = new QGridLayout;
  // Statistic labels 0 and 3 head the target and actual sections and span both columns. The other
  // six label the value boxes beside them, in the order of LoadCaptions' statistics array.
  for (int i = 0; i < 8; ++i) m_lblStatistic[static_cast<size_t>(i)] = named(new QLabel(this), QStringLiteral("lblStatistic%1").arg(i));
  m_lblTargetMean = named(new QLabel(this), QStringLiteral("lblTargetMean"));
  m_lblTargetSD = named(new QLabel(this), QStringLiteral("lblTargetSD"));
  m_lblActualMean = named(new QLabel(this), QStringLiteral("lblActualMean"));
  m_lblActualSD = named(new QLabel(this), QStringLiteral("lblActualSD"));
  m_lblActualCV = named(new QLabel(this), QStringLiteral("lblActualCV"));
  m_lblNumOfPoints = named(new QLabel(this), QStringLiteral("lblNumOfPoints"));
  for (QLabel* value : {m_lblTargetMean, m_lblTargetSD, m_lblActualMean, m_lblActualSD, m_lblActualCV, m_lblNumOfPoints}) {
    value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    value->setMinimumWidth(80);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  QFont bold = m_lblStatistic[0]->font();
  bold.setBold(true);
  m_lblStatistic[0]->setFont(bold);
  m_lblStatistic[3]->setFont(bold);
  stats->addWidget(m_lblStatistic[0], 0, 0, 1, 2);
  stats->addWidget(m_lblStatistic[1], 1, 0);
  stats->addWidget(m_lblTargetMean, 1, 1);
  stats->addWidget(m_lblStatistic[2], 2, 0);
  stats->addWidget(m_lblTargetSD, 2, 1);
  stats->addWidget(m_lblStatistic[3], 3, 0, 1, 2);
  stats->addWidget(m_lblStatistic[4], 4, 0);
  stats->addWidget(m_lblActualMean, 4, 1);
  stats->addWidget(m_lblStatistic[5], 5, 0);
  stats->addWidget(m_lblActualSD, 5, 1);
  stats->addWidget(m_lblStatistic[6], 6, 0);
  stats->addWidget(m_lblActualCV, 6, 1);
  stats->addWidget(m_lblStatistic[7], 7, 0);
  stats->addWidget(m_lblNumOfPoints, 7, 1);
  side->addLayout(stats);
  m_fraPrintOption = named(new QGroupBox(this), QStringLiteral("fraPrintOption"));
  auto* options = new QVBoxLayout(m_fraPrintOption);
  options->addWidget(m_lblCaption[4]);
  // Three print options, whose index goes to optPrint_Click. Option 0 offers the data print
  // command, 1 offers the chart print command, and 2 offers the chart print command with the data
  // printed along with it (LJChart_InternalCommand).
  for (int i = 0; i < 3; ++i) {
    auto* option = named(new QRadioButton(m_fraPrintOption), QStringLiteral("optPrint%1").arg(i));
    m_optPrint[static_cast<size_t>(i)] = option;
    options->addWidget(option);
    connect(option, &QRadioButton::clicked, this, [this, i] { optPrint_Click(i); });
  }
  // setChecked emits no clicked signal, so optPrint_Click does not run here. SetUpChartToolbar
  // hides the data print command, which matches option 2.
  m_optPrint[2]->setChecked(true);
  side->addWidget(m_fraPrintOption);
  side->addStretch(1);
  m_cmdComments = named(new QPushButton(this), QStringLiteral("cmdComments"));
  m_cmdReadGraph = named(new QPushButton(this), QStringLiteral("cmdReadGraph"));
  m_cmdDone = named(new QPushButton(this), QStringLiteral("cmdDone"));
  for (QPushButton* button : {m_cmdComments, m_cmdReadGraph, m_cmdDone}) {
    button->setMinimumHeight(36);
    side->addWidget(button);
  }

  auto* middle = new QHBoxLayout;
  middle->addWidget(m_chartPanel, 1);
  middle->addWidget(m_lblMessage, 1);
  middle->addLayout(side);

  m_grid = new PointsGrid(this);
  m_grid->setMinimumHeight(180);
  auto* root = new QVBoxLayout(this);
  root->addLayout(selectionRow);
  root->addLayout(middle, 3);
  root->addWidget(m_grid, 2);

  // Floating over the window: the comment pick list and the calendar.
  m_lstComments = named(new QListWidget(this), QStringLiteral("lstComments"));
  // The pick list floats over the window and belongs to no layout. ToggleCommentList places, shows
  // and focuses it, and hidePickList hides it again.
  QPalette yellow = m_lstComments->palette();
  yellow.setColor(QPalette::Base, QColor(255, 255, 128));
  m_lstComments->setPalette(yellow);
  m_lstComments->hide();
  // Its key presses pass through eventFilter first, so activation keys and Escape act before the
  // list itself sees them.
  m_lstComments->installEventFilter(this);
  m_calendar = new common::CalendarPicker(this);
  m_calendar->setObjectName(QStringLiteral("ZEPCalendar"));
  m_calendar->hide();

  // activated comes only from a person's choice, never from setCurrentIndex, so LoadComboBox and
  // chooseFirst never set off a click on their own. chooseFirst calls the next click directly.
  connect(m_cboTestNames, &QComboBox::activated, this, [this] { cboTestNames_Click(); });
  connect(m_cboControlNames, &QComboBox::activated, this, [this] { cboControlNames_Click(); });
  connect(m_cboControlLots, &QComboBox::activated, this, [this] { cboControlLots_Click(); });
  connect(m_cboControlLevels, &QComboBox::activated, this, [this] { cboControlLevels_Click(); });
  connect(m_lblStartDate, &ClickLabel::clicked, this, &frmLJGraph::lblStartDate_Click);
  connect(m_lblEndDate, &ClickLabel::clicked, this, &frmLJGraph::lblEndDate_Click);
  connect(m_calendar, &common::CalendarPicker::Accept, this, &frmLJGraph::ZEPCalendar_Accept);
  connect(m_calendar, &common::CalendarPicker::Dismiss, this, &frmLJGraph::ZEPCalendar_Cancel);
  connect(m_grid, &PointsGrid::pointClicked, this, &frmLJGraph::grdPoints_Click);
  connect(m_grid, &PointsGrid::headingClicked, this, &frmLJGraph::grdPoints_HeadingClick);
  connect(m_chart, &LJChart::rightButtonPressed, this, &frmLJGraph::LJChart_RightButton);
  connect(m_chart, &LJChart::clicked, this, &frmLJGraph::LJChart_Click);
  connect(m_lstComments, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { lstComments_Click(m_lstComments->row(item)); });
  connect(m_cmdComments, &QPushButton::clicked, this, [this] { cmdComments_Click(); });
  connect(m_cmdReadGraph, &QPushButton::clicked, this, [this] { cmdReadGraph_Click(); });
  connect(m_cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
}

// Sizes and places the window as a share of the screen's available area. For a 1920 x 1040 area
// the width is max(needed, 1920*913/1024 = 1711), the height is max(needed, 1040*580/768 = 785),
// and the corner lands at (16, 148). The size is capped at the area, and the corner moves left or
// up wherever the window would pass the area's edge.
void frmLJGraph::placeOnScreen() {
  // 913 x 580 pixels at (9, 110) of a 1024 x 768 screen, below the host's title area: the same share
  // of whatever screen the window is on, never below what its statistics and options need.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // With no screen known, the window keeps the size and place it has.
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize needed = minimumSizeHint();
  const QSize wanted(std::max(needed.width(), area.width() * 913 / 1024), std::max(needed.height(), area.height() * 580 / 768));
  const QSize size = wanted.boundedTo(area.size());
  resize(size);
  const QPoint corner(area.left() + area.width() * 9 / 1024, area.top() + area.height() * 110 / 768);
  move(std::min(corner.x(), area.right() - size.width() + 1), std::min(corner.y(), area.bottom() - size.height() + 1));
  // The frame and title bar come on top of that size once shown: the guard keeps them on the area too.
  common::AvailableAreaGuard::keep(*this);
}

// ---- start

void frmLJGraph::Form_Load() {
  // The order matters: the language comes before the text server made for it, the factory before
  // the three components, and the text server before the captions. m_loaded turns true only when
  // every step has run, and both LoadComboBox and changeEvent act on it.
  try {
    LoadLanguage();
    m_cmdDone->setVisible(m_options.showDone);
    // The options may bring a factory of their own; without one, a default GraphDataFactory
    // serves.
    m_factory = m_options.makeFactory ? m_options.makeFactory() : std::make_shared<GraphDataFactory>();
    m_texts = std::make_unique<platform::TextServer>(ProgramLanguage());
    m_selection = m_factory->GraphSelection();
    m_graphData = m_factory->GraphData();
    m_commentList = m_factory->CommentList();
    makeCommentEditor();
    LoadCaptions();
    placeOnScreen();
    m_grid->DisplayGridTitle(*m_texts);
    EnableControlCombos(false);
    ShowGraph(false);
    m_calendar->hide();
    // The selection's end date is set to today before its default start date is read. The date
    // texts that ValidDate reads start out as those two dates.
    m_selection->setEndDate(today());
    m_startDateText = m_selection->DefaultStartDate();
    m_endDateText = today();
    m_lblEndDate->setText(m_selection->EndDateText());
    m_lblStartDate->setText(m_selection->StartDateText());
    LoadComments();
    // m_loaded is still false here, so an empty test list neither clears the screen nor shows a
    // message.
    LoadComboBox(*m_cboTestNames);
    SetUpChartToolbar();
    m_loaded = true;
    SetFormCharset(*this);
  } catch (platform::Error& error) {
    m_loadFailure = common::ErrorText::forPerson(error);
    publishCaught(error, kWindow, "Form_Load");
  }
  if (!m_graphData || !m_selection || !m_commentList) {
    // Without its data the window can only end: nothing else may reach for the missing components.
    publishing(kWindow, "Form_Load", [&] {
      // The failure may have come before LoadCaptions ran, or before the language's text server
      // was made. In that case the texts come from the constructor's default text server.
      LoadCaptions();
      m_cmdDone->setVisible(m_options.showDone);
      m_grid->DisplayGridTitle(*m_texts);
      ShowGraph(false);
      m_lblMessage->setText(m_texts->GetText(353));
    });
    // Only direct children are disabled, since in Qt their own children follow them. Done is
    // skipped, along with anything it holds.
    for (QWidget* control : findChildren<QWidget*>())
      if (control != m_cmdDone && !m_cmdDone->isAncestorOf(control) && control->parentWidget() == this) control->setEnabled(false);
  }
}

// Each array maps the label at an index to its text number, so the arrays hold 5 and 8 entries to
// match the 5 captions and 8 statistics that build makes. The target and actual sections reuse the
// same two text numbers for their mean and SD rows.
void frmLJGraph::LoadCaptions() {
  kTrail.plain("LoadCaptions", [&] {
    const platform::TextServer& t = *m_texts;
    const int32_t captions[] = {240, 573, 317, 301, 424};
    for (size_t i = 0; i < m_lblCaption.size(); ++i) m_lblCaption[i]->setText(t.GetText(captions[i]));
    m_lblTestNames->setText(t.GetText(kTestsCaption));
    m_lblControlNames->setText(t.GetText(kControlsCaption));
    m_cmdComments->setText(t.GetText(207));
    m_cmdReadGraph->setText(t.GetText(258));
    m_cmdDone->setText(t.GetText(201));
    const int32_t statistics[] = {533, 331, 483, 34, 331, 483, 153, 1377};
    for (size_t i = 0; i < m_lblStatistic.size(); ++i) m_lblStatistic[i]->setText(t.GetText(statistics[i]));
    m_optPrint[0]->setText(t.GetText(157));
    m_optPrint[1]->setText(t.GetText(245));
    m_optPrint[2]->setText(t.GetText(98));
    setWindowTitle(t.GetText(302));
    m_lblMessage->setText(t.GetText(493));
  });
}

// ---- selection

void frmLJGraph::chooseFirst(QComboBox& list, const std::function<void()>& click) {
  // setCurrentIndex emits no activated signal, so the click is called here to carry the chain of
  // choices on.
  list.setCurrentIndex(0);
  click();
}

// A test with text sets the selection's test id from the entry's data and its two name parts
// (ParseName), enables the control lists and loads the control names. The first control name is
// then clicked, which cascades to lots, levels and UpdateScreen. With no control names, the lot
// and level lists are emptied and the chain stops.
void frmLJGraph::cboTestNames_Click() {
  publishing(kWindow, "cboTestNames_Click", [&] {
    const QString text = m_cboTestNames->currentText().trimmed();
    if (!text.isEmpty()) {
      m_selection->setTestID(m_cboTestNames->currentData().toInt());
      EnableControlCombos(true);
      ParseName(text);
      LoadComboBox(*m_cboControlNames);
    }
    if (m_cboControlNames->count() > 0) {
      chooseFirst(*m_cboControlNames, [this] { cboControlNames_Click(); });
    } else {
      m_cboControlLots->clear();
      m_cboControlLevels->clear();
    }
  });
}

void frmLJGraph::cboControlNames_Click() {
  publishing(kWindow, "cboControlNames_Click", [&] {
    // The grid is about to be read again, so a pick list open for one of its rows is closed.
    hidePickList();
    const QString text = m_cboControlNames->currentText().trimmed();
    if (!text.isEmpty()) {
      m_selection->setControlName(text);
      // The lots depend on the control name just set; the first lot is then clicked in turn.
      LoadComboBox(*m_cboControlLots);
    }
    if (m_cboControlLots->count() > 0)
      chooseFirst(*m_cboControlLots, [this] { cboControlLots_Click(); });
    else
      m_cboControlLevels->clear();
  });
}

void frmLJGraph::cboControlLots_Click() {
  publishing(kWindow, "cboControlLots_Click", [&] {
    hidePickList();
    const QString text = m_cboControlLots->currentText().trimmed();
    if (!text.isEmpty()) {
      // The lot is given both as its text and as the id stored in the entry's data.
      m_selection->setLotText(text);
      m_selection->setLotID(m_cboControlLots->currentData().toInt());
      LoadComboBox(*m_cboControlLevels);
    }
    if (m_cboControlLevels->count() > 0) chooseFirst(*m_cboControlLevels, [this] { cboControlLevels_Click(); });
  });
}

void frmLJGraph::cboControlLevels_Click() {
  publishing(kWindow, "cboControlLevels_Click", [&] {
    hidePickList();
    const QString text = m_cboControlLevels->currentText().trimmed();
    // The level is the last link of the chain: once it is set, UpdateScreen reads and shows the
    // points.
    if (!text.isEmpty()) {
      m_selection->setLevelText(text);
      m_selection->setLevelID(m_cboControlLevels->currentData().toInt());
      UpdateScreen();
    }
  });
}

// Fills a list from the selection's dictionary for that list. The list's identity chooses the
// source, and any list other than the first three gets the levels. Each entry keeps its id as item
// data, which the click handlers read back with currentData.
void frmLJGraph::LoadComboBox(QComboBox& list) {
  kTrail.plain("LoadComboBox", [&] {
    GraphDictionary entries;
    if (&list == m_cboTestNames)
      entries = m_selection->TestNames();
    else if (&list == m_cboControlNames)
      entries = m_selection->ControlNames();
    else if (&list == m_cboControlLots)
      entries = m_selection->Lots();
    else
      entries = m_selection->Levels();
    list.clear();
    for (const auto& [key, text] : entries) list.addItem(text, QVariant::fromValue<int32_t>(key));
    // Tests, control names and levels alphabetically; lots as the component orders them.
    if (&list != m_cboControlLots) list.model()->sort(0);
    // Nothing chosen until the user (or the chain of choices) picks an entry.
    list.setCurrentIndex(-1);
    // An empty list after loading clears the screen and tells the person why. During Form_Load,
    // while m_loaded is false, nothing is shown.
    if (entries.Count() == 0 && m_loaded) {
      ClearScreen();
      DisplayMessage(m_texts->GetText(557) + QLatin1Char('\n') + m_texts->GetText(406), STYLE_OK, this, m_texts->GetText(346));
    }
  });
}

// Splits at the first blank, so "AB CD EF" gives ("AB", "CD EF"). A text without a blank gives the
// whole text and an empty second part.
std::pair<QString, QString> frmLJGraph::splitTestName(const QString& text) {
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank < 0) return {text, QString()};
  return {text.left(blank), text.mid(blank + 1)};
}

void frmLJGraph::ParseName(const QString& text) {
  const auto [part1, part2] = splitTestName(text);
  m_selection->setTestNamePart1(part1);
  m_selection->setTestNamePart2(part2);
}

// The test list stays enabled; the three control lists open only once a test has been chosen.
void frmLJGraph::EnableControlCombos(bool enable) {
  m_cboControlNames->setEnabled(enable);
  m_cboControlLevels->setEnabled(enable);
  m_cboControlLots->setEnabled(enable);
}

// ---- dates

void frmLJGraph::lblStartDate_Click() {
  // DisplayCalendar tells the two dates apart by the label's object name.
  publishing(kWindow, "lblStartDate_Click", [&] {
    hidePickList();
    DisplayCalendar(m_lblStartDate->objectName());
  });
}

void frmLJGraph::lblEndDate_Click() {
  publishing(kWindow, "lblEndDate_Click", [&] {
    hidePickList();
    DisplayCalendar(m_lblEndDate->objectName());
  });
}

// Opens the calendar for one date. The flags record which date Accept will write, the calendar
// starts at the date the label's text reads, and it appears just below the label.
void frmLJGraph::DisplayCalendar(const QString& labelName) {
  kTrail.plain("DisplayCalendar", [&] {
    m_calendar->setLocaleId(common::CalendarPicker::localeIdOfLanguage(ProgramLanguage()));
    m_calendar->setDateFormatIndex(0);
    const bool start = labelName == m_lblStartDate->objectName();
    m_calendarForStart = start;
    m_calendarForEnd = !start;
    // A blank or unreadable date text leaves the calendar on whatever date it had before.
    const std::optional<QDate> date = readDate(start ? m_startDateText : m_endDateText);
    if (date) m_calendar->setInitialDate(date->toString(QStringLiteral("yyyy/MM/dd")));
    ClickLabel* label = start ? m_lblStartDate : m_lblEndDate;
    m_calendar->adjustSize();
    // The label's bottom-left corner, in this window's coordinates, since the calendar is a child
    // of the window.
    m_calendar->move(label->mapTo(this, QPoint(0, label->height())));
    m_calendar->raise();
    m_calendar->show();
    // The arrow keys move the day, Return takes it (as Accept does).
    m_calendar->calendar()->setFocus();
  });
}

void frmLJGraph::ZEPCalendar_Accept() {
  publishing(kWindow, "ZEPCalendar_Accept", [&] {
    // The date goes both into the text that ValidDate and DisplayGraph read and into the
    // selection, whose own text form the label then shows.
    const QString text = m_calendar->DateText();
    if (m_calendarForStart) {
      m_startDateText = text;
      m_selection->setStartDate(text);
      m_lblStartDate->setText(m_selection->StartDateText());
    } else if (m_calendarForEnd) {
      m_endDateText = text;
      m_selection->setEndDate(text);
      m_lblEndDate->setText(m_selection->EndDateText());
    }
    // Both flags are cleared whatever the outcome, so a later Accept without a new DisplayCalendar
    // stores nothing.
    m_calendarForStart = m_calendarForEnd = false;
    m_calendar->hide();
    // The screen is drawn again only for a valid span; an invalid one has already cleared the
    // screen and said so.
    if (ValidDate()) UpdateScreen();
  });
}

void frmLJGraph::ZEPCalendar_Cancel() {
  m_calendarForStart = m_calendarForEnd = false;
  m_calendar->hide();
}

// Returns true when both date texts read and the end is not before the start: 03/10 to 03/10
// passes, while 03/10 to 03/09 clears the screen and shows the message. A blank date text returns
// false with no message.
bool frmLJGraph::ValidDate() {
  return kTrail.plain("ValidDate", [&] {
    if (m_startDateText.isEmpty() || m_endDateText.isEmpty()) return false;
    const std::optional<QDate> start = readDate(m_startDateText), end = readDate(m_endDateText);
    if (start && end && *end >= *start) return true;
    ClearScreen();
    DisplayMessage(m_texts->GetText(1269), STYLE_OK, this, m_texts->GetText(216));
    return false;
  });
}

// ---- screen

void frmLJGraph::UpdateScreen(bool keepShownOrder) {
  // Draws the screen for the current choice, but only when a test and a level show text;
  // LoadComboBox's setCurrentIndex(-1) keeps them blank until chosen. The grid and the target
  // statistics come first, and the chart follows only when there are points.
  kTrail.plain("UpdateScreen", [&] {
    try {
      if (!m_cboTestNames->currentText().isEmpty() && !m_cboControlLevels->currentText().isEmpty()) {
        DisplayGrid(keepShownOrder);
        DisplayTargetStats();
        // With no points the screen ends up cleared, target statistics included, even though
        // DisplayTargetStats has just filled them.
        if (m_graphData->PointCount() != 0) {
          ShowGraph(true);
          DisplayGraph();
        } else {
          ClearScreen();
        }
      } else {
        ClearScreen();
      }
    } catch (const platform::Error&) {
      // A failure leaves no half-drawn screen: the screen is cleared and the error goes on to the
      // caller's handler.
      ClearScreen();
      throw;
    }
  });
}

// Puts the window back in its no-data state: the grid reset to its title, the message in place of
// the chart, and all statistics blank.
void frmLJGraph::ClearScreen() {
  kTrail.plain("ClearScreen", [&] {
    m_grid->DisplayGridTitle(*m_texts);
    ShowGraph(false);
    ClearTargetStats();
    ClearActualStats();
    m_lblMessage->setText(m_texts->GetText(353));
  });
}

// The chart panel and the message take turns, and the commands that act on a chart are shown only
// along with it.
void frmLJGraph::ShowGraph(bool show) {
  m_chartPanel->setVisible(show);
  m_lblMessage->setVisible(!show);
  m_cmdReadGraph->setVisible(show);
  m_cmdComments->setVisible(show);
  m_fraPrintOption->setVisible(show);
}

void frmLJGraph::hidePickList() {
  // The focus moves to the grid only when the list had it, so hiding the list from another
  // control's handler leaves that control its focus.
  const bool hadFocus = m_lstComments->hasFocus();
  m_lstComments->hide();
  if (hadFocus) m_grid->setFocus();
}

bool frmLJGraph::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses that reach the pick list are handled here; everything else takes the normal
  // path.
  if (watched != m_lstComments || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto& key = static_cast<const QKeyEvent&>(*event);
  // An activation key chooses the list's current entry, just as a click on it would.
  if (PointsGrid::isActivation(key)) {
    lstComments_Click(m_lstComments->currentRow());
    return true;
  }
  if (key.key() == Qt::Key_Escape) {
    hidePickList();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void frmLJGraph::mousePressEvent(QMouseEvent* event) {
  hidePickList();
  QWidget::mousePressEvent(event);
}

// The comment editor, made without a parent, would otherwise stay open; it and the more-info
// dialog are hidden along with this window.
void frmLJGraph::closeEvent(QCloseEvent* event) {
  if (m_frmComment) m_frmComment->hide();
  if (m_frmMoreInfo) m_frmMoreInfo->hide();
  QWidget::closeEvent(event);
}

void frmLJGraph::cmdReadGraph_Click() {
  publishing(kWindow, "cmdReadGraph_Click", [&] {
    hidePickList();
    // The window is disabled as the dialog opens.
    setEnabled(false);
    // Every opening loads the dialog and its picture anew.
    m_frmMoreInfo = std::make_unique<frmMoreInfo>(this, m_options.pictureFolder.isEmpty() ? frmMoreInfo::defaultPictureFolder() : m_options.pictureFolder);
    m_frmMoreInfo->show();
  });
}

void frmLJGraph::cmdDone_Click() {
  publishing(kWindow, "cmdDone_Click", [&] {
    // close alone does not end the program, so the event loop is then left with code 0.
    close();
    QCoreApplication::exit(0);
  });
}

// ---- chart

void frmLJGraph::DisplayGraph() {
  // Builds the chart's frame from the target mean and SD, the two limit lines and the titles, then
  // adds the points. spanDays is the number of days from the start to the end date, so 01/01 to
  // 01/31 gives 30; it is 0 when either date does not read.
  kTrail.plain("DisplayGraph", [&] {
    ShowGraph(true);
    ChartFrame frame;
    frame.sd = m_graphData->TargetSD();
    frame.mean = m_graphData->TargetMean();
    frame.limit1 = m_graphData->LimitLine1();
    frame.limit2 = m_graphData->LimitLine2();
    frame.lineLabels = {m_texts->GetText(253), m_texts->GetText(322), m_texts->GetText(534)};
    frame.topTitle = m_graphData->TopTitle();
    frame.bottomTitle = m_texts->GetText(1257);
    frame.valueTitle = m_texts->GetText(459) + m_graphData->TitleSuffix();
    const std::optional<QDate> start = readDate(m_startDateText), end = readDate(m_endDateText);
    frame.spanDays = start && end ? start->daysTo(*end) : 0;
    fillFrame(m_chart->editModel(), frame);
    DisplayPoints();
  });
}

void frmLJGraph::DisplayPoints() {
  kTrail.plain("DisplayPoints", [&] {
    // The series are kept because a right-click on the chart names a series and point index, which
    // LJChart_RightButton looks up in them.
    m_series = m_graphData->ChartSeries();
    const int32_t n = m_graphData->PointCount();
    const double mean = m_graphData->TargetMean(), sd = m_graphData->TargetSD();
    GraphData& data = *m_graphData;
    fillPoints(m_chart->editModel(), m_series, n, mean, sd, [&data](int32_t day) { return data.XAxisLabel(day); },
               [&data](double value) { return data.YAxisLabel(value); });
    m_chart->refresh();
    // The actual statistics change with every point included or excluded, so they follow each
    // redraw of the points.
    DisplayActualStats();
  });
}

void frmLJGraph::DisplayActualStats() {
  m_lblActualMean->setText(m_graphData->ActualMeanText());
  m_lblActualSD->setText(m_graphData->ActualSDText());
  m_lblActualCV->setText(m_graphData->ActualCVText());
  m_lblNumOfPoints->setText(m_graphData->PointCountText());
}

void frmLJGraph::ClearActualStats() {
  for (QLabel* label : {m_lblActualMean, m_lblActualSD, m_lblActualCV, m_lblNumOfPoints}) label->clear();
}

void frmLJGraph::LJChart_RightButton(int series, int point) {
  // Errors here are published as LJChart_MouseDown. A series or point index outside m_series is
  // ignored. PointInfo gives the message at index 0 and the flag at index 1; a missing entry reads
  // as empty text or 0.
  publishing(kWindow, "LJChart_MouseDown", [&] {
    hidePickList();
    if (series < 0 || static_cast<size_t>(series) >= m_series.size()) return;
    const auto& points = m_series[static_cast<size_t>(series)].atPoints;
    if (point < 0 || static_cast<size_t>(point) >= points.size()) return;
    const int32_t id = points[static_cast<size_t>(point)].lResultID;
    const QStringList info = m_graphData->PointInfo(id);
    const QString message = info.value(0);
    const int flag = info.value(1).toInt();
    DisplayPointInfo(id, message, m_grid->RowNumber(id), flag);
  });
}

// Flag 0 only shows the message. Flag 1 asks it as a question with the row marked meanwhile: an
// answer of 0 excludes the point and redraws the points, and any other answer marks the row
// included again. Other flags show nothing, and a row below 1 gets no marks.
void frmLJGraph::DisplayPointInfo(int32_t resultId, const QString& message, int row, int flag) {
  kTrail.plain("DisplayPointInfo", [&] {
    const QString caption = m_texts->GetText(413);
    if (flag == 0) {
      DisplayMessage(message, STYLE_OK, this, caption);
    } else if (flag == 1) {
      if (row > 0) m_grid->HighlightRow(row, PointsGrid::kQuestion);
      if (DisplayMessage(message, STYLE_YES_NO, this, caption) == 0) {
        m_graphData->IncludePoint(resultId, false);
        if (row > 0) m_grid->HighlightRow(row, PointsGrid::kExcluded);
        DisplayPoints();
        if (row > 0) m_grid->setCell(row, PointsGrid::kIndicator, QStringLiteral("-"));
      } else if (row > 0) {
        m_grid->HighlightRow(row, PointsGrid::kIncluded);
      }
    }
  });
}

void frmLJGraph::LJChart_Click() { hidePickList(); }

// ---- grid

void frmLJGraph::DisplayGrid(bool keepShownOrder) {
  // Fills the grid from GraphData's points. keepShownOrder keeps the order the person sorted the
  // grid in (RedisplayGrid); otherwise DisplayGrid lays it out afresh. With no points, the screen
  // is cleared instead.
  kTrail.plain("DisplayGrid", [&] {
    std::vector<typeGraphPoint> points = m_graphData->GridPoints();
    if (m_graphData->PointCount() == 0) {
      ClearScreen();
      return;
    }
    if (keepShownOrder)
      m_grid->RedisplayGrid(std::move(points));
    else
      m_grid->DisplayGrid(points);
  });
}

// Reads the comments again first, so the grid's comment texts that UpdateScreen reads next find
// their current entries; the grid keeps its shown order.
void frmLJGraph::ShowAsStored() {
  kTrail.plain("ShowAsStored", [&] {
    LoadComments();
    UpdateScreen(true);
  });
}

void frmLJGraph::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The person comes back to the window: what it shows is read again where another window or program
  // changed it meanwhile (a point excluded, a comment given, a control stored).
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !m_loaded || !m_graphData) return;
  publishing(kWindow, "Form_Activate", [&] {
    // The refresh waits while the pick list is open, so the row the list was opened for is not
    // replaced underneath it.
    if (m_graphData->ChangedSinceRead() && !m_lstComments->isVisible()) ShowAsStored();
  });
}

void frmLJGraph::DisplayTargetStats() {
  m_lblTargetMean->setText(m_graphData->TargetMeanText());
  m_lblTargetSD->setText(m_graphData->TargetSDText());
}

void frmLJGraph::ClearTargetStats() {
  m_lblTargetMean->clear();
  m_lblTargetSD->clear();
}

// With several rows, a heading click sorts the grid by its column.
void frmLJGraph::grdPoints_HeadingClick(int column) {
  publishing(kWindow, "grdPoints_Click", [&] {
    hidePickList();
    // With one data row the heading click selects that row's cell only, and acts as a click on it.
    if (m_grid->dataRows() == 1) {
      // Row 1 becomes the current row, and a choice from the pick list then gives its comment to
      // that row.
      m_grid->setCurrentCell(1, column);
      if (column == PointsGrid::kIndicator) ToggleIncludePoint(1);
      else if (column == PointsGrid::kComment) ToggleCommentList(1);
      return;
    }
    kTrail.plain("SortPoints", [&] { m_grid->SortPoints(column); });
  });
}

void frmLJGraph::grdPoints_Click(int row, int column) {
  publishing(kWindow, "grdPoints_Click", [&] {
    hidePickList();
    // Row 0 is the heading row; heading clicks come through grdPoints_HeadingClick instead.
    if (row < 1) return;
    if (column == PointsGrid::kIndicator)
      ToggleIncludePoint(row);
    else if (column == PointsGrid::kComment)
      ToggleCommentList(row);
  });
}

// Toggles one row. A row marked "+" has its point excluded and is marked "-". Otherwise, a row
// whose result id cell has the kOutside background only gets the message, and any other row is
// included and marked "+". The chart and the actual statistics are redrawn after either change.
void frmLJGraph::ToggleIncludePoint(int row) {
  kTrail.plain("ToggleIncludePoint", [&] {
    const int32_t id = m_grid->cell(row, PointsGrid::kResultID).toInt();
    if (m_grid->cell(row, PointsGrid::kIndicator) == QStringLiteral("+")) {
      m_graphData->IncludePoint(id, false);
      m_grid->HighlightRow(row, PointsGrid::kExcluded);
      m_grid->setCell(row, PointsGrid::kIndicator, QStringLiteral("-"));
    } else if (m_grid->background(row, PointsGrid::kResultID) == PointsGrid::kOutside) {
      DisplayMessage(m_texts->GetText(564), STYLE_OK, this, m_texts->GetText(1312));
      return;
    } else {
      m_graphData->IncludePoint(id, true);
      m_grid->HighlightRow(row, PointsGrid::kIncluded);
      m_grid->setCell(row, PointsGrid::kIndicator, QStringLiteral("+"));
    }
    DisplayPoints();
  });
}

// ---- comments

void frmLJGraph::LoadComments() {
  // m_lstComments mirrors the comment list in stored order, with entry 0 (no comment) first and
  // each item's id in its data. The editor's signals rely on these same positions.
  kTrail.plain("LoadComments", [&] {
    m_lstComments->clear();
    for (const auto& [id, text] : m_commentList->Comments()) {
      auto* item = new QListWidgetItem(text);
      item->setData(Qt::UserRole, QVariant::fromValue<int32_t>(id));
      m_lstComments->addItem(item);
    }
  });
}

// Preselects the entry whose text equals the cell's text (with equal texts, the last one wins).
// The list is then shown below the cell, at least 180 wide and 140 high, and kept inside the
// window.
void frmLJGraph::ToggleCommentList(int row) {
  kTrail.plain("ToggleCommentList", [&] {
    const QString text = m_grid->cell(row, PointsGrid::kComment);
    for (int i = 0; i < m_lstComments->count(); ++i)
      if (m_lstComments->item(i)->text() == text) m_lstComments->setCurrentRow(i);
    // Over the grid's comment column, below the row.
    const QRect cell = m_grid->visualItemRect(m_grid->item(row, PointsGrid::kComment));
    const QPoint place = m_grid->viewport()->mapTo(this, cell.bottomLeft());
    m_lstComments->resize(std::max(cell.width(), 180), 140);
    // For example, with the window 900 wide, the list 180 wide and the cell at x 800, the list
    // goes to x 720 so that it ends at the window's edge.
    m_lstComments->move(std::min(place.x(), std::max(0, width() - m_lstComments->width())),
                        std::min(place.y(), std::max(0, height() - m_lstComments->height())));
    m_lstComments->raise();
    m_lstComments->show();
    // Chosen from by the keyboard as by the mouse.
    m_lstComments->setFocus();
  });
}

// The comment goes to the grid's current row, which is the row whose cell opened the list. It is
// stored first, and the grid shows the new comment only once the store has succeeded.
void frmLJGraph::lstComments_Click(int index) {
  publishing(kWindow, "lstComments_Click", [&] {
    const int row = m_grid->currentRow();
    if (index < 0 || index >= m_lstComments->count() || row < 1) return;
    const QListWidgetItem* item = m_lstComments->item(index);
    const int32_t id = item->data(Qt::UserRole).toInt();
    const QString chosen = item->text();
    hidePickList();
    try {
      UpdateCommentID(row, id);
    } catch (const platform::Error& error) {
      // Any other error goes on to the handler and leaves the grid as it was.
      if (error.number() != TrendscopeError::NoSuchComment) throw;
      // Another window removed the comment since this list was read: nothing was stored. The list is
      // read again, the point shows what it carries as stored, and the person is told.
      ShowStoredComment(row);
      DisplayMessage(m_texts->GetText(TrendscopeText::CommentNoLongerStored).arg(chosen), STYLE_OK, this,
                     m_texts->GetText(TrendscopeText::Comment));
      return;
    }
    m_grid->setCell(row, PointsGrid::kComment, chosen);
    m_grid->setCell(row, PointsGrid::kCommentID, QString::number(id));
  });
}

// Reads the list again and shows the comment the result carries as stored. A stored id that the
// list lacks leaves the row as it was.
void frmLJGraph::ShowStoredComment(int row) {
  kTrail.plain("ShowStoredComment", [&] {
    LoadComments();
    const int32_t stored = m_commentList->CommentOfResult(m_grid->cell(row, PointsGrid::kResultID).toInt());
    for (int i = 0; i < m_lstComments->count(); ++i) {
      const QListWidgetItem* entry = m_lstComments->item(i);
      if (entry->data(Qt::UserRole).toInt() != stored) continue;
      m_grid->setCell(row, PointsGrid::kComment, entry->text());
      m_grid->setCell(row, PointsGrid::kCommentID, QString::number(stored));
      break;
    }
  });
}

// The result's id comes from the row's kResultID cell.
void frmLJGraph::UpdateCommentID(int row, int32_t commentId) {
  kTrail.plain("UpdateCommentID", [&] {
    m_commentList->AssignToResult(m_grid->cell(row, PointsGrid::kResultID).toInt(), commentId);
  });
}

void frmLJGraph::cmdComments_Click() {
  publishing(kWindow, "cmdComments_Click", [&] {
    // An empty pick list, as after a failed load, opens no editor.
    if (m_lstComments->count() == 0) return;
    hidePickList();
    if (!m_frmComment) return;
    // Both lists as stored now: another window on the database may have changed the comments.
    LoadComments();
    // The window stays disabled until the editor's Close, or a window manager's close of the
    // editor, enables it again.
    setEnabled(false);
    m_frmComment->showOverGraphWindow();
  });
}

// The editor inserted its entry at the same position with the same new-comment text (341), so both
// lists keep the same order.
void frmLJGraph::CommentAdded(int nIndex, int32_t lCommentID) {
  publishing(kWindow, "m_frmComment_CommentAdded", [&] {
    auto* item = new QListWidgetItem(m_texts->GetText(341));
    item->setData(Qt::UserRole, QVariant::fromValue<int32_t>(lCommentID));
    m_lstComments->insertItem(nIndex, item);
  });
}

void frmLJGraph::CommentDeleted(int nIndex, int32_t lCommentID) {
  publishing(kWindow, "m_frmComment_CommentDeleted", [&] {
    // The entry goes at the same position as in the editor, after which the first entry stands for
    // no comment.
    delete m_lstComments->takeItem(nIndex);
    const QListWidgetItem* none = m_lstComments->item(0);
    const QString text = none ? none->text() : QString();
    // With no entries left, the affected rows get a blank text and the id "0".
    const QString noneId = none ? QString::number(none->data(Qt::UserRole).toInt()) : QStringLiteral("0");
    // The removed comment's rows show the no-comment entry, and carry its id: the stored results
    // no longer point at the removed comment either.
    const QString removed = QString::number(lCommentID);
    for (int row = 1; row <= m_grid->dataRows(); ++row) {
      if (m_grid->cell(row, PointsGrid::kCommentID).trimmed() != removed) continue;
      m_grid->setCell(row, PointsGrid::kComment, text);
      m_grid->setCell(row, PointsGrid::kCommentID, noneId);
    }
  });
}

void frmLJGraph::CommentEdited(int nIndex, int32_t lCommentID, const QString& sNewComment) {
  publishing(kWindow, "m_frmComment_CommentEdited", [&] {
    // The list entry is found by position, while the grid rows are found by comment id.
    if (QListWidgetItem* item = m_lstComments->item(nIndex)) item->setText(sNewComment);
    m_grid->UpdateCommentInGrid(lCommentID, sNewComment);
  });
}

void frmLJGraph::CommentsReadAgain() {
  publishing(kWindow, "m_frmComment_CommentsReadAgain", [&] {
    LoadComments();
    // Each row shows its comment as the list now holds it; one no longer stored is no comment (the
    // stored results no longer point at a removed comment).
    const QListWidgetItem* none = m_lstComments->item(0);
    for (int row = 1; row <= m_grid->dataRows(); ++row) {
      const int32_t id = m_grid->cell(row, PointsGrid::kCommentID).trimmed().toInt();
      const QListWidgetItem* shown = none;
      for (int i = 0; i < m_lstComments->count(); ++i)
        if (m_lstComments->item(i)->data(Qt::UserRole).toInt() == id) shown = m_lstComments->item(i);
      // When the list is empty, so that none is null, and no entry matches, the row is left as it
      // is.
      if (!shown) continue;
      m_grid->setCell(row, PointsGrid::kComment, shown->text());
      m_grid->setCell(row, PointsGrid::kCommentID, QString::number(shown->data(Qt::UserRole).toInt()));
    }
  });
}

// ---- toolbar and print-outs

void frmLJGraph::SetUpChartToolbar() {
  // Rebuilds the chart toolbar from scratch, so calling it again makes no second set of commands.
  // Copy and the data print go to LJChart_UserCommand, and the chart print goes to
  // LJChart_InternalCommand.
  kTrail.plain("SetUpChartToolbar", [&] {
    m_toolbar->clear();
    m_cmdCopy = m_toolbar->addAction(m_texts->GetText(145));
    m_cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    m_cmdCopy->setToolTip(m_texts->GetText(145));
    m_cmdPrintChart = m_toolbar->addAction(m_texts->GetText(1382));
    m_cmdPrintChart->setObjectName(QStringLiteral("cmdPrintChart"));
    m_cmdPrintChart->setToolTip(m_texts->GetText(1382));
    m_cmdPrintData = m_toolbar->addAction(m_texts->GetText(422));
    m_cmdPrintData->setObjectName(QStringLiteral("cmdPrintData"));
    m_cmdPrintData->setToolTip(m_texts->GetText(422));
    // Hidden to match print option 2, which is checked at start.
    m_cmdPrintData->setVisible(false);
    connect(m_cmdCopy, &QAction::triggered, this, [this] { LJChart_UserCommand(kCopyCommand); });
    connect(m_cmdPrintData, &QAction::triggered, this, [this] { LJChart_UserCommand(kPrintDataCommand); });
    connect(m_cmdPrintChart, &QAction::triggered, this, [this] { LJChart_InternalCommand(kChartPrintCommand); });
    // Reached by Tab as every other command of the window.
    for (QAction* action : {m_cmdCopy, m_cmdPrintChart, m_cmdPrintData})
      if (QWidget* button = m_toolbar->widgetForAction(action)) button->setFocusPolicy(Qt::TabFocus);
  });
}

// For index 0 the data print command shows and the chart print command hides; for 1 and 2 it is
// the other way round.
void frmLJGraph::optPrint_Click(int index) {
  publishing(kWindow, "optPrint_Click", [&] {
    m_printOption = index;
    m_optPrint[static_cast<size_t>(index)]->setChecked(true);
    m_cmdPrintChart->setVisible(index != 0);
    m_cmdPrintData->setVisible(index == 0);
  });
}

void frmLJGraph::LJChart_InternalCommand(int command) {
  // Errors keep their own number here: a print failure already carries the print-out's number.
  publishing(kWindow, "LJChart_InternalCommand", [&] {
    if (command != kChartPrintCommand) return;
    // Option 2 prints the data along with the chart; options 0 and 1 print the chart alone.
    printAndSay("LJChart_InternalCommand", m_printOption == 2, true, kTextChartPrint);
  });
}

void frmLJGraph::LJChart_UserCommand(int command) {
  publishing(kWindow, "LJChart_UserCommand", [&] {
    if (command == kPrintDataCommand) {
      printAndSay("LJChart_UserCommand", true, false, kTextPrintData);
    } else if (command == kCopyCommand) {
      // The clipboard is cleared first and then takes the grid's text.
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      clipboard->setText(m_grid->GetGridData());
    }
  });
}

QString frmLJGraph::printedWhere(const QString& where) const {
  // A PDF file's path is absolute; a queue's name never is.
  return m_texts->GetText(QFileInfo(where).isAbsolute() ? kTextToPdfFile : kTextToPrinter).arg(where);
}

// One print command: each print-out asked for, and where the pages went or why they did not.
struct frmLJGraph::PrintRun {
  // asked marks a print-out this command wants. error is set when preparing the print-out failed,
  // or when printing it failed on the worker. where is what the print gave back: a PDF path or a
  // queue name.
  struct Asked {
    bool asked = false;
    Printout print;
    QString what;  // which print-out, as the program's end names one it cut
    QString where;
    std::optional<platform::Error> error;
  };
  Asked data, chart;
  std::optional<reporting::PrintDestination> destination;
};

void frmLJGraph::printAndSay(const char* handler, bool data, bool chart, int32_t caption) {
  // Returns at once while isPrinting() holds. Otherwise the steps run in order: read again what is
  // stored, prepare each print-out here, mark the print as running, then choose the printer and
  // print on the worker; printEnded reports the outcome.
  if (isPrinting()) return;
  // A print shows what is stored at the print: another window or program may have changed the points
  // or their comments since the screen was read.
  try {
    ShowAsStored();
  } catch (platform::Error& error) {
    // What is stored cannot be read: nothing is printed from what the screen showed before.
    QStringList said;
    // Each asked print-out is reported as not printed, with the reading error's description, and
    // the error is published under the command's handler.
    if (data) said << m_texts->GetText(kTextDataNotPrinted).arg(error.description());
    if (chart) said << m_texts->GetText(kTextChartNotPrinted).arg(error.description());
    publishCaught(error, kWindow, handler);
    DisplayMessage(said.join(QLatin1Char('\n')), STYLE_OK, this, m_texts->GetText(caption));
    return;
  }
  auto run = std::make_shared<PrintRun>();
  const QString title = m_graphData ? m_graphData->TopTitle() : QString();
  // Preparing reads the grid and the chart here on this thread; the worker only calls the callable
  // that comes back. With an empty title, trimming leaves "the QC chart of".
  const auto prepare = [&title](PrintRun::Asked& asked, Printout (frmLJGraph::*printout)(), frmLJGraph& window, const char* what) {
    asked.asked = true;
    asked.what = QStringLiteral("%1 %2").arg(QLatin1String(what), title).trimmed();
    try {
      asked.print = (window.*printout)();
    } catch (const platform::Error& error) {
      asked.error = error;
    }
  };
  if (data) prepare(run->data, &frmLJGraph::PrintData, *this, "the QC data print-out of");
  if (chart) prepare(run->chart, &frmLJGraph::PrintChart, *this, "the QC chart of");
  m_printHandler = handler;
  m_printCaption = caption;
  // Both print commands stay disabled, and m_printing stays true, until printEnded.
  m_cmdPrintChart->setEnabled(false);
  m_cmdPrintData->setEnabled(false);
  m_printing = true;
  // The printer is asked once for both print-outs, on a worker: the print service may take its whole
  // wait to answer, and the window stays live meanwhile.
  // The printer's choice serves both print-outs: a cut there names them as one print.
  QStringList asked;
  for (const PrintRun::Asked* one : {&run->data, &run->chart})
    if (one->asked && !one->error) asked << one->what;
  // Two ready print-outs give one combined name and one gives its own name; none gives an empty
  // name from value(0).
  const QString bothOrOne =
      asked.size() == 2 ? QStringLiteral("the print of the QC data and the QC chart of %1").arg(title).trimmed() : asked.value(0);
  // The worker holds only run and the name, not the window. The shared run comes back to
  // printEnded through the watcher's result.
  m_printWatcher.setFuture(QtConcurrent::run([run, bothOrOne] {
    QString whyNone;
    {
      // The printer is chosen once, under the combined name, before either print-out prints;
      // whyNone says why there is none.
      const reporting::PrintServiceCut::Printing printing(bothOrOne);
      run->destination = reporting::PrinterChoice::current(whyNone);
    }
    for (PrintRun::Asked* asked : {&run->data, &run->chart}) {
      // A print-out not asked for, or one that already failed while being prepared, is passed
      // over.
      if (!asked->asked || asked->error) continue;
      const reporting::PrintServiceCut::Printing printing(asked->what);
      try {
        // Without a destination, each print-out fails with PrintFailed, carrying the reason the
        // printer choice gave.
        if (!run->destination)
          throw platform::Error(TrendscopeError::PrintFailed, QStringLiteral("ChartPrintout"), QStringLiteral("no printer: %1").arg(whyNone));
        asked->where = asked->print(*run->destination);
      } catch (const platform::Error& error) {
        asked->error = error;
      }
    }
    return run;
  }));
}

// Runs on the window's thread once the worker has finished. The commands are enabled again, and
// each asked print-out gets a line saying it was printed (where, and why there) or not (the
// error). Failures are published under the handler the print began from.
void frmLJGraph::printEnded() {
  const std::shared_ptr<PrintRun> run = m_printWatcher.result();
  m_printing = false;
  m_cmdPrintChart->setEnabled(true);
  m_cmdPrintData->setEnabled(true);
  // Why the fallback folder, when it was: the print service did not answer, or is not running.
  const QString why = run->destination ? reporting::PrinterChoice::reason(*run->destination) : QString();
  QStringList said;
  const auto tell = [&](PrintRun::Asked& asked, int32_t printed, int32_t notPrinted) {
    if (!asked.asked) return;
    if (asked.error) {
      said << m_texts->GetText(notPrinted).arg(asked.error->description());
      publishCaught(*asked.error, kWindow, m_printHandler);
      return;
    }
    // Every place the pages went is kept in m_printouts.
    m_printouts << asked.where;
    said << m_texts->GetText(printed).arg(printedWhere(asked.where) + why);
  };
  tell(run->data, kTextDataPrinted, kTextDataNotPrinted);
  tell(run->chart, kTextChartPrinted, kTextChartNotPrinted);
  DisplayMessage(said.join(QLatin1Char('\n')), STYLE_OK, this, m_texts->GetText(m_printCaption));
  emit printFinished();
}

// Reads the grid's rows and the report texts now, on the window's thread. The callable it returns
// needs none of the window's controls: it prints those rows, named after the chart's top title.
frmLJGraph::Printout frmLJGraph::PrintData() {
  return kTrail.plain("PrintData", [&]() -> Printout {
    hidePickList();
    const std::shared_ptr<reporting::DataTable> rows = m_graphData->ReportRecordset(m_grid->reportRows());
    const platform::TextServer& t = *m_texts;
    const QCReport::Parameters parameters = {
        {QStringLiteral("Top Title"), m_graphData->TopTitle()},
        {QStringLiteral("Bottom Title"), m_graphData->BottomTitle()},
        {QStringLiteral("Serial Number"), m_graphData->SerialNumber()},
        {QStringLiteral("Lab Name"), m_graphData->LabName()},
        {QStringLiteral("Included"), t.GetText(1373)},
        {QStringLiteral("TimeDateResulted"), t.GetText(1374)},
        {QStringLiteral("Result"), t.GetText(455)},
        {QStringLiteral("Z"), t.GetText(628)},
        {QStringLiteral("KitLot"), t.GetText(1182)},
        {QStringLiteral("AgnLot"), t.GetText(70)},
        {QStringLiteral("TimeDateAdjustment"), t.GetText(1375)},
        {QStringLiteral("OperatorID"), t.GetText(375)},
        {QStringLiteral("Comment"), t.GetText(115)},
        {QStringLiteral("QCReport"), t.GetText(1376)}};
    // Named after what the chart is of, as the reports are after their sample.
    return [rows, parameters, title = m_graphData->TopTitle()](const reporting::PrintDestination& destination) {
      return kTrail.plain("PrintData", [&] { return QCReport::Print(*rows, parameters, destination, title); });
    };
  });
}

frmLJGraph::Printout frmLJGraph::PrintChart() {
  // The chart's model and the title are taken when the print-out is prepared; the callable prints
  // them wherever the destination says.
  return [model = m_chart->model(), title = m_graphData->TopTitle()](const reporting::PrintDestination& destination) {
    return kTrail.plain("PrintChart", [&] { return ChartPrintout::Print(model, title, destination); });
  };
}

}  // namespace trendscope
