/*
 * Runs the analyser's diagnostics window: a single top-level widget kept in g_window, created by
 * load and torn down by unload, with a stack of views that ShowFrame chooses from m_selection.
 * Analyser records arrive through the Fill methods, which write labels, grid rows and the
 * configuration table. Save and Retrieve move a view's contents to and from files. Print builds a
 * listing or grabs the window on the GUI thread, prints on a worker, and reports in printEnded.
 * Every box goes through prompts(). Errors in handlers pass through trapped, which logs, tells and
 * unloads, or through keptOpen, which logs and tells but keeps the window open.
 */
#include "diagnostics/frmdatat.h"

#include "diagnostics/diagnosticsprinter.h"
#include "platform/reporting/printservicecut.h"

#include <QtConcurrent/QtConcurrent>
#include "diagnostics/rawcountfile.h"
#include "diagnostics/testnames.h"
#include "diagnostics/viewtexts.h"
#include "diagnostics/vlxconfig.h"
#include "database/eventlognotices.h"
#include "platform/core/applicationeventlog.h"
#include "platform/core/clock.h"
#include "platform/core/colorscheme.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/textserver.h"
#include "platform/core/variantconvert.h"
#include "programs/common/screenplacement.h"
#include "programs/common/windowstyle.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace rawprobe {

namespace {
// The one loaded window. load sets it; unload and the destructor clear it. Handlers compare it
// with `this` to learn whether the window is still live after a call that may have unloaded it.
frmDataT* g_window = nullptr;
const QString kClassName = QStringLiteral("frmDataT");
const platform::ErrorTrail kTrail(kClassName);
constexpr int32_t kInternalError = 51;
constexpr int16_t kErrorSeverity = 2;  // an error row of the event log
// Texts of a save or print-out that failed, and of where the failure was written.
constexpr int32_t kSaveFailedText = 2650;
constexpr int32_t kPrintFailedText = 2651;
constexpr int32_t kLoggedText = 2652;
constexpr int32_t kNotLoggedText = 2653;
// Save of the table view before the analyser sent a table or a cell was edited.
constexpr int32_t kNoTableText = 2660;
// The window's words (2661 to 2699 and 2710 to 2745); the ones used in more than one place by name.
constexpr int32_t kDiagnosticsText = 2661, kSaveDataText = 2663, kRetrieveDataText = 2664, kPrintScreenText = 2665,
                  kExitText = 2666, kNotAvailableText = 2669, kEmptyText = 2693, kSystemConfigurationsText = 2734;

// Every word the window shows comes from the text server by number.
QString text(int32_t number) { return platform::TextServer().GetText(number); }
// The barcode list keeps this many of the newest lines; older ones are deleted from the bottom.
constexpr int kBarcodeLinesKept = 99;
// Column 0 holds the row number; resetDataGrid puts nine figure headings and then one heading per
// raw count after it.
constexpr int kDataColumns = 22;
// Each sample takes eight line heights in dataListing, so a page holds nine samples.
constexpr int kRowsPerListingPage = 9;

// The window's places and sizes are kept in twips; a pixel of a 96-dpi screen is 15 twips.
int px(int twips) { return twips / 15; }
// Example: twipsRect(2160, 1080, 1215, 405) gives a pixel rectangle at (144, 72), sized 81×27.
QRect twipsRect(int left, int top, int width, int height) { return QRect(px(left), px(top), px(width), px(height)); }

// Used by Form_Load for every colour scheme other than 0 and 1.
const QColor kOtherSchemeBack(204, 166, 183);

QFont arial(double points, bool bold = true) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QLabel* label(QWidget* parent, const QString& text, const QString& name = {}) {
  auto* l = new QLabel(text, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

QLabel* valueLabel(QWidget* parent, const QString& name, const QString& text) {
  QLabel* l = label(parent, text, name);
  l->setFrameShape(QFrame::Box);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

QString upper(const QString& word) { return word.toUpper(); }

// "(*.PCT)|*.PCT" as a file dialog filter.
QString dialogFilter(const QString& filter) {
  // section(…, 1) keeps what follows the first bar, "(*.PCT)|*.PCT" giving "*.PCT"; mid(2) drops
  // "*." so the filter reads "PCT (*.PCT)".
  const QString pattern = filter.section(QLatin1Char('|'), 1);
  return QStringLiteral("%1 (%2)").arg(pattern.mid(2), pattern);
}

// The window a box belongs to: the diagnostics window while it is shown. Its boxes stay above it and
// take its input until answered (window modal), so one click on the window can neither hide a box nor
// act on the grid behind it.
QWidget* boxOwner() { return g_window && g_window->isVisible() ? g_window : nullptr; }

void belongToOwner(QDialog& box) {
  // Modality is set only when an owner exists; without one the box stands alone.
  if (boxOwner()) box.setWindowModality(Qt::WindowModal);
}
}  // namespace

// Each prompt is a std::function member, so callers reach boxes, file dialogs and printing only
// through these slots.
DiagnosticsPrompts DiagnosticsPrompts::dialogs() {
  DiagnosticsPrompts p;
  p.ask = [](QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, boxOwner());
    belongToOwner(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
  };
  p.chooseFile = [](bool save, const QString& title, const QString& filter) {
    QFileDialog dialog(boxOwner(), title, QString(), dialogFilter(filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // No overwrite question from the dialog: cmdSave_Click adds the extension first and then asks
    // its own Yes/No/Cancel question about the final name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    belongToOwner(dialog);
    // A cancelled dialog gives an empty path, which every caller takes as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  };
  p.tellError = [](const QString& title, const QString& text) {
    // Told without waiting for the answer; a window that closed on the error leaves the box on its own.
    auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, boxOwner());
    // The box is on the heap and shown without waiting, so it deletes itself once it is answered.
    box->setAttribute(Qt::WA_DeleteOnClose);
    belongToOwner(*box);
    box->show();
  };
  p.tellDone = [](const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, boxOwner());
    box->setAttribute(Qt::WA_DeleteOnClose);
    belongToOwner(*box);
    box->show();
  };
  p.printListing = [](const reporting::PageModel& model) { return DiagnosticsPrinter::printListing(model); };
  p.printImage = [](const QImage& image, const QString& title) { return DiagnosticsPrinter::printImage(image, title); };
  return p;
}

DiagnosticsPrompts& frmDataT::prompts() {
  // Built once on first use; anything assigned through the returned reference stays for every
  // later call.
  static DiagnosticsPrompts p = DiagnosticsPrompts::dialogs();
  return p;
}

// ----- loading and unloading -----

frmDataT* frmDataT::load() {
  // A second load returns the window already loaded without running Form_Load again.
  if (g_window) return g_window;
  g_window = new frmDataT();
  // A Form_Load error reaches ErrorChannel, which unloads and clears g_window, so load can then
  // return null.
  g_window->trapped("Form_Load", [] { g_window->Form_Load(); });
  return g_window;
}

frmDataT* frmDataT::loaded() { return g_window; }

void frmDataT::unload() {
  frmDataT* window = g_window;
  if (!window) return;
  // Cleared first, so a second unload, or a handler that checks g_window during the release,
  // treats the window as gone.
  g_window = nullptr;
  // Makes ErrorChannel ignore errors raised while the window closes.
  window->m_unloading = true;
  try {
    window->ReleaseDataForm();
  } catch (...) {
    // Unloading goes on whatever the release says.
  }
  window->hide();
  // The window may be unloading from inside one of its own handlers.
  window->deleteLater();
}

frmDataT::frmDataT() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(kClassName);
  buildWindow();
  // The watcher signals on the GUI thread, so printEnded may touch widgets.
  connect(&m_printWatcher, &QFutureWatcherBase::finished, this, [this] { printEnded(); });
}

frmDataT::~frmDataT() {
  // The watcher is a member, so destruction waits for a print job still running on the worker.
  m_printWatcher.waitForFinished();
  if (g_window == this) g_window = nullptr;
}

void frmDataT::Form_Load() {
  const int32_t scheme = platform::ColorScheme::SchemeNumber();
  // Colour schemes 0 and 1 take the programs' common background; any other scheme takes
  // kOtherSchemeBack.
  applyBackColor(scheme != 0 && scheme != 1 ? kOtherSchemeBack : common::windowBackground());
  m_config = std::make_unique<VLXConfig>();
  m_testNames = std::make_unique<TestNames>();
  m_tstValues.clear();
  m_tpmValues.clear();
  m_waterResults.clear();
  m_hardwareFactor = 0;
  m_pmtMultiplier = 0.0;
  // The hardware factor multiplies every count the window shows; the PMT multiplier also scales
  // the water values.
  m_hardwareFactor = m_config->HWF();
  m_pmtMultiplier = m_config->PMTMult();
  m_lblSerialNum->setText(m_config->SerialNum());
  // The screen's free area, frame and title bar included (the content follows the size).
  common::fillAvailableArea(*this, 0);
  // cmdExit_Click offers to restore the configuration backup only in mode "R", so a window loaded
  // here never asks.
  m_mode = QStringLiteral("V");
}

void frmDataT::ReleaseDataForm() {
  m_selection.clear();
  // The binding collections are destroyed while their owners still exist, then the owners are
  // reset.
  if (m_config) m_config->DestroyBindingCollection();
  if (m_testNames) m_testNames->DestroyBindingCollection();
  m_config.reset();
  m_testNames.reset();
  m_tstValues.clear();
  m_tpmValues.clear();
  m_waterResults.clear();
}

template <typename Body>
void frmDataT::trapped(const char* procedure, Body&& body) {
  try {
    // A platform::Error gains this class and procedure on its trail; any other std::exception
    // becomes error 51 with "what|frmDataT::procedure" as its source. Both go to ErrorChannel,
    // which closes the window.
    body();
  } catch (platform::Error& error) {
    error.addTrail(kClassName, QString::fromLatin1(procedure));
    ErrorChannel(error.number(), error.source(), QString());
  } catch (const std::exception& error) {
    ErrorChannel(kInternalError, QStringLiteral("%1|%2::%3").arg(QString::fromLocal8Bit(error.what()), kClassName,
                                                                QString::fromLatin1(procedure)),
                 QString());
  }
}

template <typename Body>
void frmDataT::keptOpen(const char* procedure, int32_t failedText, Body&& body) {
  try {
    // Only platform::Error is caught here; other exceptions go on to an enclosing trapped.
    body();
  } catch (platform::Error& error) {
    error.addTrail(kClassName, QString::fromLatin1(procedure));
    tellFailure(failedText, error);
  }
}

void frmDataT::tellFailure(int32_t failedText, const platform::Error& error) {
  // The description names the file and the reason; the event log row keeps it.
  const bool logged = logEvent(error.number(), error.source(), error.description());
  // Two texts: the failure with its description, then whether the event-log row was written.
  const QString said = text(failedText).arg(error.description()) + QLatin1Char('\n') + text(logged ? kLoggedText : kNotLoggedText);
  if (prompts().tellError) prompts().tellError(text(kDiagnosticsText), said);
}

bool frmDataT::logEvent(int32_t lNumber, const QString& sSource, const QString& sText) {
  platform::ApplicationEventLog::LogEvent(platform::ApplicationEventLog::Type::Error,
                                          QStringLiteral("%1 %2 %3").arg(lNumber).arg(sSource, sText));
  // The application log is written whatever happens; the result says only whether the database row
  // was stored.
  return strongbox::EventLogNotices::writeRow(lNumber, kErrorSeverity, sSource, sText);
}

void frmDataT::ErrorChannel(int32_t lNumber, const QString& sSource, const QString& sAddition) {
  // A window that is closing has told its first error already.
  if (m_unloading) return;
  logEvent(lNumber, sSource, sAddition);
  const QString said = text(2741).arg(lNumber).arg(sSource, sAddition);
  // Told once the caller has returned: an analyser event must not wait for the user.
  QTimer::singleShot(0, qApp, [said] {
    if (prompts().tellError) prompts().tellError(text(kDiagnosticsText), said);
  });
  // Any error that reaches ErrorChannel closes the window; the box itself is shown after this
  // returns.
  if (g_window == this) unload();
}

// ----- the window's controls -----

void frmDataT::buildWindow() {
  setWindowTitle(text(kDiagnosticsText));
  // The programs' one look; the colour scheme may change the background when the window loads.
  common::applyWindowStyle(*this);
  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("layWindow"));
  // Narrow margins: the window must fit a small screen with its grid and its buttons apart.
  outer->setContentsMargins(px(180), px(120), px(180), px(120));
  outer->setSpacing(px(150));

  auto* heading = new QHBoxLayout;
  QLabel* title = label(this, text(kDiagnosticsText), QStringLiteral("lblTitle"));
  title->setFont(arial(15.75));
  heading->addWidget(title);
  heading->addStretch();
  QLabel* serialCaption = label(this, text(2662) + QLatin1Char(' '), QStringLiteral("lblSerialCaption"));
  serialCaption->setFont(arial(15.75));
  heading->addWidget(serialCaption);
  // A placeholder that sizes the label until Form_Load puts in the real serial number.
  m_lblSerialNum = label(this, QStringLiteral("1234567890123"), QStringLiteral("lblSerialNum"));
  m_lblSerialNum->setFont(arial(15.75));
  m_lblSerialNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  heading->addWidget(m_lblSerialNum);
  outer->addLayout(heading);

  m_frames = new QStackedWidget(this);
  m_frames->setObjectName(QStringLiteral("stkFrames"));
  // The views get every pixel the heading and the buttons leave; the smallest one still shows some
  // rows of its grid.
  m_frames->setMinimumSize(560, 300);
  outer->addWidget(m_frames, 1);
  // The configuration frame is added first, so it is the page shown until ShowFrame chooses one by
  // name.
  buildConfigFrame();
  buildWaterFrames();
  buildDataFrame();
  buildTempFrame();
  buildBarcodeFrame();
  buildReagentFrame();

  const std::array<std::pair<const char*, int32_t>, 4> buttons = {
      {{"cmdSave", kSaveDataText}, {"cmdRetrieve", kRetrieveDataText}, {"cmdPrint", kPrintScreenText}, {"cmdExit", kExitText}}};
  const std::array<QStyle::StandardPixmap, 4> pictures = {QStyle::SP_DialogSaveButton, QStyle::SP_DialogOpenButton,
                                                          QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogCloseButton};
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(px(300));
  std::array<QPushButton*, 4> made{};
  for (size_t i = 0; i < buttons.size(); ++i) {
    made[i] = new QPushButton(style()->standardIcon(pictures[i]), text(buttons[i].second), this);
    made[i]->setObjectName(QString::fromLatin1(buttons[i].first));
    // Never narrower than its text and picture, never taller than one row: the buttons keep their own
    // strip under the views.
    made[i]->setMinimumHeight(48);
    made[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    made[i]->setIconSize(QSize(32, 32));
    buttonRow->addWidget(made[i]);
  }
  outer->addLayout(buttonRow);
  // The indexes follow the order of `buttons`: save, retrieve, print, exit.
  m_cmdSave = made[0];
  m_cmdRetrieve = made[1];
  m_cmdPrint = made[2];
  m_cmdExit = made[3];
  connect(m_cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
  connect(m_cmdRetrieve, &QPushButton::clicked, this, [this] { cmdRetrieve_Click(); });
  connect(m_cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
  connect(m_cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
}

QWidget* frmDataT::addFrame(const QString& name, const QString& title) {
  auto* frame = new QFrame(m_frames);
  frame->setObjectName(name);
  frame->setFrameShape(QFrame::Box);
  m_frames->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  // Margins of 40 pixels at the sides and 16 at the top and bottom.
  column->setContentsMargins(px(600), px(240), px(600), px(240));
  if (!title.isEmpty()) {
    QLabel* heading = label(frame, title, name + QStringLiteral("Title"));
    heading->setFont(arial(14.25));
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(heading);
  }
  return frame;
}

namespace {
// This cast holds because addFrame gives every frame a QVBoxLayout.
QVBoxLayout* columnOf(QWidget* frame) { return static_cast<QVBoxLayout*>(frame->layout()); }
}  // namespace

void frmDataT::buildDataFrame() {
  QWidget* frame = addFrame(QStringLiteral("fraDataT"), QString());
  m_lblGetData = label(frame, QString(), QStringLiteral("lblGetData"));
  m_lblGetData->setFont(arial(14.25));
  m_lblGetData->setAlignment(Qt::AlignCenter);
  m_gridData = new QTableWidget(frame);
  m_gridData->setObjectName(QStringLiteral("gridData"));
  // The data grid is read-only; its rows come from FillDataForm and GetData.
  m_gridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_gridData->verticalHeader()->hide();
  m_gridData->setFont(arial(9, false));
  columnOf(frame)->addWidget(m_lblGetData);
  columnOf(frame)->addWidget(m_gridData, 1);
  resetDataGrid();
}

void frmDataT::buildWaterFrames() {
  struct Row {
    int32_t caption;
    const char* name;
  };
  auto build = [this](const QString& frameName, const QString& title, const QString& dateName,
                      const std::vector<Row>& rows, const std::vector<Row>& differences, int index) {
    QWidget* frame = addFrame(frameName, title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(px(300));
    grid->addWidget(label(frame, text(2668) + QLatin1Char(' ')), 0, 0);
    grid->addWidget(valueLabel(frame, dateName, text(kNotAvailableText)), 0, 1, 1, 2);
    QLabel* cps = label(frame, text(2670));
    cps->setAlignment(Qt::AlignCenter);
    grid->addWidget(cps, 1, 2);
    int line = 2;
    for (const Row& row : rows) {
      grid->addWidget(label(frame, text(row.caption)), line, 0, 1, 2);
      grid->addWidget(valueLabel(frame, QString::fromLatin1(row.name), text(kNotAvailableText)), line, 2);
      ++line;
    }
    auto* inner = new QFrame(frame);
    inner->setObjectName(frameName + QStringLiteral("Differences"));
    inner->setFrameShape(QFrame::Box);
    auto* innerGrid = new QGridLayout(inner);
    int innerLine = 0;
    for (const Row& row : differences) {
      innerGrid->addWidget(label(inner, text(row.caption)), innerLine, 0);
      innerGrid->addWidget(valueLabel(inner, QString::fromLatin1(row.name), text(kNotAvailableText)), innerLine, 1);
      ++innerLine;
    }
    innerGrid->setColumnStretch(0, 3);
    innerGrid->setColumnStretch(1, 1);
    grid->addWidget(inner, line, 0, 1, 3);
    auto* water = new QPushButton(text(2678), frame);
    // Both water views' buttons run the same cmdWater_Click, whatever their index.
    water->setObjectName(QStringLiteral("cmdWater(%1)").arg(index));
    water->setMinimumSize(px(2200), px(900));
    connect(water, &QPushButton::clicked, this, [this] { cmdWater_Click(); });
    grid->addWidget(water, line, 4, Qt::AlignBottom);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    columnOf(frame)->addLayout(grid);
    columnOf(frame)->addStretch();
  };
  build(QStringLiteral("fraWaterTST"), viewTitle(QStringLiteral("WATERTST")), QStringLiteral("lblDateTST"),
        {{2671, "lblExtWater"}, {2672, "lblSubstrateTST"}}, {{2673, "lblExtSub"}}, 0);
  build(QStringLiteral("fraWaterTPM"), viewTitle(QStringLiteral("WATERTPM")), QStringLiteral("lblDateTPM"),
        {{2674, "lblProbeWater"}, {2675, "lblPumpWater"}, {2672, "lblSubstrateTPM"}}, {{2676, "lblProbeSub"}, {2677, "lblPumpSub"}},
        1);
}

void frmDataT::buildTempFrame() {
  QWidget* frame = addFrame(QStringLiteral("fraTemp"), viewTitle(QStringLiteral("TEMPS")));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(px(300));
  grid->addWidget(label(frame, text(2679) + QLatin1Char(' ')), 0, 0);
  grid->addWidget(valueLabel(frame, QStringLiteral("lblDateTimeTemp"), text(kNotAvailableText)), 0, 1, 1, 3);
  grid->addWidget(label(frame, text(2680), QStringLiteral("lblCentigrade(0)")), 1, 2);
  grid->addWidget(label(frame, text(2681), QStringLiteral("lblNormalRange")), 1, 3);
  struct Row {
    int32_t name;
    const char* value;
    const TemperatureRange& range;
  };
  const std::array<Row, 5> rows = {{{2682, "lblReagTemp", ViewTexts::kReagentRange},
                                    {2683, "lblLumTemp", ViewTexts::kLuminometerRange},
                                    {2684, "lblMainTemp", ViewTexts::kMainCarouselRange},
                                    {2685, "lblAmbientTemp", ViewTexts::kAmbientSystemRange},
                                    {2686, "lblAmbElecTemp", ViewTexts::kAmbientElectricalRange}}};
  int index = 0;
  for (const Row& row : rows) {
    // Readings start at row 2, below the date row and the column headings.
    const int line = index + 2;
    grid->addWidget(label(frame, text(row.name)), line, 0);
    grid->addWidget(label(frame, QStringLiteral("="), QStringLiteral("lblEqualSign(%1)").arg(index)), line, 1);
    grid->addWidget(valueLabel(frame, QString::fromLatin1(row.value), text(kNotAvailableText)), line, 2);
    // The same range text reappears in setReading's tooltip when a reading lies outside it.
    grid->addWidget(label(frame, row.range.text()), line, 3);
    ++index;
  }
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(2, 2);
  grid->setColumnStretch(3, 3);
  columnOf(frame)->addLayout(grid);
  columnOf(frame)->addStretch();
}

void frmDataT::buildBarcodeFrame() {
  QWidget* frame = addFrame(QStringLiteral("fraBarcode"), viewTitle(QStringLiteral("BCODE")));
  m_lstBarcode = new QListWidget(frame);
  m_lstBarcode->setObjectName(QStringLiteral("lstBarcode"));
  m_lstBarcode->setFont(arial(10, false));
  auto* row = new QHBoxLayout;
  row->addWidget(m_lstBarcode, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(label(frame, text(2687), QStringLiteral("lblCurrentRead")));
  side->addStretch();
  side->addWidget(label(frame, text(2688), QStringLiteral("lblPastReads")));
  row->addLayout(side);
  columnOf(frame)->addLayout(row, 1);
}

void frmDataT::buildReagentFrame() {
  QWidget* frame = addFrame(QStringLiteral("fraReagent"), viewTitle(QStringLiteral("RBCODE")));
  auto* inner = new QFrame(frame);
  inner->setObjectName(QStringLiteral("fraReagentPositions"));
  inner->setFrameShape(QFrame::Box);
  auto* grid = new QGridLayout(inner);
  grid->setVerticalSpacing(0);
  const std::array<int32_t, 4> headings = {2689, 2690, 2691, 2692};
  auto* headingRow = new QGridLayout;
  for (int column = 0; column < 4; ++column) {
    headingRow->addWidget(label(frame, text(headings[static_cast<size_t>(column)])), 0, column);
    // The name column is stretched 3 against 2. The heading grid gets the same stretch so its
    // headings line up with the inner columns.
    grid->setColumnStretch(column, column == 1 ? 3 : 2);
    headingRow->setColumnStretch(column, column == 1 ? 3 : 2);
  }
  for (int i = 0; i < instrument::kCarouselPositions; ++i) {
    // Shown numbers start at 1, while the name, lot and part labels are numbered from 0, as
    // FillReagentForm addresses them.
    grid->addWidget(label(inner, QString::number(i + 1), QStringLiteral("lblPos%1").arg(i + 1)), i, 0);
    grid->addWidget(label(inner, text(kEmptyText), QStringLiteral("lblName(%1)").arg(i)), i, 1);
    grid->addWidget(label(inner, text(kEmptyText), QStringLiteral("lblLot(%1)").arg(i)), i, 2);
    grid->addWidget(label(inner, text(kEmptyText), QStringLiteral("lblPart(%1)").arg(i)), i, 3);
  }
  columnOf(frame)->addLayout(headingRow);
  columnOf(frame)->addWidget(inner, 1);
}

void frmDataT::buildConfigFrame() {
  QWidget* frame = addFrame(QStringLiteral("fraConfig"), QString());
  QLabel* title = label(frame, viewTitle(QStringLiteral("TABLE")), QStringLiteral("lblConfigTitle"));
  title->setFont(arial(14.25));
  title->setAlignment(Qt::AlignCenter);
  m_gridConfig = new QTableWidget(frame);
  m_gridConfig->setObjectName(QStringLiteral("gridConfig"));
  // The grid never edits; all typing goes through the m_txtInput editor placed over the cell.
  m_gridConfig->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_gridConfig->verticalHeader()->hide();
  m_gridConfig->horizontalHeader()->setSectionsClickable(false);
  m_gridConfig->horizontalHeader()->setStretchLastSection(true);
  m_gridConfig->setFont(arial(9, false));
  columnOf(frame)->addWidget(title);
  columnOf(frame)->addWidget(m_gridConfig, 1);
  // The cell editor lies over the cell being edited and is placed there when a cell is chosen.
  m_txtInput = new QLineEdit(frame);
  m_txtInput->setObjectName(QStringLiteral("txtInput"));
  // A starting place of 144, 72 pixels, sized 81×27, until a cell is chosen.
  m_txtInput->setGeometry(twipsRect(2160, 1080, 1215, 405));
  m_txtInput->hide();
  // The filter in eventFilter decides which keys reach the editor.
  m_txtInput->installEventFilter(this);
  connect(m_gridConfig, &QTableWidget::currentCellChanged, this, [this](int row, int column, int previousRow, int previousColumn) {
    // The previous cell's typed value is committed before the editor moves to the new cell.
    if (previousRow >= 0) gridConfig_LeaveCell(previousRow, previousColumn);
    // Committing may raise an error that unloads the window, so the editor moves only while this
    // window is still the loaded one.
    if (g_window == this) gridConfig_RowColChange(row, column);
  });
  // Scrolling moves cells away from under the editor, so the value is committed and the editor
  // hidden.
  connect(m_gridConfig->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    gridConfig_LeaveCell(m_gridConfig->currentRow(), m_gridConfig->currentColumn());
    m_txtInput->hide();
  });
  resetConfigGrid();
}

void frmDataT::applyBackColor(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  setPalette(palette);
  // The buttons go back to the application's palette, so they do not take on the window's
  // background.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setPalette(QApplication::palette(button));
}

QColor frmDataT::backColor() const { return palette().color(QPalette::Window); }

// ----- views -----

void frmDataT::showWindow() {
  // showWindow does nothing on a visible window; activateWindow always raises it and shows the
  // view again.
  if (isVisible()) return;
  show();
  ShowFrame();
}

void frmDataT::activateWindow() {
  show();
  raise();
  ShowFrame();
}

void frmDataT::ShowFrame() {
  trapped("ShowFrame", [this] {
    // The word is compared upper-cased here; FillDataObject, saveFile and the file handlers
    // compare m_selection exactly as it is.
    const QString word = upper(m_selection);
    QString frame;
    bool files = true;
    if (word == QLatin1String("RBCODE")) {
      frame = QStringLiteral("fraReagent");
      files = false;
    } else if (word == QLatin1String("BCODE") || word == QLatin1String("BCODETST")) {
      frame = QStringLiteral("fraBarcode");
      files = false;
    } else if (word == QLatin1String("TEMPS")) {
      frame = QStringLiteral("fraTemp");
      files = false;
    } else if (word == QLatin1String("WATERTST")) {
      frame = QStringLiteral("fraWaterTST");
    } else if (word == QLatin1String("WATERTPM")) {
      frame = QStringLiteral("fraWaterTPM");
    } else if (word == QLatin1String("TABLE")) {
      frame = QStringLiteral("fraConfig");
      // Showing the table view clears m_table and the grid, so the values appear again only with
      // the next configuration message.
      resetConfigGrid();
      m_cmdPrint->setText(text(2667));
    } else {
      frame = QStringLiteral("fraDataT");
      resetDataGrid();
      m_lblGetData->setText(viewTitle(m_selection));
      m_cmdPrint->setText(text(2667));
    }
    // The five views whose print-out is the picture of the window.
    if (frame != QLatin1String("fraConfig") && frame != QLatin1String("fraDataT")) m_cmdPrint->setText(text(kPrintScreenText));
    m_cmdSave->setVisible(files);
    // The table view keeps Save, which writes the configuration file, but has no Retrieve.
    m_cmdRetrieve->setVisible(files && frame != QLatin1String("fraConfig"));
    // Frames are found by object name, so the names given in addFrame must match these.
    m_frames->setCurrentWidget(m_frames->findChild<QWidget*>(frame));
  });
}

QString frmDataT::visibleFrame() const { return m_frames->currentWidget()->objectName(); }

void frmDataT::resetDataGrid() {
  m_gridData->clear();
  m_gridData->setColumnCount(kDataColumns);
  QStringList headers{QString()};
  for (const int32_t heading : {2694, 2695, 2696, 2697, 2698, 2699, 2710, 2711, 2712}) headers << text(heading);
  for (int i = 1; i <= instrument::kPMTCounts; ++i) headers << text(2713).arg(i);
  m_gridData->setHorizontalHeaderLabels(headers);
  m_gridData->setRowCount(1);
  // The grid always ends in one blank numbered row, which the next result or retrieved row fills.
  m_gridData->setItem(0, 0, new QTableWidgetItem(QStringLiteral(" 1")));
  m_gridData->setColumnWidth(0, px(400));
  m_gridData->setColumnWidth(3, px(3000));
  m_gridData->setColumnWidth(5, px(1000));
}

void frmDataT::resetConfigGrid() {
  m_txtInput->hide();
  // The blank grid shows no table: what Save would write is forgotten with it.
  m_table = ConfigTable();
  // Signals are blocked, so clearing cannot fire currentCellChanged and commit the editor's old
  // text into a cell.
  const QSignalBlocker blocker(m_gridConfig);
  m_gridConfig->clear();
  m_gridConfig->setColumnCount(3);
  m_gridConfig->setHorizontalHeaderLabels({text(2714), text(2715), text(2716)});
  m_gridConfig->setRowCount(ConfigTable::kShownPositions);
  for (int r = 0; r < ConfigTable::kShownPositions; ++r) {
    m_gridConfig->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(ConfigTable::sensorNames()[static_cast<size_t>(r)])));
    m_gridConfig->setItem(r, 1, new QTableWidgetItem());
    m_gridConfig->setItem(r, 2, new QTableWidgetItem());
  }
}

QList<QStringList> frmDataT::dataRows() const {
  QList<QStringList> rows;
  // r + 1 < rowCount leaves out the last row, which is always the blank one awaiting the next
  // result.
  for (int r = 0; r + 1 < m_gridData->rowCount(); ++r) {
    QStringList cells;
    // Column 0, the row number, is left out, so each listed row starts with the sample number.
    for (int c = 1; c < kDataColumns; ++c) {
      const QTableWidgetItem* item = m_gridData->item(r, c);
      cells << (item ? item->text() : QString());
    }
    rows << cells;
  }
  return rows;
}

QString frmDataT::gridTitle() const { return m_lblGetData->text(); }

QStringList frmDataT::barcodeLines() const {
  QStringList lines;
  for (int i = 0; i < m_lstBarcode->count(); ++i) lines << m_lstBarcode->item(i)->text();
  return lines;
}

QString frmDataT::labelText(const QString& objectName) const {
  const QLabel* l = findChild<QLabel*>(objectName);
  return l ? l->text() : QString();
}

void frmDataT::setLabel(const QString& objectName, const QString& text) {
  if (QLabel* l = findChild<QLabel*>(objectName)) l->setText(text);
}

void frmDataT::setReading(const QString& objectName, const QString& text, bool outside, const TemperatureRange& range) {
  QLabel* l = findChild<QLabel*>(objectName);
  if (!l) return;
  l->setText(text);
  // A reading outside its normal range stands out in red and says why when pointed at.
  l->setProperty("outsideRange", outside);
  l->setStyleSheet(outside ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
  l->setToolTip(outside ? rawprobe::text(2742).arg(range.text()) : QString());
}

QString frmDataT::generalDate(double dayCount) const {
  // The day count is read as an OLE date and shown in the locale's short format.
  return QLocale().toString(platform::OleDate::toDateTime(dayCount), QLocale::ShortFormat);
}

int32_t frmDataT::wholeProduct(int32_t value) const {
  // The count times the hardware factor, rounded to a whole number by roundToLong.
  return platform::VariantConvert::roundToLong(static_cast<double>(value) * m_hardwareFactor);
}

// Empty when the id has no name, so each caller picks its own substitute.
std::optional<QString> frmDataT::testName(int32_t id) { return m_testNames->nameOf(id); }

// ----- raw counts -----

void frmDataT::FillDataObject(const instrument::typeTestResults& record) {
  trapped("FillDataObject", [&] {
    // A test id without a name shows text 2745 as its test type.
    const QString name = testName(record.nAssayNumber).value_or(text(2745));
    const DataResults results = DataResults::fromRecord(record, name, platform::Clock::now());
    const QString word = m_selection;
    if (word == QLatin1String("WATERTST") || word == QLatin1String("WATERTPM")) {
      const bool tst = word == QLatin1String("WATERTST");
      // A TST set is made of two results and a TPM set of three.
      const int set = tst ? 2 : 3;
      QList<int32_t>& values = tst ? m_tstValues : m_tpmValues;
      // A full m_waterResults is emptied when the next set begins. For TST: results 1 and 2 fill
      // it, and result 3 clears it before being added, so it holds only the latest set for
      // cmdWater_Click.
      if (m_waterResults.size() == set) m_waterResults.clear();
      values.append(results.CleanedCPSValue);
      // When a set is complete its view is filled from the cleaned counts by position, then the
      // counts are emptied for the next set.
      if (values.size() == set) {
        if (tst)
          FillTSTForm();
        else
          FillTPMForm();
        values.clear();
      }
      m_waterResults.append(results);
    } else {
      FillDataForm(results);
    }
  });
}

void frmDataT::FillDataForm(const DataResults& results) {
  kTrail.plain("FillDataForm", [&] {
    using platform::VariantConvert;
    // Writes into the blank last row, then appends a new blank row numbered rowCount + 1: with one
    // row, the new row is numbered 2.
    const int r = m_gridData->rowCount() - 1;
    QStringList cells;
    cells << QString::number(results.SampleNumber) << results.TestType << generalDate(results.DateTime)
          << QString::number(wholeProduct(results.CPS)) << VariantConvert::numberToText(results.CV)
          << QString::number(wholeProduct(results.CleanedCPSValue)) << VariantConvert::numberToText(results.CleanedCV)
          << QString::number(wholeProduct(results.DarkCount)) << QString::number(wholeProduct(results.AttDecCount));
    // Raw counts are multiplied by the hardware factor without rounding, unlike the whole figures
    // before them.
    for (double raw : results.RawCPS()) cells << VariantConvert::numberToText(raw * m_hardwareFactor);
    // cells.value gives an empty string for any column with no cell.
    for (int c = 1; c < kDataColumns; ++c) m_gridData->setItem(r, c, new QTableWidgetItem(cells.value(c - 1)));
    const int number = m_gridData->rowCount() + 1;
    m_gridData->insertRow(m_gridData->rowCount());
    m_gridData->setItem(m_gridData->rowCount() - 1, 0, new QTableWidgetItem(QString::number(number)));
  });
}

namespace {
// A water value as the frames show it: the count times the hardware factor and the multiplier, whole.
double waterValue(int32_t count, int32_t hardwareFactor, double multiplier) {
  // Example: count 1000, factor 2, multiplier 1.5 gives 3000.
  return std::round(static_cast<double>(count) * hardwareFactor * multiplier);
}
QString plain(double value) { return platform::VariantConvert::numberToText(value); }
}  // namespace

void frmDataT::FillTSTForm() {
  kTrail.plain("FillTSTForm", [&] {
    const double x = waterValue(m_tstValues.at(0), m_hardwareFactor, m_pmtMultiplier);
    const double y = waterValue(m_tstValues.at(1), m_hardwareFactor, m_pmtMultiplier);
    setLabel(QStringLiteral("lblExtWater"), plain(x));
    setLabel(QStringLiteral("lblSubstrateTST"), plain(y));
    // The difference is taken between values already rounded.
    setLabel(QStringLiteral("lblExtSub"), plain(x - y));
    setLabel(QStringLiteral("lblDateTST"), generalDate(platform::Clock::now()));
  });
}

void frmDataT::FillTPMForm() {
  kTrail.plain("FillTPMForm", [&] {
    const double x = waterValue(m_tpmValues.at(0), m_hardwareFactor, m_pmtMultiplier);
    const double y = waterValue(m_tpmValues.at(1), m_hardwareFactor, m_pmtMultiplier);
    const double z = waterValue(m_tpmValues.at(2), m_hardwareFactor, m_pmtMultiplier);
    setLabel(QStringLiteral("lblProbeWater"), plain(x));
    setLabel(QStringLiteral("lblPumpWater"), plain(y));
    setLabel(QStringLiteral("lblSubstrateTPM"), plain(z));
    setLabel(QStringLiteral("lblProbeSub"), plain(x - z));
    setLabel(QStringLiteral("lblPumpSub"), plain(y - z));
    setLabel(QStringLiteral("lblDateTPM"), generalDate(platform::Clock::now()));
  });
}

void frmDataT::cmdWater_Click() {
  trapped("cmdWater_Click", [this] {
    m_selection = QStringLiteral("WATER");
    ShowFrame();
    // Switches to the WATER view, which clears the grid, then writes the kept results of the
    // latest water set as rows.
    for (const DataResults& results : m_waterResults) FillDataForm(results);
  });
}

QString frmDataT::viewTitle(const QString& word) {
  // Every view by the heading the window shows over it: the analyser's words for its count runs as a
  // person reads them, and the headings of the other views.
  static const std::map<QString, int32_t> titles = {
      {QStringLiteral("TEMPS"), 2717},    {QStringLiteral("BCODE"), 2718},    {QStringLiteral("BCODETST"), 2718},
      {QStringLiteral("RBCODE"), 2719},   {QStringLiteral("WATERTST"), 2720}, {QStringLiteral("WATERTPM"), 2721},
      {QStringLiteral("TABLE"), 2722},    {QStringLiteral("BKCNDCNT"), 2723}, {QStringLiteral("DARKCNT"), 2724},
      {QStringLiteral("LUMTEST4"), 2725}, {QStringLiteral("LUMTEST5"), 2726}, {QStringLiteral("PMTCOUNT"), 2727},
      {QStringLiteral("V1TEST"), 2728},   {QStringLiteral("V2TEST"), 2729},   {QStringLiteral("V4TEST"), 2730},
      {QStringLiteral("WATER"), 2731}};
  const auto found = titles.find(word.toUpper());
  if (found != titles.end()) return text(found->second);
  // An empty word gives text 2732; an unknown one gives text 2733 with the word.
  return word.isEmpty() ? text(2732) : text(2733).arg(word);
}

QString frmDataT::GetExtension(const QString& word) {
  static const std::map<QString, QString> extensions = {
      {QStringLiteral("BKCNDCNT"), QStringLiteral("BCT")}, {QStringLiteral("DARKCNT"), QStringLiteral("DCT")},
      {QStringLiteral("LUMTEST4"), QStringLiteral("LT4")}, {QStringLiteral("LUMTEST5"), QStringLiteral("LT5")},
      {QStringLiteral("PMTCOUNT"), QStringLiteral("PCT")}, {QStringLiteral("V1TEST"), QStringLiteral("V1T")},
      {QStringLiteral("V2TEST"), QStringLiteral("V2T")},   {QStringLiteral("V4TEST"), QStringLiteral("V4T")},
      {QStringLiteral("WATER"), QStringLiteral("WTR")},    {QStringLiteral("WATERTPM"), QStringLiteral("TPM")},
      {QStringLiteral("WATERTST"), QStringLiteral("TST")}};
  // Looked up exactly as given, not upper-cased as viewTitle does; an unknown word takes "GDT".
  const auto found = extensions.find(word);
  const QString extension = found == extensions.end() ? QStringLiteral("GDT") : found->second;
  // Example: "PMTCOUNT" gives "(*.PCT)|*.PCT".
  return QStringLiteral("(*.%1)|*.%1").arg(extension);
}

namespace {
// The view's file extension without its dot ("PCT").
QString viewExtension(const QString& word) { return frmDataT::GetExtension(word).section(QLatin1Char('.'), -1); }
}  // namespace

bool frmDataT::hasViewExtension(const QString& path, const QString& word) {
  // The extension after the name's last dot: "testPCT" has none and gets ".PCT", which the dialog's
  // "*.PCT" lists.
  return QFileInfo(path).suffix().compare(viewExtension(word), Qt::CaseInsensitive) == 0;
}

namespace {
// The lines of a water file follow this order, and Retrieve reads them back into the same labels;
// the serial number is one of the lines.
const QStringList kTstLabels = {QStringLiteral("lblDateTST"), QStringLiteral("lblSerialNum"), QStringLiteral("lblExtWater"),
                                QStringLiteral("lblSubstrateTST"), QStringLiteral("lblExtSub")};
const QStringList kTpmLabels = {QStringLiteral("lblDateTPM"),      QStringLiteral("lblSerialNum"),
                                QStringLiteral("lblProbeWater"),   QStringLiteral("lblPumpWater"),
                                QStringLiteral("lblSubstrateTPM"), QStringLiteral("lblProbeSub"),
                                QStringLiteral("lblPumpSub")};
}  // namespace

void frmDataT::saveFile(const QString& path) {
  const QString word = m_selection;
  const QStringList* labels = word == QLatin1String("WATERTST")   ? &kTstLabels
                              : word == QLatin1String("WATERTPM") ? &kTpmLabels
                                                                  : nullptr;
  if (labels) {
    QStringList lines;
    for (const QString& name : *labels) lines << labelText(name);
    RawCountFile::writeQuoted(path, lines);
    return;
  }
  // The other views write the serial number and the grid's filled rows.
  RawCountFile::writeData(path, {m_lblSerialNum->text(), dataRows()});
}

void frmDataT::cmdSave_Click() {
  trapped("cmdSave_Click", [this] {
    const QString word = m_selection;
    if (word == QLatin1String("TABLE")) {
      // Blank cells are no table: writing zeros over the analyser's file would lose its step table.
      if (!m_table.filled()) {
        prompts().ask(QMessageBox::Information, text(kSystemConfigurationsText),
                      text(kNoTableText), QMessageBox::Ok);
        return;
      }
      // The table is saved without a dialog, to the configured path; a failure is told and the
      // window stays open.
      keptOpen("cmdSave_Click", kSaveFailedText, [this] { m_table.SaveConfig(ConfigTable::configFilePath()); });
      return;
    }
    // Repeats the dialog when the person answers No to overwriting a file.
    for (;;) {
      QString path = prompts().chooseFile(true, text(2735).arg(word), GetExtension(word));
      if (path.isEmpty()) return;
      // A name that does not end with the view's extension gets it, so that Retrieve takes the file back.
      if (!hasViewExtension(path, word)) path += QLatin1Char('.') + viewExtension(word);
      // Checked after the extension is added: "run" is tested as "run.PCT".
      if (QFileInfo::exists(path)) {
        const QMessageBox::StandardButton answer =
            prompts().ask(QMessageBox::Warning, text(2736),
                          text(2737).arg(QFileInfo(path).fileName()),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::No) continue;
        // Cancel, or a closed box, ends the save.
        if (answer != QMessageBox::Yes) return;
      }
      keptOpen("cmdSave_Click", kSaveFailedText, [&] { saveFile(path); });
      return;
    }
  });
}

void frmDataT::GetData(const QString& path) {
  kTrail.plain("GetData", [&] {
    const RawCountData data = RawCountFile::readData(path);
    // Earlier rows are dropped, and the one row kept becomes the first to be filled.
    m_gridData->setRowCount(1);
    // The file's serial number replaces the analyser's on the label.
    m_lblSerialNum->setText(data.serialNumber);
    for (const QStringList& row : data.rows) {
      const int r = m_gridData->rowCount() - 1;
      for (int c = 1; c < kDataColumns; ++c) m_gridData->setItem(r, c, new QTableWidgetItem(row.value(c - 1)));
      const int number = m_gridData->rowCount() + 1;
      m_gridData->insertRow(m_gridData->rowCount());
      m_gridData->setItem(m_gridData->rowCount() - 1, 0, new QTableWidgetItem(QString::number(number)));
    }
  });
}

void frmDataT::cmdRetrieve_Click() {
  trapped("cmdRetrieve_Click", [this] {
    const QString word = m_selection;
    const QString filter = GetExtension(word);
    const QString path = prompts().chooseFile(false, text(2738).arg(word), filter);
    if (path.isEmpty()) return;
    // A file with the wrong extension is refused before its existence is checked.
    if (!hasViewExtension(path, word)) {
      prompts().ask(QMessageBox::Information, text(kRetrieveDataText),
                    text(2739).arg(viewExtension(word)), QMessageBox::Ok);
      return;
    }
    if (!QFileInfo::exists(path)) {
      prompts().ask(QMessageBox::Information, text(kRetrieveDataText), text(2740),
                    QMessageBox::Ok);
      return;
    }
    if (word == QLatin1String("WATERTPM") || word == QLatin1String("WATERTST")) {
      const bool tpm = word == QLatin1String("WATERTPM");
      const QStringList& labels = tpm ? kTpmLabels : kTstLabels;
      const QStringList lines = kTrail.plain(tpm ? "GetTPM" : "GetTST", [&] {
        // readQuoted is asked for as many lines as there are labels.
        return RawCountFile::readQuoted(path, static_cast<int>(labels.size()));
      });
      // Lines go to labels by index, so lblSerialNum also takes the file's serial number.
      for (qsizetype i = 0; i < labels.size(); ++i) setLabel(labels.at(i), lines.at(i));
      return;
    }
    GetData(path);
  });
}

// ----- temperatures, barcodes, reagents -----

void frmDataT::FillTemperatureForm(const instrument::typeTempData& record) {
  trapped("FillTemperatureForm", [&] {
    for (const char* name : {"lblReagTemp", "lblLumTemp", "lblMainTemp", "lblAmbientTemp", "lblAmbElecTemp", "lblDateTimeTemp"})
      setLabel(QString::fromLatin1(name), QString());
    const TemperatureTexts texts = ViewTexts::temperatures(record);
    setReading(QStringLiteral("lblReagTemp"), texts.reagent, texts.reagentOutside, ViewTexts::kReagentRange);
    setReading(QStringLiteral("lblLumTemp"), texts.luminometer, texts.luminometerOutside, ViewTexts::kLuminometerRange);
    setReading(QStringLiteral("lblMainTemp"), texts.mainCarousel, texts.mainCarouselOutside, ViewTexts::kMainCarouselRange);
    setReading(QStringLiteral("lblAmbientTemp"), texts.ambientSystem, texts.ambientSystemOutside, ViewTexts::kAmbientSystemRange);
    setReading(QStringLiteral("lblAmbElecTemp"), texts.ambientElectrical, texts.ambientElectricalOutside,
               ViewTexts::kAmbientElectricalRange);
    setLabel(QStringLiteral("lblDateTimeTemp"), generalDate(platform::Clock::now()));
  });
}

void frmDataT::FillBarcodeForm(const instrument::typeScreenData& record) {
  trapped("FillBarcodeForm", [&] {
    const TestNameLookup lookup = [this](int32_t id) { return testName(id); };
    for (const instrument::typeLoadTube& tube : record.udtLoadChain) {
      const std::optional<QString> line = ViewTexts::barcodeLine(tube, lookup);
      // Stops at the first tube that gives no line; tubes after it in the chain are not shown.
      if (!line) break;
      // The newest line goes at the top.
      m_lstBarcode->insertItem(0, *line);
      while (m_lstBarcode->count() > kBarcodeLinesKept) delete m_lstBarcode->takeItem(m_lstBarcode->count() - 1);
    }
  });
}

void frmDataT::FillReagentForm(const instrument::typeReagentCarousel& record) {
  trapped("FillReagentForm", [&] {
    const TestNameLookup lookup = [this](int32_t id) { return testName(id); };
    for (int i = 0; i < instrument::kCarouselPositions; ++i) {
      const ReagentPositionTexts texts = ViewTexts::reagentPosition(record, i, lookup);
      setLabel(QStringLiteral("lblName(%1)").arg(i), texts.name);
      setLabel(QStringLiteral("lblLot(%1)").arg(i), texts.lot);
      setLabel(QStringLiteral("lblPart(%1)").arg(i), texts.part);
    }
  });
}

// ----- configuration table -----

void frmDataT::FillCMessage(const instrument::typeConfigData& record) {
  trapped("FillCMessage", [&] {
    // ShowFrame comes first, because in the table view it clears m_table and the grid; filling
    // afterwards keeps the record's values.
    ShowFrame();
    m_table.fill(record);
    for (int i = 0; i < ConfigTable::kShownPositions; ++i) {
      // Only the shown positions go into the grid; m_table keeps every position for the file.
      m_gridConfig->item(i, 1)->setText(QString::number(m_table.step(i)));
      m_gridConfig->item(i, 2)->setText(QString::number(m_table.extra(i)));
    }
  });
}

void frmDataT::gridConfig_RowColChange(int row, int column) {
  trapped("gridConfig_RowColChange", [&] {
    // Column 0 holds the sensor names and takes no edits, so the editor is hidden there.
    if (row < 0 || column < 1) {
      m_txtInput->hide();
      return;
    }
    m_txtInput->clear();
    m_txtInput->hide();
    const QRect cell = m_gridConfig->visualItemRect(m_gridConfig->item(row, column));
    // The cell's rectangle is in viewport coordinates; it is mapped to the frame, which is the
    // editor's parent.
    const QPoint topLeft = m_gridConfig->viewport()->mapTo(m_gridConfig->parentWidget(), cell.topLeft());
    m_txtInput->setGeometry(QRect(topLeft, cell.size()));
    m_txtInput->setText(m_gridConfig->item(row, column)->text());
    m_txtInput->show();
    m_txtInput->raise();
    m_txtInput->setFocus();
  });
}

void frmDataT::gridConfig_LeaveCell(int row, int column) {
  // An empty editor leaves the cell as it was, and edit is never called.
  if (row < 0 || column < 1 || m_txtInput->text().trimmed().isEmpty()) return;
  trapped("gridConfig_leaveCell", [&] {
    // A text that edit cannot read as a number raises an error, which trapped passes to
    // ErrorChannel.
    const ConfigTable::Edit edit = m_table.edit(row, column, m_txtInput->text().trimmed());
    // A refused value leaves the cell unchanged and shows the refusal.
    if (!edit.accepted) {
      prompts().ask(QMessageBox::Information, text(kSystemConfigurationsText), edit.refusal, QMessageBox::Ok);
      return;
    }
    m_gridConfig->item(row, column)->setText(edit.cellText);
  });
}

bool frmDataT::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_txtInput && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Only Backspace and a single digit or '.' pass; every other key, including arrows, Delete,
    // Enter and '-', is swallowed.
    const bool passes = key->key() == Qt::Key_Backspace ||
                        (text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('.')));
    // Returning true consumes the key press before the editor sees it.
    return !passes;
  }
  return QWidget::eventFilter(watched, event);
}

// ----- printing and exit -----

reporting::PageModel frmDataT::dataListing() const {
  reporting::PageModel model;
  model.title = viewTitle(m_selection);
  const double lineHeight = 3.6;
  const double tab1 = model.setup.left + 10.0;
  const double tab2 = model.setup.left + 95.0;
  reporting::FontSpec font;
  font.size = 8;
  const QList<QStringList> rows = dataRows();
  double y = model.setup.top;
  auto put = [&](double x, const QString& text) {
    reporting::PageItem item;
    item.rect = QRectF(x, y, model.setup.width - x - model.setup.right, lineHeight);
    item.text = text;
    item.font = font;
    model.pages.back().items.push_back(item);
  };
  for (qsizetype r = 0; r < rows.size(); ++r) {
    // A new page every nine samples, with y back at the top margin.
    if (r % kRowsPerListingPage == 0) {
      model.pages.emplace_back();
      y = model.setup.top;
    }
    const QStringList& c = rows.at(r);
    // Each sample advances y eight times: seven lines of text and a blank line.
    y += lineHeight;
    put(tab1, QStringLiteral("Sample Number : ") + c.value(0));
    y += lineHeight;
    put(tab1, QStringLiteral("Test Type : ") + c.value(1));
    y += lineHeight;
    put(tab1, QStringLiteral("Date and Time : ") + c.value(2));
    y += lineHeight;
    QString raw = QStringLiteral("Raw Counts : ");
    // Cells from index 9 onward are the raw counts, as written by FillDataForm and GetData.
    for (int k = 9; k < RawCountFile::kCells; ++k) raw += QStringLiteral("  ") + c.value(k);
    put(tab1, raw);
    y += lineHeight;
    put(tab1, QStringLiteral("Average CPS : ") + c.value(3));
    put(tab2, QStringLiteral("CV : ") + c.value(4));
    y += lineHeight;
    put(tab1, QStringLiteral("Cleaned CPS : ") + c.value(5));
    put(tab2, QStringLiteral("Cleaned CV : ") + c.value(6));
    y += lineHeight;
    put(tab1, QStringLiteral("Dark Counts : ") + c.value(7));
    put(tab2, QStringLiteral("Atten. Decision Counts : ") + c.value(8));
    y += lineHeight;
  }
  return model;
}

reporting::PageModel frmDataT::tableListing() const {
  reporting::PageModel model;
  model.title = QStringLiteral("Configuration Table");
  model.pages.emplace_back();
  reporting::FontSpec font;
  font.size = 8;
  auto put = [&](int xTwips, int yTwips, const QString& text) {
    reporting::PageItem item;
    // Twips are measured from the page margins and converted to millimetres; each line is 255
    // twips high.
    item.rect = QRectF(model.setup.left + DiagnosticsPrinter::millimetres(xTwips),
                       model.setup.top + DiagnosticsPrinter::millimetres(yTwips), DiagnosticsPrinter::millimetres(2100),
                       DiagnosticsPrinter::millimetres(255));
    item.text = text;
    item.font = font;
    model.pages.back().items.push_back(item);
  };
  put(1500, 400, QStringLiteral("Sensor Position"));
  put(3700, 400, QStringLiteral("Error Steps"));
  put(5900, 400, QStringLiteral("Extra Steps"));
  int y = 800;
  // The row index goes at 400 twips, then the three cells at 1500, 3700 and 5900, under their
  // headings.
  for (int r = 0; r < m_gridConfig->rowCount(); ++r, y += 255) {
    put(400, y, QString::number(r));
    for (int c = 0; c < 3; ++c) put(1500 + 2200 * c, y, m_gridConfig->item(r, c)->text());
  }
  return model;
}

void frmDataT::cmdPrint_Click() {
  trapped("cmdPrint_Click", [this] {
    const QString word = m_selection;
    static const QStringList imageViews = {QStringLiteral("RBCODE"), QStringLiteral("BCODE"), QStringLiteral("TEMPS"),
                                           QStringLiteral("WATERTST"), QStringLiteral("WATERTPM")};
    // Only one print runs at a time; a click during a running print does nothing.
    if (isPrinting()) return;
    // What is printed is read here; the printer is asked, and the pages made, on a worker (the print
    // service may take its whole wait to answer). Named after the view it shows.
    if (imageViews.contains(word)) {
      // The window is grabbed now, on the GUI thread; the worker only prints the image.
      printOffThread([print = prompts().printImage, image = grab().toImage(), title = viewTitle(word)] { return print(image, title); });
      return;
    }
    reporting::PageModel listing;
    keptOpen("cmdPrint_Click", kPrintFailedText, [&] {
      // The listing reads widgets, so it is built here on the GUI thread before the worker starts.
      listing = kTrail.plain("PrintData", [&] {
        reporting::PageModel pages = word == QLatin1String("TABLE") ? tableListing() : dataListing();
        // The serial number comes from the configuration, not from the label, which Retrieve may
        // have changed.
        DiagnosticsPrinter::addHeadings(pages, DiagnosticsPrinter::labName(), m_config ? m_config->SerialNum() : QString());
        return pages;
      });
      // Errors from the worker's print also carry the PrintData trail.
      printOffThread([print = prompts().printListing, listing] { return kTrail.plain("PrintData", [&] { return print(listing); }); });
    });
  });
}

void frmDataT::printOffThread(std::function<QString()> print) {
  // The button stays disabled until printEnded enables it again.
  if (m_cmdPrint) m_cmdPrint->setEnabled(false);
  m_printing = true;
  m_printWatcher.setFuture(QtConcurrent::run([print = std::move(print), what = QStringLiteral("the diagnostics print-out of %1").arg(viewTitle(m_selection))] {
    // Lives for the whole job and names the print-out by the view shown.
    const reporting::PrintServiceCut::Printing printing(what);
    auto outcome = std::make_shared<PrintOutcome>();
    try {
      outcome->where = print();
    } catch (const platform::Error& error) {
      // Only a platform::Error is carried back in the outcome for printEnded.
      outcome->error = error;
    }
    return outcome;
  }));
}

void frmDataT::printEnded() {
  m_printing = false;
  if (m_cmdPrint) m_cmdPrint->setEnabled(true);
  // Read on the GUI thread once the worker has finished.
  const std::shared_ptr<PrintOutcome> outcome = m_printWatcher.result();
  keptOpen("cmdPrint_Click", kPrintFailedText, [&] {
    // A stored error is thrown again inside keptOpen, so it is logged and told like a failure on
    // the GUI thread.
    if (outcome->error) throw *outcome->error;
    if (prompts().tellDone) prompts().tellDone(text(kDiagnosticsText), text(2743).arg(outcome->where));
  });
}

void frmDataT::waitForPrint() {
  if (!isPrinting()) return;
  m_printWatcher.waitForFinished();
  // Delivers the watcher's finished event now, so printEnded has run before this returns.
  QCoreApplication::sendPostedEvents(&m_printWatcher);
}

void frmDataT::cmdExit_Click() {
  trapped("cmdExit_Click", [this] {
    // Only in mode "R" on the table view is the person asked about the backup.
    if (m_mode == QLatin1String("R") && m_selection == QLatin1String("TABLE")) {
      const QMessageBox::StandardButton answer =
          prompts().ask(QMessageBox::NoIcon, text(kSystemConfigurationsText),
                        text(2744),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Cancel, or a closed box, keeps the window open.
      if (answer != QMessageBox::Yes && answer != QMessageBox::No) return;
      // Yes puts the backup back before closing; No closes and keeps the saved file.
      if (answer == QMessageBox::Yes) ConfigTable::RestoreConfig(ConfigTable::configFilePath());
    }
    unload();
  });
}

}  // namespace rawprobe
