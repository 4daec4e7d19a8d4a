/*
 * The export window. The user chooses a date range, a kind of sample, a test, a method (view, file
 * or printer), a patient sort, and a file name with its delimiter. Export gathers rows through
 * ExportRowGatherer on a worker thread into the view's list; the list is then shown in the view,
 * written to the file on a worker, or printed on a worker. Each worker's end reaches a
 * QFutureWatcher slot on the window's thread, which frees the window through setBusy and reports
 * through Display_Message. Event bodies run inside handler, which turns a platform::Error into a
 * fatal report. Drive signals refresh the save panel and the Eject button, and drive messages
 * queue behind an open yes/no question.
 */
#include "programs/export/frmexport.h"

#include "programs/common/screenplacement.h"
#include "programs/common/windowstyle.h"

#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/clock.h"
#include "platform/core/valueformatter.h"
#include "platform/reporting/printservicecut.h"
#include "programs/common/errortext.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/frmdaterange.h"
#include "programs/common/frmmessage.h"
#include "programs/common/languagecharset.h"
#include "programs/export/exportfile.h"
#include "programs/export/exportglobals.h"
#include "programs/export/exportprinter.h"
#include "programs/export/frmexportview.h"
#include "programs/export/iremovabledrives.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace outfeed {

namespace {

const QColor kChosen(255, 255, 128);
constexpr int32_t kTextReplace = 231;
// Passed as the timer interval of every drive message.
constexpr int32_t kDriveMessageMs = 5000;
// The progress and outcome words of an export.
constexpr int32_t kTextGathering = 2550;
constexpr int32_t kTextRowsGathered = 2551;
constexpr int32_t kTextWritingTo = 2552;
constexpr int32_t kTextRows = 2553;
constexpr int32_t kTextIncompleteRows = 1491;
constexpr int32_t kTextFolder = 2554;
constexpr int32_t kTextPrinting = 2555;
constexpr int32_t kTextPrintedTo = 2556;
constexpr int32_t kTextThePrinter = 2505;
// The save panel's folder and file lists show at least this many rows.
constexpr int kListRows = 10;

// Bold unless told otherwise; it is used for the group boxes and the test list caption.
QFont arial(int points, bool bold = true) {
  QFont font(QStringLiteral("Arial"), points);
  font.setBold(bold);
  return font;
}

}  // namespace

// The formatter is held until Form_Load hands it to the gatherer. Without drives (null), no drive
// signal is connected, and Eject does nothing.
frmExport::frmExport(StartedBy startedBy, IRemovableDrives* drives, std::unique_ptr<IResultFormatter> formatter,
                     QWidget* parent)
    : QWidget(parent), m_startedBy(startedBy), m_drives(drives), m_formatterForLoad(std::move(formatter)) {
  setObjectName(QStringLiteral("frmExport"));
  build();
  // Each watcher lives on the window's thread, so its finished signal runs the ended slot there;
  // that is where widgets may be touched after a worker ends.
  connect(&m_gatherWatcher, &QFutureWatcherBase::finished, this, &frmExport::gatheringEnded);
  connect(&m_writeWatcher, &QFutureWatcherBase::finished, this, &frmExport::writingEnded);
  connect(&m_printWatcher, &QFutureWatcherBase::finished, this, &frmExport::printingEnded);
  if (m_drives) {
    connect(m_drives, &IRemovableDrives::DriveArrived, this, [this](const RemovableDrive& d) { DeviceArrival(d); });
    connect(m_drives, &IRemovableDrives::DriveRemoved, this, [this] { DeviceRemoveComplete(); });
    connect(m_drives, &IRemovableDrives::EjectFinished, this,
            [this](const QString& id, bool ok, const QString& why) { EjectFinished(id, ok, why); });
  }
  // A window not started for the host loads itself here; for a host, ExportScreen::Load calls
  // Load.
  if (!forHost()) Load();
}

// The flag is set before Form_Load runs, so a second call does nothing, even after a load that
// failed. A failure during loading is reported through handler as a fatal error.
void frmExport::Load() {
  if (m_loaded) return;
  m_loaded = true;
  handler("Form_Load", [&] { Form_Load(); });
}

frmExport::~frmExport() {
  // A gathering under way fills the view's list: it ends before the view goes.
  m_gatherWatcher.waitForFinished();
  // A file being written is finished (or refused) whole, never cut off by the window's end.
  m_writeWatcher.waitForFinished();
  // A print under way holds nothing of the window: it goes on to its end (the pages asked for are
  // printed) without holding the window's end on the print service.
  closeView();
  // The date form is deleted at once if it is still open; the message box is left to the event
  // loop through deleteLater.
  if (m_frmDateTime) delete m_frmDateTime.data();
  if (m_frmMessage) m_frmMessage->deleteLater();
}

QString frmExport::DefaultFileName() { return QDir::home().filePath(QStringLiteral("ResultData.txt")); }

QString frmExport::text(int32_t number) const { return Globals().text(number); }

QString frmExport::fileName() const { return m_txtFileName->text(); }

// Every captioned widget is recorded in m_captions with its text number. GetStrings then sets
// every text in one pass, and right-click help looks up the number from the same list.
void frmExport::build() {
  auto* layout = new QVBoxLayout(this);
  m_lblTitle = new QLabel(this);
  m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
  m_lblTitle->setAlignment(Qt::AlignCenter);
  QFont title(QStringLiteral("Times New Roman"), 28);
  title.setBold(true);
  m_lblTitle->setFont(title);
  // The title keeps its own height; the room goes to the choices and the test list.
  m_lblTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout->addWidget(m_lblTitle);

  m_fraExport = new QWidget(this);
  m_fraExport->setObjectName(QStringLiteral("fraExport"));
  auto* grid = new QGridLayout(m_fraExport);
  // group makes a captioned box; panel makes a captioned button with a minimum height and connects
  // its click.
  const auto group = [&](const char* name, int32_t caption) {
    auto* box = new QGroupBox(m_fraExport);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(arial(11));
    m_captions.append({box, caption});
    return box;
  };
  const auto panel = [&](QWidget* parent, const QString& name, int32_t caption, std::function<void()> click) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setMinimumHeight(34);
    m_captions.append({b, caption});
    connect(b, &QPushButton::clicked, this, std::move(click));
    return b;
  };

  auto* range = group("fraDateTimeRange", 163);
  auto* rangeLayout = new QVBoxLayout(range);
  m_SScmdDateTime = panel(range, QStringLiteral("SScmdDateTime"), 162, [this] { SScmdDateTime_Click(); });
  m_lblDateTime = new QLabel(range);
  m_lblDateTime->setObjectName(QStringLiteral("lblDateTime"));
  // One line, "start  to  end": the range is read at a glance (wrapped it broke inside the dates).
  m_lblDateTime->setWordWrap(false);
  rangeLayout->addWidget(m_SScmdDateTime);
  rangeLayout->addWidget(m_lblDateTime);
  grid->addWidget(range, 0, 0);

  auto* types = group("fraDataType", 1051);
  auto* typesLayout = new QVBoxLayout(types);
  // The button index becomes nDataType, so index 1 is patients, the only kind whose sort frame is
  // enabled.
  const std::array<int32_t, 5> typeTexts{72, 385, 1154, 1155, 597};
  for (int i = 0; i < 5; ++i) {
    m_dataTypes << panel(types, QStringLiteral("SSpnlDataTypeOption%1").arg(i), typeTexts[static_cast<size_t>(i)],
                         [this, i] { handler("SSpnlDataTypeOption_Click", [&] { SSpnlDataTypeOption_Click(i); }); });
    typesLayout->addWidget(m_dataTypes.back());
  }
  grid->addWidget(types, 1, 0, 2, 1);

  auto* methods = group("fraExportMethod", 1062);
  auto* methodsLayout = new QVBoxLayout(methods);
  // The method index becomes m_nExportMethod: in exportGathered, 0 shows the view, 1 writes the
  // file, and any other index prints.
  const std::array<int32_t, 3> methodTexts{1089, 1065, 1087};
  for (int i = 0; i < 3; ++i) {
    m_methods << panel(methods, QStringLiteral("SSpnlExportMethodOption%1").arg(i), methodTexts[static_cast<size_t>(i)],
                       [this, i] { handler("SSpnlExportMethodOption_Click", [&] { SSpnlExportMethodOption_Click(i); }); });
    methodsLayout->addWidget(m_methods.back());
  }
  grid->addWidget(methods, 0, 1);

  m_fraPatientSort = group("fraPatientSort", 1091);
  auto* sortLayout = new QVBoxLayout(m_fraPatientSort);
  // The index becomes nSortBy; -1, set when a kind is chosen, leaves the rows sorted by analysis
  // time.
  const std::array<int32_t, 2> sortTexts{393, 1170};
  for (int i = 0; i < 2; ++i) {
    m_sorts << panel(m_fraPatientSort, QStringLiteral("SSpnPatientSort%1").arg(i), sortTexts[static_cast<size_t>(i)],
                     [this, i] { handler("SSpnPatientSort_Click", [&] { SSpnPatientSort_Click(i); }); });
    sortLayout->addWidget(m_sorts.back());
  }
  grid->addWidget(m_fraPatientSort, 1, 1);

  m_fraFileInfo = group("fraFileInfo", 1067);
  auto* fileLayout = new QGridLayout(m_fraFileInfo);
  auto* lblFileName = new QLabel(m_fraFileInfo);
  lblFileName->setObjectName(QStringLiteral("lblFileName"));
  m_captions.append({lblFileName, 233});
  m_txtFileName = new QLineEdit(m_fraFileInfo);
  m_txtFileName->setObjectName(QStringLiteral("txtFileName"));
  // The path changes only through the save panel's OK, the default set at load and after a drive
  // is removed.
  m_txtFileName->setReadOnly(true);
  // The whole path is what a person checks: the field shows its start (the folder), the tip all of it.
  m_txtFileName->setMinimumWidth(260);
  connect(m_txtFileName, &QLineEdit::textChanged, this, [this](const QString& path) {
    m_txtFileName->setCursorPosition(0);
    m_txtFileName->setToolTip(QDir::toNativeSeparators(path));
  });
  m_SScmdChangeFilename = panel(m_fraFileInfo, QStringLiteral("SScmdChangeFilename"), 1046,
                                [this] { handler("SScmdChangeFilename_Click", [&] { SScmdChangeFilename_Click(); }); });
  auto* lblDelimiter = new QLabel(m_fraFileInfo);
  lblDelimiter->setObjectName(QStringLiteral("lblFieldDelimiter"));
  m_captions.append({lblDelimiter, 1064});
  // The group's ids match the index optDelimiter_Click takes: 0 is tab, 1 is comma.
  auto* delimiters = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    m_optDelimiter[static_cast<size_t>(i)] = new QRadioButton(m_fraFileInfo);
    m_optDelimiter[static_cast<size_t>(i)]->setObjectName(QStringLiteral("optDelimiter%1").arg(i));
    m_captions.append({m_optDelimiter[static_cast<size_t>(i)], i == 0 ? 1092 : 1048});
    delimiters->addButton(m_optDelimiter[static_cast<size_t>(i)], i);
    connect(m_optDelimiter[static_cast<size_t>(i)], &QRadioButton::clicked, this,
            [this, i] { handler("optDelimiter_Click", [&] { optDelimiter_Click(i); }); });
  }
  // Matches the tab that Form_Load puts in m_sDelimiter.
  m_optDelimiter[0]->setChecked(true);
  fileLayout->addWidget(lblFileName, 0, 0);
  fileLayout->addWidget(m_txtFileName, 0, 1, 1, 2);
  fileLayout->addWidget(m_SScmdChangeFilename, 1, 1, 1, 2);
  fileLayout->addWidget(lblDelimiter, 2, 0);
  fileLayout->addWidget(m_optDelimiter[0], 2, 1);
  fileLayout->addWidget(m_optDelimiter[1], 2, 2);
  grid->addWidget(m_fraFileInfo, 2, 1);

  auto* testsBox = new QWidget(m_fraExport);
  auto* testsLayout = new QVBoxLayout(testsBox);
  auto* lblTestList = new QLabel(testsBox);
  lblTestList->setObjectName(QStringLiteral("lblTestList"));
  lblTestList->setFont(arial(11));
  m_captions.append({lblTestList, 1094});
  m_mlstTests = new QListWidget(testsBox);
  m_mlstTests->setObjectName(QStringLiteral("mlstTests"));
  auto* upDown = new QHBoxLayout;
  upDown->addWidget(panel(testsBox, QStringLiteral("SScmdUp"), 589, [this] { handler("SScmdUp_Click", [&] { SScmdUp_Click(); }); }));
  upDown->addWidget(
      panel(testsBox, QStringLiteral("SScmdDown"), 1168, [this] { handler("SScmdDown_Click", [&] { SScmdDown_Click(); }); }));
  testsLayout->addWidget(lblTestList);
  testsLayout->addWidget(m_mlstTests);
  testsLayout->addLayout(upDown);
  grid->addWidget(testsBox, 0, 2, 3, 1);
  layout->addWidget(m_fraExport, 1);

  // The save-to-file panel, hidden until Change file name.
  m_SSpnlSaveToFile = new QGroupBox(this);
  m_SSpnlSaveToFile->setObjectName(QStringLiteral("SSpnlSaveToFile"));
  m_captions.append({m_SSpnlSaveToFile, 1090});
  auto* save = new QGridLayout(m_SSpnlSaveToFile);
  const auto caption = [&](const char* name, int32_t number) {
    auto* label = new QLabel(m_SSpnlSaveToFile);
    label->setObjectName(QString::fromLatin1(name));
    m_captions.append({label, number});
    return label;
  };
  m_drvList = new QComboBox(m_SSpnlSaveToFile);
  m_drvList->setObjectName(QStringLiteral("drvList"));
  // activated is sent only for the user's own choice, so refreshFolder's setCurrentIndex does not
  // call drvList_Click again.
  connect(m_drvList, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { handler("drvList_Change", [&] { drvList_Click(index); }); });
  m_DirList = new QListWidget(m_SSpnlSaveToFile);
  m_DirList->setObjectName(QStringLiteral("DirList"));
  // A double-click opens a folder; each item keeps its absolute path, and ".." keeps the parent's
  // path.
  connect(m_DirList, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { DirList_Click(item->data(Qt::UserRole).toString()); });
  m_FilList = new QListWidget(m_SSpnlSaveToFile);
  m_FilList->setObjectName(QStringLiteral("FilList"));
  connect(m_FilList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { FilList_Click(item->text()); });
  for (QListWidget* list : {m_DirList, m_FilList})
    list->setMinimumHeight(list->fontMetrics().height() * kListRows + 2 * list->frameWidth());
  // The folder the lists show, in full: where the file will go.
  m_lblCurrentFolder = new QLabel(m_SSpnlSaveToFile);
  m_lblCurrentFolder->setObjectName(QStringLiteral("lblCurrentFolder"));
  m_lblCurrentFolder->setWordWrap(true);
  m_txtSaveFileName = new QLineEdit(m_SSpnlSaveToFile);
  m_txtSaveFileName->setObjectName(QStringLiteral("txtSaveFileName"));
  save->addWidget(caption("lblFolder", kTextFolder), 0, 0);
  save->addWidget(m_lblCurrentFolder, 0, 1, 1, 2);
  save->addWidget(caption("lblDriveList", 206), 1, 0);
  save->addWidget(m_drvList, 2, 0, Qt::AlignTop);
  save->addWidget(caption("lblDirectoryList", 189), 1, 1);
  save->addWidget(m_DirList, 2, 1);
  save->addWidget(caption("lblFileList", 1070), 1, 2);
  save->addWidget(m_FilList, 2, 2);
  save->setRowStretch(2, 1);
  save->addWidget(caption("lblSaveFileName", 233), 3, 0);
  save->addWidget(m_txtSaveFileName, 3, 1, 1, 2);
  auto* okCancel = new QHBoxLayout;
  okCancel->addStretch();
  okCancel->addWidget(panel(m_SSpnlSaveToFile, QStringLiteral("SScmdOK"), 373, [this] { handler("SScmdOK_Click", [&] { SScmdOK_Click(); }); }));
  okCancel->addWidget(
      panel(m_SSpnlSaveToFile, QStringLiteral("SScmdCancel"), 102, [this] { handler("SScmdCancel_Click", [&] { SScmdCancel_Click(); }); }));
  save->addLayout(okCancel, 4, 0, 1, 3);
  // The panel takes the place of the choices while it is open (they cannot be used meanwhile): the
  // window never needs room for both, so it keeps its size on a small screen.
  m_SSpnlSaveToFile->hide();
  layout->addWidget(m_SSpnlSaveToFile, 1);

  m_lblExportProgress = new QLabel(this);
  m_lblExportProgress->setObjectName(QStringLiteral("lblExportProgress"));
  m_lblExportProgress->setAlignment(Qt::AlignCenter);
  m_lblExportProgress->hide();
  layout->addWidget(m_lblExportProgress);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_SScmdExport = panel(this, QStringLiteral("SScmdExport"), 1083, [this] { handler("SScmdExport_Click", [&] { SScmdExport_Click(); }); });
  // Eject and Close run without handler.
  m_SScmdEjectUSB = panel(this, QStringLiteral("SScmdEjectUSB"), 1480, [this] { SScmdEjectUSB_Click(); });
  m_SScmdClose = panel(this, QStringLiteral("SScmdClose"), 112, [this] { SScmdClose_Click(); });
  for (QPushButton* b : {m_SScmdExport, m_SScmdEjectUSB, m_SScmdClose}) {
    b->setMinimumSize(140, 48);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  m_mnuMainHelp = new QMenu(this);
  m_mnuMainHelp->setObjectName(QStringLiteral("mnuMainHelp"));
  m_mnuHelp = m_mnuMainHelp->addAction(QString());
  m_mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  connect(m_mnuHelp, &QAction::triggered, this, [this] { mnuHelp_Click(); });
  // Help on a right-click, for the host only.
  for (QWidget* control : std::initializer_list<QWidget*>{m_SScmdDateTime, m_SScmdChangeFilename, m_txtFileName}) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this, [this, control] {
      for (const auto& [widget, number] : m_captions)
        if (widget == control) ShowHelpMenu(control, number);
      // The file name field is not in m_captions (its label is), so it offers the label's help
      // number.
      if (control == m_txtFileName) ShowHelpMenu(control, 233);
    });
  }
  // Each option button offers help under its own caption number.
  for (const QList<QPushButton*>* panels : {&m_dataTypes, &m_methods, &m_sorts})
    for (QPushButton* b : *panels) {
      b->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(b, &QWidget::customContextMenuRequested, this, [this, b] {
        for (const auto& [widget, number] : m_captions)
          if (widget == b) ShowHelpMenu(b, number);
      });
    }
}

// Only platform::Error is caught; other exceptions pass on. The untouched copy is taken before the
// trail is added: the host is given the trailed error, while a standalone window shows the
// original.
void frmExport::handler(const char* name, const std::function<void()>& body) {
  try {
    body();
  } catch (platform::Error& error) {
    const platform::Error original = error;
    error.addTrail(QStringLiteral("frmExport"), QString::fromLatin1(name));
    if (forHost()) ReportFatalError(error.number(), error.source(), error.description());
    else ReportFatalError(original.number(), original.source(), original.description());
  }
}

// For the host, the window hides and deletes itself later, and ExportScreen's QPointer then reads
// empty. A standalone window shows the message and closes.
void frmExport::ReportFatalError(int32_t lNumber, const QString& sSource, const QString& sAddition) {
  if (forHost()) {
    emit FatalError(lNumber, sSource, sAddition);
    // Unloaded: the host's next StartApp loads a new screen.
    hide();
    deleteLater();
    return;
  }
  ShowFatalMessage(lNumber, sSource, sAddition);
  close();
}

void frmExport::ShowFatalMessage(int32_t lNumber, const QString& sSource, const QString& sAddition) {
  common::FatalMessage(common::ErrorText::sourceThenNumber(lNumber, sSource, sAddition), common::CRITICAL,
                       QStringLiteral("Fatal Error"));
}

// The gatherer must exist before LoadTests asks it for tests. Moving the formatter leaves
// m_formatterForLoad empty, which Load's flag makes harmless, since this runs only once.
void frmExport::Form_Load() {
  m_gatherer = std::make_unique<ExportRowGatherer>(std::move(m_formatterForLoad));
  const QDate today = platform::OleDate::toDate(platform::Clock::now());
  // The default range is today, from 00:00:00 to 23:59:59, as OLE date values.
  m_selection.dtStartDate = platform::OleDate::fromParts(today.year(), today.month(), today.day(), 0, 0, 0);
  m_selection.dtEndDate = platform::OleDate::fromParts(today.year(), today.month(), today.day(), 23, 59, 59);
  ShowRangeLabel();
  const ExportGlobals& g = Globals();
  common::fillAvailableArea(*this, g.sizeAdjustmentPixels());
  // The programs' one look; a host's own colour, when it hands one, as the background.
  common::applyWindowStyle(*this, g.backColor());
  LoadTests();
  GetStrings();
  // Choosing index 0 of both sets the highlight and disables the sort and file frames, as a click
  // would.
  SSpnlDataTypeOption_Click(0);
  SSpnlExportMethodOption_Click(0);
  m_sDelimiter = QStringLiteral("\t");
  m_txtFileName->setText(DefaultFileName());
  m_saveFolder = QDir::homePath();
  common::ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
  // Eject is usable only while a removable drive is present.
  m_SScmdEjectUSB->setEnabled(RemovableDrivePresent(m_drives));
}

// The setter is chosen by widget type, in order: a group box's title, any button's text (radio
// buttons included), or a label's text.
void frmExport::GetStrings() {
  platform::ErrorTrail(QStringLiteral("frmExport")).plain("GetStrings", [&] {
    m_lblTitle->setText(text(1194));
    for (const auto& [widget, number] : m_captions) {
      if (auto* box = qobject_cast<QGroupBox*>(widget)) box->setTitle(text(number));
      else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text(number));
      else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text(number));
    }
  });
}

// Shows "start  <joining text>  end", with both ends in the global date and time formats.
void frmExport::ShowRangeLabel() {
  const ExportGlobals& g = Globals();
  const auto when = [&](double value) {
    return platform::ValueFormatter::FormatDateTime(value, value, g.g_enTimeFormat, 1, g.g_enDateFormat);
  };
  m_lblDateTime->setText(when(m_selection.dtStartDate) + QStringLiteral("  ") + text(1175) + QStringLiteral("  ") +
                         when(m_selection.dtEndDate));
}

// The first row is "all tests" with id 0, which selection.lTestTag reads as every test, and it is
// made current. After it comes each resulted test, with its id kept in the item.
void frmExport::LoadTests() {
  platform::ErrorTrail(QStringLiteral("frmExport")).plain("LoadTests", [&] {
    m_mlstTests->clear();
    auto* all = new QListWidgetItem(text(9), m_mlstTests);
    all->setData(Qt::UserRole, 0);
    m_mlstTests->setCurrentRow(0);
    for (const auto& [id, name] : m_gatherer->TestCodesResulted()) {
      auto* item = new QListWidgetItem(name, m_mlstTests);
      item->setData(Qt::UserRole, id);
    }
  });
}

// Adds only the tests whose name is not yet listed; a match is by name, not id, and no row is ever
// removed. Before Form_Load there is no gatherer, and nothing happens.
void frmExport::UpdateTestList() {
  platform::ErrorTrail(QStringLiteral("frmExport")).plain("UpdateTestList", [&] {
    if (!m_gatherer) return;
    for (const auto& [id, name] : m_gatherer->TestCodesResulted()) {
      if (!m_mlstTests->findItems(name, Qt::MatchExactly).isEmpty()) continue;
      auto* item = new QListWidgetItem(name, m_mlstTests);
      item->setData(Qt::UserRole, id);
    }
  });
}

// The chosen button gets the highlight and every other button's style is cleared; chosen -1 clears
// them all.
void frmExport::setOptionLook(const QList<QPushButton*>& panels, int chosen) {
  for (int i = 0; i < panels.size(); ++i) {
    QPushButton* b = panels[i];
    b->setFlat(false);
    b->setStyleSheet(i == chosen ? QStringLiteral("background-color: rgb(255, 255, 128); border: 2px inset gray;")
                                 : QString());
  }
}

// The list is hidden while the save panel is open, so it takes the focus only when visible and
// enabled.
void frmExport::FocusTestList() {
  if (m_mlstTests->isEnabled() && m_mlstTests->isVisible()) m_mlstTests->setFocus();
}

// A new kind always clears the sort back to -1 (analysis time), and only patients (index 1) can be
// sorted.
void frmExport::SSpnlDataTypeOption_Click(int index) {
  setOptionLook(m_dataTypes, index);
  m_selection.nDataType = index;
  setOptionLook(m_sorts, -1);
  m_selection.nSortBy = -1;
  m_fraPatientSort->setEnabled(index == 1);
  FocusTestList();
}

void frmExport::SSpnlExportMethodOption_Click(int index) {
  setOptionLook(m_methods, index);
  m_nExportMethod = index;
  // File settings can be changed only for the file method (index 1).
  m_fraFileInfo->setEnabled(index == 1);
  FocusTestList();
}

void frmExport::SSpnPatientSort_Click(int index) {
  setOptionLook(m_sorts, index);
  m_selection.nSortBy = index;
  FocusTestList();
}

void frmExport::optDelimiter_Click(int index) {
  m_optDelimiter[static_cast<size_t>(index)]->setChecked(true);
  m_sDelimiter = index == 0 ? QStringLiteral("\t") : QStringLiteral(",");
  FocusTestList();
}

void frmExport::SScmdUp_Click() {
  // Up stops at the first row; Down needs a current row and stops at the last.
  const int row = m_mlstTests->currentRow();
  if (row > 0) {
    m_mlstTests->setCurrentRow(row - 1);
    m_mlstTests->scrollToItem(m_mlstTests->currentItem());
  }
  FocusTestList();
}

void frmExport::SScmdDown_Click() {
  const int row = m_mlstTests->currentRow();
  if (row >= 0 && row < m_mlstTests->count() - 1) {
    m_mlstTests->setCurrentRow(row + 1);
    m_mlstTests->scrollToItem(m_mlstTests->currentItem());
  }
  FocusTestList();
}

// The whole window, or only the choices and the three buttons, which leaves the save panel usable;
// Eject also needs a drive present. The host is told only when bRaiseEvent is set.
void frmExport::EnableForm(bool bEnable, bool bRaiseEvent, bool bWholeForm) {
  if (bWholeForm) {
    setEnabled(bEnable);
  } else {
    m_fraExport->setEnabled(bEnable);
    m_SScmdExport->setEnabled(bEnable);
    m_SScmdClose->setEnabled(bEnable);
    m_SScmdEjectUSB->setEnabled(bEnable && RemovableDrivePresent(m_drives));
  }
  if (forHost() && bRaiseEvent) emit FormEnabled(bEnable);
}

void frmExport::Display_Message(const QString& sMessage, int32_t nButtons, int32_t nIcon, int32_t lTimerInterval,
                                int32_t nDefault_Response, bool bDriveMessage) {
  // A drive message waits while the replace question is open: it must not answer it or take its place.
  if (bDriveMessage && m_questionOpen) {
    m_queued.append({sMessage, nButtons, nIcon, lTimerInterval, nDefault_Response});
    return;
  }
  platform::ErrorTrail(QStringLiteral("frmExport")).plain("Display_Message", [&] {
    EnableForm(false, true, true);
    if (m_frmMessage) m_frmMessage->deleteLater();
    // The window's own message: it stays above the window and takes the window's input while open.
    m_frmMessage = new common::frmMessage(this);
    connect(m_frmMessage, &common::frmMessage::ButtonPressed, this, &frmExport::m_frmMessage_ButtonPressed);
    // Only a yes/no box counts as the open question that holds drive messages back.
    m_questionOpen = nButtons == common::YES_NO;
    m_frmMessage->Display(sMessage, nButtons, nIcon, QString(), false, lTimerInterval, nDefault_Response);
  });
}

// Presses the open box's button as if it were clicked: NO is the second button, and any other
// answer is the first. Without a box, nothing happens.
void frmExport::answerMessage(int32_t nButton) {
  if (!m_frmMessage) return;
  const int index = nButton == common::NO ? 1 : 0;
  m_frmMessage->SScmdAction_Click(index);
}

// The purpose is read and reset to Notice before acting, so a write started here that asks again
// can set ReplaceFile anew. Each answer shows at most one queued drive message; the rest wait for
// the answers that follow.
void frmExport::m_frmMessage_ButtonPressed(int32_t nButton) {
  handler("m_frmMessage_ButtonPressed", [&] {
    m_questionOpen = false;
    EnableForm(true, true, true);
    const MessagePurpose answered = m_messagePurpose;
    m_messagePurpose = MessagePurpose::Notice;
    if (answered == MessagePurpose::ReplaceFile) {
      m_sMessage.clear();
      if (nButton == common::YES) {
        m_bOverwriteConfirmed = true;
        // Names this event for handler when the write's end is reported.
        m_writeStartedBy = "m_frmMessage_ButtonPressed";
        ExportToFile();
      } else {
        m_bOverwriteConfirmed = false;
      }
    }
    if (!m_questionOpen && !m_queued.isEmpty()) {
      const QueuedMessage next = m_queued.takeFirst();
      Display_Message(next.text, next.nButtons, next.nIcon, next.lTimerInterval, next.nDefault, true);
    }
  });
}

// The window stays disabled until the date form reports a choice, a cancel or an error. The form
// deletes itself on close, and is given the current range only when neither end is 0, since 0
// means all dates.
void frmExport::SScmdDateTime_Click() {
  handler("SScmdDateTime_Click", [&] {
    EnableForm(false, true, true);
    // The window's own form: above the greyed window and taking its input until it closes.
    m_frmDateTime = new common::frmDateRange(this);
    m_frmDateTime->setEnabled(true);
    m_frmDateTime->connectOwner(this);
    m_frmDateTime->Load();
    m_frmDateTime->setAttribute(Qt::WA_DeleteOnClose);
    const ExportGlobals& g = Globals();
    m_frmDateTime->setDateFormat(g.g_enDateFormat);
    m_frmDateTime->setTimeFormat(g.g_enTimeFormat);
    if (m_selection.dtStartDate != 0 && m_selection.dtEndDate != 0)
      m_frmDateTime->setRange(m_selection.dtStartDate, m_selection.dtEndDate);
    m_frmDateTime->show();
  });
}

void frmExport::SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll) {
  handler("m_frmDateTime_SelectionCompleted", [&] {
    EnableForm(true, true, true);
    // Both ends 0 is the selection's "all dates".
    if (bSelectedAll) {
      m_selection.dtStartDate = 0;
      m_selection.dtEndDate = 0;
      m_lblDateTime->setText(text(72));
    } else {
      m_selection.dtStartDate = dtStartDateTime;
      m_selection.dtEndDate = dtEndDateTime;
      ShowRangeLabel();
    }
    // The form deletes itself on close, so only the pointer is dropped.
    m_frmDateTime = nullptr;
  });
}

void frmExport::SelectionCancelled() {
  handler("m_frmDateTime_SelectionCancelled", [&] {
    EnableForm(true, true, true);
    m_frmDateTime = nullptr;
  });
}

// The window, disabled when the date form opened, is enabled again when the message box's OK
// reaches m_frmMessage_ButtonPressed.
void frmExport::FormError(int32_t lNumber, const QString& sSource, const QString& sDescription) {
  handler("m_frmDateTime_FormError", [&] {
    m_sMessage = common::ErrorText::sourceThenNumber(lNumber, sSource, sDescription);
    if (m_frmDateTime) {
      m_frmDateTime->close();
      m_frmDateTime = nullptr;
    }
    Display_Message(m_sMessage, common::OK_ONLY, common::EXCLAMATION, 0, common::OK);
  });
}

// "/" and the home folder always come first, then each removable drive as "label (mount point)",
// or its mount point alone when it has no label; each item's data is the path.
void frmExport::refreshDrives() {
  m_drvList->clear();
  m_drvList->addItem(QStringLiteral("/"), QStringLiteral("/"));
  m_drvList->addItem(QDir::homePath(), QDir::homePath());
  if (m_drives)
    for (const RemovableDrive& drive : m_drives->Drives())
      m_drvList->addItem(drive.label.isEmpty() ? drive.mountPoint : drive.label + QStringLiteral(" (") + drive.mountPoint + QLatin1Char(')'),
                         drive.mountPoint);
}

// For example, with the roots "/", "/home/user" and "/media/stick", the folder "/media/stick/data"
// lies under "/" and "/media/stick"; the longer one wins, so the stick is shown.
void frmExport::refreshFolder() {
  m_lblCurrentFolder->setText(QDir::toNativeSeparators(m_saveFolder));
  m_lblCurrentFolder->setToolTip(m_lblCurrentFolder->text());
  // The drive list names the drive (or home) that holds the folder: the longest root it lies under.
  int holder = -1;
  qsizetype longest = -1;
  for (int i = 0; i < m_drvList->count(); ++i) {
    const QString root = QDir::cleanPath(m_drvList->itemData(i).toString());
    // The root is compared with a trailing slash, so "/media/stick2" does not count as lying under
    // "/media/stick".
    const bool under = m_saveFolder == root || m_saveFolder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
    if (under && root.size() > longest) {
      holder = i;
      longest = root.size();
    }
  }
  if (holder >= 0) m_drvList->setCurrentIndex(holder);
  m_DirList->clear();
  const QDir folder(m_saveFolder);
  // ".." is offered below the root only, and leads to the parent folder.
  if (!folder.isRoot()) {
    auto* up = new QListWidgetItem(QStringLiteral(".."), m_DirList);
    up->setData(Qt::UserRole, QFileInfo(folder.absolutePath()).dir().absolutePath());
  }
  for (const QFileInfo& sub : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    auto* item = new QListWidgetItem(sub.fileName(), m_DirList);
    item->setData(Qt::UserRole, sub.absoluteFilePath());
  }
  m_FilList->clear();
  // Only ".txt" files are listed, sorted by name.
  for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
    m_FilList->addItem(file.fileName());
}

// The choices and buttons are disabled without telling the host. The panel opens in the current
// file's folder when that folder exists, otherwise in the home folder.
void frmExport::SScmdChangeFilename_Click() {
  EnableForm(false, false, false);
  refreshDrives();
  const QFileInfo current(m_txtFileName->text());
  m_saveFolder = current.dir().exists() ? current.dir().absolutePath() : QDir::homePath();
  refreshFolder();
  m_txtSaveFileName->setText(current.fileName());
  m_fraExport->hide();
  m_SSpnlSaveToFile->show();
  m_txtSaveFileName->selectAll();
  m_txtSaveFileName->setFocus();
}

void frmExport::drvList_Click(int index) {
  const QString root = m_drvList->itemData(index).toString();
  // A drive root that is no longer a folder gives a message and goes back to "/"; the save folder
  // is left as it was.
  if (!QFileInfo(root).isDir()) {
    m_sMessage = text(409);
    Display_Message(text(409) + QLatin1Char(' ') + root + QLatin1Char('.'), common::OK_ONLY, common::EXCLAMATION, 0, common::OK);
    m_drvList->setCurrentIndex(0);
    return;
  }
  m_saveFolder = root;
  refreshFolder();
}

void frmExport::DirList_Click(const QString& folder) {
  m_saveFolder = QDir(folder).absolutePath();
  refreshFolder();
}

void frmExport::FilList_Click(const QString& file) { m_txtSaveFileName->setText(file); }

void frmExport::SScmdOK_Click() {
  QString name = m_txtSaveFileName->text().trimmed();
  if (name.isEmpty()) {
    m_sMessage = text(1174);
    Display_Message(m_sMessage, common::OK_ONLY, common::EXCLAMATION, 0, common::OK);
    return;
  }
  // The name stays inside the chosen folder: no folder separators, no "." or "..".
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QStringLiteral(".") ||
      name == QStringLiteral("..")) {
    m_sMessage = text(1495);
    Display_Message(m_sMessage, common::OK_ONLY, common::EXCLAMATION, 0, common::OK);
    return;
  }
  // The ending is compared without case, so "Data" becomes "Data.txt" and "DATA.TXT" stays as it
  // is.
  if (!name.right(4).toLower().endsWith(QStringLiteral(".txt"))) name += QStringLiteral(".txt");
  m_txtFileName->setText(QDir(m_saveFolder).filePath(name));
  Close_Panel();
}

void frmExport::SScmdCancel_Click() { Close_Panel(); }

// Undoes the opening's disable, again without telling the host.
void frmExport::Close_Panel() {
  m_SSpnlSaveToFile->hide();
  m_fraExport->show();
  EnableForm(true, false, false);
  FocusTestList();
}

// This runs inside the view's own CloseForm and FormError signals, so the view is released and
// deleted later by the event loop, not during its own emission.
void frmExport::closeView() {
  if (!m_frmExportView) return;
  m_frmExportView->hide();
  m_frmExportView.release()->deleteLater();
}

void frmExport::SScmdExport_Click() {
  // A second Export is refused while one is gathering, writing or printing.
  if (m_exporting) return;
  // The view is made once and kept until closeView; its list is cleared for each export.
  if (!m_frmExportView) {
    m_frmExportView = std::make_unique<frmExportView>();
    connect(m_frmExportView.get(), &frmExportView::CloseForm, this, [this] {
      closeView();
      show();
      raise();
    });
    connect(m_frmExportView.get(), &frmExportView::FormError, this,
            [this](int32_t lNumber, const QString& sSource, const QString& sDescription) {
              m_sMessage = common::ErrorText::sourceThenNumber(lNumber, sSource, sDescription);
              Display_Message(m_sMessage, common::OK_ONLY, common::EXCLAMATION, 0, common::OK);
              closeView();
            });
  }
  m_frmExportView->setStartDate(m_selection.dtStartDate);
  m_frmExportView->setEndDate(m_selection.dtEndDate);
  ExportList& list = m_frmExportView->list();
  list.Clear();
  QListWidgetItem* test = m_mlstTests->currentItem();
  // Without a current item, the selection is all tests (0) with no name.
  m_selection.lTestTag = test ? test->data(Qt::UserRole).toInt() : 0;
  m_selection.sTestName = test ? test->text() : QString();
  // The rows are gathered on a worker thread (a month of results takes a while): the screen stays
  // drawn, counts the rows as they come, and takes no second Export until this one is over.
  m_frmExportView->hide();
  setBusy(true, text(kTextGathering));
  ExportRowGatherer* gatherer = m_gatherer.get();
  // The notice is called on the worker, and is queued onto the window's thread before the label is
  // touched.
  gatherer->setRowsGathered([this](int rows) {
    QMetaObject::invokeMethod(
        this, [this, rows] { m_lblExportProgress->setText(text(kTextRowsGathered) + QLatin1Char(' ') + QString::number(rows)); },
        Qt::QueuedConnection);
  });
  // The selection is copied, so choices made while the worker runs do not change this export.
  const ExportSelection selection = m_selection;
  ExportList* rows = &list;
  // Errors are caught on the worker and carried in the outcome, because handler can only run on
  // the window's thread. The list is sorted there too, and only when a row was found.
  m_gatherWatcher.setFuture(QtConcurrent::run([gatherer, selection, rows]() -> GatherOutcome {
    GatherOutcome outcome;
    try {
      outcome.found = gatherer->GetSampleRecords(selection, *rows);
      if (outcome.found) rows->Sort(SortColumnFor(selection.nSortBy));
    } catch (const platform::Error& error) {
      outcome.failure = std::make_shared<platform::Error>(error);
    }
    return outcome;
  }));
}

// With closable, which printing uses, each enabled direct child except Close and the progress
// label is disabled and remembered. Otherwise the whole window is disabled. When the work ends,
// the window is enabled and the remembered controls come back; std::exchange empties the list, and
// QPointer skips any that were deleted.
void frmExport::setBusy(bool busy, const QString& progress, bool closable) {
  m_exporting = busy;
  if (busy && closable) {
    // Everything but Close: closing the window ends the program, whose end cuts a print the service holds.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control == m_SScmdClose || control == m_lblExportProgress || control->isWindow() || !control->isEnabled()) continue;
      control->setEnabled(false);
      m_heldByWork << control;
    }
  } else {
    EnableForm(!busy, false, true);
    for (const QPointer<QWidget>& control : std::exchange(m_heldByWork, {}))
      if (control) control->setEnabled(true);
  }
  m_lblExportProgress->setText(progress);
  m_lblExportProgress->setVisible(busy);
}

void frmExport::gatheringEnded() {
  // The notice is dropped so that a later export sets its own.
  m_gatherer->setRowsGathered({});
  setBusy(false, QString());
  const GatherOutcome outcome = m_gatherWatcher.result();
  handler("SScmdExport_Click", [&] {
    // A worker's error is thrown again here, so it is reported like any other event's error under
    // the Export event's name.
    if (outcome.failure) throw platform::Error(*outcome.failure);
    exportGathered(outcome.found);
  });
  // A file export ends when its write has.
  if (!m_exporting) emit exportFinished();
}

// m_incompleteRows is kept for the messages that end the file write or the print. For file and
// print, the rows are taken into m_colExport before the view is closed.
void frmExport::exportGathered(bool found) {
  if (!m_frmExportView) return;
  ExportList& list = m_frmExportView->list();
  if (!found) {
    m_sMessage = text(1095);
    Display_Message(m_sMessage, common::OK_ONLY, common::EXCLAMATION, 0, common::OK);
    closeView();
    return;
  }
  m_incompleteRows = list.IncompleteCount();
  const QString incomplete = text(kTextIncompleteRows) + QLatin1Char(' ') + QString::number(m_incompleteRows);
  const ExportGlobals& g = Globals();
  switch (m_nExportMethod) {
    case 0:
      m_frmExportView->show();
      m_frmExportView->raise();
      // Viewing warns only when some row is incomplete.
      if (m_incompleteRows > 0) {
        m_sMessage = incomplete;
        Display_Message(m_sMessage, common::OK_ONLY, common::EXCLAMATION, 0, common::OK);
      }
      return;
    case 1:
      m_colExport = PopulateCollection(list, false, g.g_enNumberFormat);
      closeView();
      m_writeStartedBy = "SScmdExport_Click";
      ExportToFile();
      return;
    default:
      m_colExport = PopulateCollection(list, true, g.g_enNumberFormat);
      closeView();
      PrintRows();
      return;
  }
}

void frmExport::PrintRows() {
  // The printer is asked, and the pages made, on a worker: the print service may take its whole wait to
  // answer, and a month of rows makes hundreds of pages. The window stays drawn meanwhile, says what it
  // prints, and takes no second Export, but Close; printingEnded says where the pages went.
  setBusy(true, text(kTextPrinting).arg(m_colExport.size()), true);
  m_printWatcher.setFuture(QtConcurrent::run(
      [records = m_colExport, start = m_selection.dtStartDate, end = m_selection.dtEndDate]() -> PrintOutcome {
        const reporting::PrintServiceCut::Printing printing(QStringLiteral("the printer export of %1 rows").arg(records.size()));
        PrintOutcome outcome;
        try {
          outcome.destination = ExportToPrinter(records, start, end);
        } catch (const platform::Error& error) {
          outcome.failure = std::make_shared<platform::Error>(error);
        }
        return outcome;
      }));
}

void frmExport::printingEnded() {
  setBusy(false, QString());
  const PrintOutcome ended = m_printWatcher.result();
  handler("SScmdExport_Click", [&] {
    if (ended.failure) throw platform::Error(*ended.failure);
    // How many rows, and where: a queue's name, or the folder of the PDF and why no queue took it.
    const QString where =
        ended.destination ? reporting::PrinterChoice::describe(*ended.destination) : text(kTextThePrinter);
    m_sMessage = text(kTextPrintedTo).arg(m_colExport.size()).arg(where);
    if (m_incompleteRows > 0) m_sMessage += QLatin1Char('\n') + text(1491) + QLatin1Char(' ') + QString::number(m_incompleteRows);
    // The icon warns whenever any row was incomplete.
    Display_Message(m_sMessage, common::OK_ONLY, m_incompleteRows > 0 ? common::EXCLAMATION : common::INFORMATION, 0, common::OK);
  });
  // Sent after every print's end, failed or not, because handler has already caught the failure.
  emit exportFinished();
}

// Runs on the write worker.
ExportFileOutcome frmExport::writeFile(const QString& sFileName, const QList<docuforge::udtExport>& records,
                                     const QString& sDelimiter, bool bOverwriteConfirmed) {
  return ExportFileWriter::Write(sFileName, records, sDelimiter, bOverwriteConfirmed);
}

void frmExport::ExportToFile() {
  // A second write is refused while one runs.
  if (m_writeWatcher.isRunning()) return;
  // A month of rows to a slow stick takes a while: written on a worker thread while the window stays
  // drawn and takes no second Export; the outcome is told when the write has ended.
  setBusy(true, text(kTextWritingTo) + QLatin1Char(' ') + QDir::toNativeSeparators(m_txtFileName->text()) + QStringLiteral(" (") +
                    QString::number(m_colExport.size()) + QLatin1Char(' ') + text(kTextRows) + QLatin1Char(')'));
  // Everything the worker reads is copied first, and the confirmation is read as it stands when
  // the write starts.
  const QString fileName = m_txtFileName->text();
  const QList<docuforge::udtExport> records = m_colExport;
  const QString delimiter = m_sDelimiter;
  const bool confirmed = m_bOverwriteConfirmed;
  m_writeWatcher.setFuture(QtConcurrent::run([this, fileName, records, delimiter, confirmed]() -> WriteOutcome {
    WriteOutcome outcome;
    try {
      outcome.file = writeFile(fileName, records, delimiter, confirmed);
    } catch (const platform::Error& error) {
      outcome.failure = std::make_shared<platform::Error>(error);
    }
    return outcome;
  }));
}

void frmExport::writingEnded() {
  setBusy(false, QString());
  const WriteOutcome ended = m_writeWatcher.result();
  // The error carries the name of whichever event started the write.
  handler(m_writeStartedBy, [&] {
    if (ended.failure) {
      // Every outcome but the name errors and the replace question clears the confirmation, so one
      // Yes covers only one write.
      m_bOverwriteConfirmed = false;  // a failed write never leaves a standing Yes behind
      throw platform::Error(*ended.failure);
    }
    const ExportFileOutcome& outcome = ended.file;
    const auto show = [&](const QString& message, int32_t icon) {
      m_sMessage = message;
      Display_Message(message, common::OK_ONLY, icon, 0, common::OK);
    };
    switch (outcome.kind) {
      case ExportFileOutcome::EmptyName:
      case ExportFileOutcome::BadName:
        show(text(1174), common::EXCLAMATION);
        return;
      case ExportFileOutcome::ReplaceAsked:
        m_sMessage = text(kTextReplace);
        // For an existing file without confirmation: Yes sets the confirmation and writes again
        // from m_frmMessage_ButtonPressed, and No clears it. The default button is No.
        Display_Message(m_sMessage, common::YES_NO, common::QUESTION, 0, common::NO);
        // Set after the box opens; it is read when the answer arrives.
        m_messagePurpose = MessagePurpose::ReplaceFile;
        return;
      case ExportFileOutcome::DiskFull:
        m_bOverwriteConfirmed = false;
        show(common::ErrorText::namingFile(text(217), m_txtFileName->text()), common::EXCLAMATION);
        return;
      case ExportFileOutcome::Unencodable:
        m_bOverwriteConfirmed = false;
        // The row named is the one the writer could not encode.
        show(text(1492) + QLatin1Char(' ') + QString::number(outcome.nRow), common::EXCLAMATION);
        return;
      case ExportFileOutcome::UnknownCodepage:
        m_bOverwriteConfirmed = false;
        show(text(1493) + QLatin1Char(' ') + ExportFileWriter::ConfiguredCodepage(), common::EXCLAMATION);
        return;
      case ExportFileOutcome::Written: {
        m_bOverwriteConfirmed = false;
        // Which file, and how many rows: the person has to find the file and trust it is whole. The
        // box's words are of one language.
        const QStringList words = Globals().texts({234, kTextRows, kTextIncompleteRows});
        const QString written = words[0] + QStringLiteral("\n") + QDir::toNativeSeparators(m_txtFileName->text()) +
                                QStringLiteral("\n") + QString::number(m_colExport.size()) + QLatin1Char(' ') + words[1];
        show(m_incompleteRows > 0 ? written + QStringLiteral("\n") + words[2] + QLatin1Char(' ') + QString::number(m_incompleteRows)
                                  : written,
             m_incompleteRows > 0 ? common::EXCLAMATION : common::INFORMATION);
        return;
      }
    }
  });
  // Also sent when the write only asked about replacing; a Yes then starts another write, whose
  // end sends the signal again.
  emit exportFinished();
}

void frmExport::SScmdClose_Click() {
  // The host is told and decides; a standalone window closes itself.
  if (forHost()) {
    emit CloseForm();
    return;
  }
  close();
}

void frmExport::SScmdEjectUSB_Click() {
  if (!m_drives) return;
  // The drive is the one holding the file name's folder. When there is none, a timed message is
  // shown and nothing is ejected.
  const std::optional<RemovableDrive> drive = DriveFor(*m_drives, QFileInfo(m_txtFileName->text()).absolutePath());
  if (!drive) {
    Display_Message(text(1477), common::OK_ONLY, common::INFORMATION, kDriveMessageMs, common::OK, true);
    return;
  }
  // Kept for the success message, because the answer names only the id.
  m_ejecting = drive->mountPoint;
  m_drives->Eject(drive->id);
}

void frmExport::EjectFinished(const QString&, bool ok, const QString& why) {
  // The drive is named by the mount point remembered at Eject, not by the id it answers with.
  const QString message = ok ? text(1494) + QLatin1Char(' ') + m_ejecting : text(1477) + QStringLiteral("\n") + why;
  Display_Message(message, common::OK_ONLY, common::INFORMATION, kDriveMessageMs, common::OK, true);
}

void frmExport::DeviceArrival(const RemovableDrive& drive) {
  refreshDrives();
  // Only a standalone window shows the arrival message.
  if (!forHost())
    Display_Message(text(1474) + QLatin1Char(' ') + drive.mountPoint, common::OK_ONLY, common::INFORMATION, kDriveMessageMs,
                    common::OK, true);
  m_SScmdEjectUSB->setEnabled(true);
}

// Whatever drive went, everything returns to the defaults. refreshFolder then picks the home entry
// over "/" as the longer root. The method goes back to the view (0), which disables the file
// frame.
void frmExport::DeviceRemoveComplete() {
  refreshDrives();
  m_drvList->setCurrentIndex(0);
  m_saveFolder = QDir::homePath();
  refreshFolder();
  m_FilList->setCurrentRow(-1);
  m_txtSaveFileName->clear();
  m_txtFileName->setText(DefaultFileName());
  SSpnlExportMethodOption_Click(0);
  // Eject stays enabled while any other drive remains.
  if (!RemovableDrivePresent(m_drives)) m_SScmdEjectUSB->setEnabled(false);
}

void frmExport::ShowHelpMenu(QWidget* control, int32_t helpId) {
  // Help is offered to the host only. exec blocks until the menu closes, and m_helpId stays for
  // mnuHelp_Click.
  if (!forHost()) return;
  m_mnuHelp->setText(text(246));
  m_helpId = helpId;
  auto* box = qobject_cast<QLineEdit*>(control);
  if (box) box->setEnabled(false);
  m_mnuMainHelp->exec(QCursor::pos());
  if (box) box->setEnabled(true);
}

void frmExport::mnuHelp_Click() {
  if (forHost()) emit DisplayHelpMenu(m_helpId);
}

}  // namespace outfeed
