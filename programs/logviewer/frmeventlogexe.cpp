#include "programs/logviewer/frmeventlogexe.h"

#include "programs/common/columnheadings.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/frmmessage.h"
#include "programs/common/languagecharset.h"
#include "programs/common/middleelidedlabel.h"
#include "programs/common/windowstyle.h"

#include "logs/events.h"
#include "platform/core/error.h"
#include "platform/core/memoryrelease.h"
#include "platform/core/textserver.h"
#include "reports/reportmanager.h"
#include "reports/reportrecords.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printservicecut.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace logscope {

namespace {
// The notice that the log was printed goes away by itself.
constexpr int32_t kPrintedNoticeMs = 5000;
// "Page %1 of %2", "Loading the events ...", "The event log (%1 %2) was printed to %3.", "event",
// "events", "the printer", "Printing the event log (%1 %2) ...", "The event log is being printed: the
// list can be closed once the print has ended.".
constexpr int32_t kPageOfPages = 2500;
constexpr int32_t kLoading = 2501;
constexpr int32_t kPrintedTo = 2502;
constexpr int32_t kEvent = 2503;
constexpr int32_t kEvents = 2504;
constexpr int32_t kThePrinter = 2505;
constexpr int32_t kPrinting = 2700;
constexpr int32_t kCloseAfterPrint = 2701;
// The refusal of Close while it prints goes away by itself too.
constexpr int32_t kCloseRefusedMs = 5000;
// One click on an arrow of the sideways scroll bar moves the list by about three characters.
constexpr int kSidewaysStepCharacters = 3;

QPushButton* button(const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(name), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setMinimumSize(120, 56);
  return button;
}

QFrame* rule(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setLineWidth(3);
  return line;
}
}  // namespace

frmEventLogExe::frmEventLogExe(chronicler::Events& events,
                               std::function<std::unique_ptr<docuforge::IReportManager>()> makeReportManager,
                               QWidget* parent)
    : QWidget(parent), m_events(events), m_makeReportManager(std::move(makeReportManager)) {
  if (!m_makeReportManager) m_makeReportManager = [] { return std::make_unique<docuforge::ReportManager>(); };
  connect(&m_loadWatcher, &QFutureWatcherBase::finished, this, &frmEventLogExe::loadEnded);
  connect(&m_printWatcher, &QFutureWatcherBase::finished, this, &frmEventLogExe::printingEnded);
  setObjectName(QStringLiteral("frmEventLogExe"));
  build();
  common::ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
}

frmEventLogExe::~frmEventLogExe() {
  // A print under way uses the report writer and the events: it ends before they go.
  m_printWatcher.waitForFinished();
}

QString frmEventLogExe::text(int32_t number) const { return platform::TextServer().GetText(number); }

void frmEventLogExe::build() {
  common::applyWindowStyle(*this);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::Window));
  setPalette(colours);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  m_title = common::makeWindowTitle(QStringLiteral("lblTitle"), this);
  m_print = button("SScmdPrint", this);
  top->addWidget(m_title, 1);
  top->addWidget(m_print);
  layout->addLayout(top);

  std::vector<QLabel*> headingLabels;
  for (int index = 0; index < 4; ++index) {
    m_headings[index] = new QLabel(this);
    m_headings[index]->setObjectName(QStringLiteral("lblMessage%1").arg(index));
    common::makeDarkBlue(*m_headings[index]);
    headingLabels.push_back(m_headings[index]);
  }
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("mlstEvents"));
  m_list->setColumnCount(4);
  m_list->setHeaderHidden(true);
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // By pixels, a few characters a click: the view's own step (a fifth of its width) jumps past the
  // short columns at the first click and past the end of most messages at the second.
  m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->horizontalScrollBar()->setSingleStep(kSidewaysStepCharacters * m_list->fontMetrics().averageCharWidth());
  m_list->header()->setStretchLastSection(false);
  // Column widths in pixels; the message column is wide, so long messages scroll sideways.
  const int columns[4] = {100, 200, 147, 1667};
  for (int column = 0; column < 4; ++column) m_list->setColumnWidth(column, columns[column]);
  m_list->setMinimumHeight(20 * 22);
  // The headings follow the list's columns, also when the list scrolls sideways.
  auto* headings = new common::ColumnHeadings(m_list, m_list->header(), headingLabels, this);
  layout->addWidget(headings);
  layout->addWidget(rule(this));
  layout->addWidget(m_list, 1);
  layout->addWidget(rule(this));
  auto* bottom = new QHBoxLayout;
  m_first = button("SScmdFirst", this);
  m_previous = button("SScmdPrevious", this);
  m_next = button("SScmdNext", this);
  m_last = button("SScmdLast", this);
  m_close = button("SScmdClose", this);
  // The status line keeps both ends of a long text ("Printing the event log (150526 events) ...") in a
  // narrow window, and the whole of it as its tooltip.
  m_page = new common::MiddleElidedLabel(this);
  m_page->setObjectName(QStringLiteral("lblPage"));
  m_page->setAlignment(Qt::AlignCenter);
  m_page->setMinimumWidth(160);
  common::makeDarkBlue(*m_page);
  bottom->addStretch();
  for (QPushButton* b : {m_first, m_previous}) bottom->addWidget(b);
  bottom->addWidget(m_page);
  for (QPushButton* b : {m_next, m_last}) bottom->addWidget(b);
  bottom->addStretch();
  bottom->addWidget(m_close);
  layout->addLayout(bottom);

  connect(m_first, &QPushButton::clicked, this, [this] { SScmdFirst_Click(); });
  connect(m_previous, &QPushButton::clicked, this, [this] { SScmdPrevious_Click(); });
  connect(m_next, &QPushButton::clicked, this, [this] { SScmdNext_Click(); });
  connect(m_last, &QPushButton::clicked, this, [this] { SScmdLast_Click(); });
  connect(m_print, &QPushButton::clicked, this, [this] { SScmdPrint_Click(); });
  connect(m_close, &QPushButton::clicked, this, [this] { SScmdClose_Click(); });
  connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    mlstEvents_ItemClick(static_cast<int>(m_shownFirstRow) + m_list->indexOfTopLevelItem(item));
  });
}

void frmEventLogExe::guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::Error& error) {
    emit fatalError(common::FatalText(error.number(), error.description()));
  }
}

void frmEventLogExe::LoadStrings() {
  try {
    setWindowTitle(text(220));
    m_title->setText(text(220));
    m_headings[0]->setText(text(1324));
    m_headings[1]->setText(text(1320) + QStringLiteral("       ") + text(1321));
    m_headings[2]->setText(text(504));
    m_headings[3]->setText(text(221));
    m_print->setText(text(1160));
    m_first->setText(text(237));
    m_previous->setText(text(419));
    m_next->setText(text(342));
    m_last->setText(text(299));
    m_close->setText(text(112));
  } catch (platform::Error& error) {
    error.addTrail(QStringLiteral("frmEventLogExe"), QStringLiteral("LoadStrings"));
    throw;
  }
}

void frmEventLogExe::LoadData(double dtStartDate, double dtEndDate, int32_t lStartRange, int32_t lEndRange,
                              int32_t enSeverityLevel, bool bDetail, bool bSortByEventNum) {
  guarded([&] {
    m_colEvents.clear();
    m_collection = std::make_shared<const chronicler::EventCollection>();
    m_rowCount = 0;
    m_list->clear();
    m_shownFirstRow = 0;
    m_currentPage = 1;
    m_pageCount = 1;
    LoadStrings();
    m_selection = {dtStartDate, dtEndDate, lStartRange, lEndRange, enSeverityLevel, bDetail, bSortByEventNum};
    enableMoves(false);
    m_page->setText(text(kLoading));
    showMaximized();
    // The keys of a day of a million events take a while to read: the window stays live meanwhile.
    const QString path = chronicler::Events::errorsPath();
    const chronicler::Events::Selection selection = m_selection;
    m_loading = true;
    m_loadWatcher.setFuture(QtConcurrent::run([path, selection]() -> LoadOutcome {
      try {
        return {chronicler::Events::LoadCollection(path, selection), nullptr};
      } catch (const platform::Error& error) {
        return {{}, std::make_shared<platform::Error>(error)};
      }
    }));
  });
}

void frmEventLogExe::loadEnded() {
  m_loading = false;
  guarded([&] {
    // Taken out of the future, not copied: a day's keys are held once.
    LoadOutcome outcome = m_loadWatcher.future().takeResult();
    if (outcome.error) throw *outcome.error;
    m_collection = std::make_shared<const chronicler::EventCollection>(std::move(outcome.collection));
    m_rowCount = m_collection->size();
    m_currentPage = 1;
    // Whole pages of the row count, plus one: 19 rows are one page, 20 rows two.
    m_pageCount = static_cast<int32_t>(std::min<int64_t>(m_rowCount / kPageRows + 1, std::numeric_limits<int32_t>::max()));
    if (m_rowCount > 0) ShowEventItem(0, 0);
    showPageNumber();
    enableMoves(true);
    if (m_rowCount == 0) emit messageRequested(text(358), common::OK_ONLY, common::EXCLAMATION, QString(), 0);
  });
  emit loaded();
}

void frmEventLogExe::enableMoves(bool enabled) {
  for (QPushButton* b : {m_print, m_first, m_previous, m_next, m_last}) b->setEnabled(enabled);
}

void frmEventLogExe::showPageNumber() { m_page->setText(text(kPageOfPages).arg(m_currentPage).arg(m_pageCount)); }

QVariantList frmEventLogExe::collection() { return m_events.GetAll(*m_collection); }

void frmEventLogExe::FillEventList() {
  m_list->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(m_colEvents.size());
  for (const QVariant& item : m_colEvents) {
    const auto record = item.value<docuforge::udtEventLog>();
    rows << new QTreeWidgetItem(QStringList{QStringLiteral("%1").arg(record.lEventNumber, 5, 10, QLatin1Char('0')),
                                            record.sDate + QLatin1Char(' ') + record.sTime, record.sSeverityLevel,
                                            record.sEventMessage});
  }
  m_list->addTopLevelItems(rows);
}

int frmEventLogExe::selectedRow() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  return selected.isEmpty() ? 0 : static_cast<int>(m_shownFirstRow) + m_list->indexOfTopLevelItem(selected.first());
}

void frmEventLogExe::ShowEventItem(int row, int scrollTo) {
  if (m_rowCount == 0) return;
  const int64_t wanted = std::clamp<int64_t>(row, 1, m_rowCount);
  const int64_t first = (wanted - 1) / kPageRows * kPageRows + 1;
  if (first != m_shownFirstRow) {
    m_colEvents = m_events.GetRows(*m_collection, first - 1, kPageRows);
    FillEventList();
    m_shownFirstRow = m_colEvents.isEmpty() ? 0 : first;
  }
  const int count = m_list->topLevelItemCount();
  const auto place = [&](int64_t r) { return static_cast<int>(r - m_shownFirstRow); };
  if (scrollTo > 0 && place(scrollTo) >= 0 && place(scrollTo) < count)
    m_list->scrollToItem(m_list->topLevelItem(place(scrollTo)));
  if (row > 0 && place(wanted) >= 0 && place(wanted) < count) {
    QTreeWidgetItem* item = m_list->topLevelItem(place(wanted));
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item);
  }
  m_list->setFocus();
  showPageNumber();
}

void frmEventLogExe::SScmdFirst_Click() {
  guarded([&] {
    if (m_rowCount == 0) return;
    m_currentPage = 1;
    ShowEventItem(1, 0);
  });
}

void frmEventLogExe::SScmdLast_Click() {
  guarded([&] {
    if (m_rowCount == 0) return;
    m_currentPage = m_pageCount;
    ShowEventItem(static_cast<int>(std::min<int64_t>(m_rowCount, std::numeric_limits<int>::max())), 0);
  });
}

void frmEventLogExe::SScmdNext_Click() {
  guarded([&] {
    if (m_currentPage >= m_pageCount) return SScmdLast_Click();
    ++m_currentPage;
    if (m_currentPage == m_pageCount) return SScmdLast_Click();
    ShowEventItem(kPageRows * m_currentPage - (kPageRows - 1), kPageRows * m_currentPage);
  });
}

void frmEventLogExe::SScmdPrevious_Click() {
  guarded([&] {
    if (m_currentPage < 2) return SScmdFirst_Click();
    --m_currentPage;
    ShowEventItem(kPageRows * m_currentPage - (kPageRows - 1), kPageRows * m_currentPage);
  });
}

void frmEventLogExe::mlstEvents_ItemClick(int row) {
  if (m_rowCount == 0 || row < 1) return;
  m_currentPage = row / kPageRows + 1;
  showPageNumber();
}

void frmEventLogExe::SScmdPrint_Click() {
  if (loading() || printing()) return;
  guarded([&] {
    const QString path = chronicler::Events::errorsPath();
    m_printer = m_makeReportManager();
    const int64_t count = m_collection->size();
    m_printing = true;
    enableMoves(false);
    m_page->setText(text(kPrinting).arg(count).arg(text(count == 1 ? kEvent : kEvents)));
    // The worker reads the events with a connection of its own and hands back what it printed and where,
    // or why it failed; the window's thread reads no events meanwhile (the moves are disabled), and the
    // first page's read has made the reader's text server. The writer asks which printer on the worker,
    // once: the print service may take its whole wait to answer, and the window stays live meanwhile.
    docuforge::IReportManager* printer = m_printer.get();
    chronicler::Events* events = &m_events;
    m_printWatcher.setFuture(QtConcurrent::run([printer, events, path, keys = m_collection]() -> PrintOutcome {
      const reporting::PrintServiceCut::Printing printing(QStringLiteral("the print-out of the event log"));
      try {
        int64_t next = 0;
        int64_t handed = 0;
        // The next events that are still in the log; a part whose rows were all purged is passed over.
        const auto nextPart = [&]() -> QVariantList {
          QVariantList part;
          while (part.isEmpty() && next < keys->size()) {
            part = events->GetPart(*keys, path, next, kPrintPartRows);
            next += kPrintPartRows;
          }
          handed += part.size();
          return part;
        };
        try {
          printer->PrintList(globals::EventLog, nextPart);
        } catch (const platform::Error& error) {
          // The writer's own words followed by what it knows more: the file it could not write and why.
          throw platform::Error(error.number(), error.source(),
                                docuforge::IReportManager::describeFailure(error.description(), printer->LastFailure()));
        }
        return {handed, printer->LastDestination(), nullptr};
      } catch (const platform::Error& error) {
        return {0, std::nullopt, std::make_shared<platform::Error>(error)};
      }
    }));
  });
}

void frmEventLogExe::printingEnded() {
  m_printing = false;
  const PrintOutcome outcome = m_printWatcher.result();
  m_printer.reset();
  // What the print's thread and its writer freed goes back to the system, not kept for the next print.
  platform::MemoryRelease::giveBack();
  showPageNumber();
  enableMoves(true);
  guarded([&] {
    if (outcome.error) throw *outcome.error;
    // Say that it printed and where: a queue's name or the folder the PDF went to.
    const QString where = outcome.destination ? reporting::PrinterChoice::describe(*outcome.destination) : text(kThePrinter);
    emit messageRequested(text(kPrintedTo).arg(outcome.printed).arg(text(outcome.printed == 1 ? kEvent : kEvents), where),
                          common::OK_ONLY, common::INFORMATION, QString(), kPrintedNoticeMs);
  });
}

bool frmEventLogExe::refuseCloseWhilePrinting() {
  if (!printing()) return false;
  emit messageRequested(text(kCloseAfterPrint), common::OK_ONLY, common::INFORMATION, QString(), kCloseRefusedMs);
  return true;
}

void frmEventLogExe::SScmdClose_Click() {
  if (refuseCloseWhilePrinting()) return;
  emit closed();
  close();
}

void frmEventLogExe::closeEvent(QCloseEvent* event) {
  if (refuseCloseWhilePrinting()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace logscope
