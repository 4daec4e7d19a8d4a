/*
 * A window that prints a batch of reports. The user picks a result kind and a date range, and
 * Print fetches the matching ids and asks for confirmation. On OK the batch runs on a worker
 * thread through BatchPrinter. Load must run first, because Form_Load creates the report manager,
 * the configuration and the id sources that every other handler uses. m_nBatchState remembers
 * which question Print asked, so the answer handler knows whether OK starts printing or only says
 * why nothing printed.
 */
#include "programs/reportbatch/frmbulkpress.h"

#include "programs/common/fatalmessage.h"
#include "programs/common/frmdaterange.h"
#include "programs/common/frmmessage.h"
#include "programs/common/languagecharset.h"
#include "programs/common/logevent.h"
#include "programs/common/windowstyle.h"
#include "programs/reportbatch/batchprinter.h"
#include "programs/reportbatch/batchprinterrors.h"
#include "programs/reportbatch/batchprinttexts.h"

#include "configuration/datawrapper.h"
#include "configuration/mainconfig.h"
#include "database/datamembers.h"
#include "logs/batchadjustmentids.h"
#include "logs/batchdawrapper.h"
#include "logs/batchsampleids.h"
#include "logs/batchselection.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printservicecut.h"
#include "reports/reportmanager.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace bulkpress {

namespace {
// Class name added to the trail of every error raised here.
const QString kClass = QStringLiteral("frmBulkpress");

// Runs the body and passes its return value through, whether bool or void. If the body throws a
// platform::Error, the same object gets this class and procedure added to its trail and is
// rethrown.
template <typename Body>
decltype(auto) step(const char* procedure, Body&& body) {
  try {
    return body();
  } catch (platform::Error& error) {
    error.addTrail(kClass, QString::fromLatin1(procedure));
    throw;
  }
}

// The caption given here also becomes the object name; GetStrings later replaces the caption with
// loaded text.
QPushButton* button(const QString& name, QWidget* parent) {
  auto* button = new QPushButton(name, parent);
  button->setObjectName(name);
  button->setMinimumSize(150, 56);
  return button;
}
}  // namespace

// Without a factory in the services, a real ReportManager is used. The factory is only called in
// Form_Load, so no manager exists before Load.
frmBulkpress::frmBulkpress(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services)) {
  if (!m_services.makeReportManager) m_services.makeReportManager = [] { return std::make_unique<docuforge::ReportManager>(); };
  setObjectName(QStringLiteral("frmBulkpress"));
  build();
}

// Errors from Form_Load end as a fatalError signal instead of leaving Load.
void frmBulkpress::Load() { handler("Form_Load", [&] { Form_Load(); }); }

frmBulkpress::~frmBulkpress() {
  // A batch under way uses the report writer: it ends before the writer goes.
  m_printWatcher.waitForFinished();
  // Each form pointer is checked first, so a form never created or already gone is skipped.
  if (m_frmMessage) delete m_frmMessage.data();
  if (m_frmDateRange) delete m_frmDateRange.data();
  // These objects exist only after Form_Load, so a window destroyed before Load skips them.
  if (m_objMainConfig) m_objMainConfig->DestroyBindingCollection();
  if (m_objAdjustmentIDs) m_objAdjustmentIDs->DestroyBindingCollection();
  if (m_objSampleIDs) m_objSampleIDs->DestroyBindingCollection();
}

common::frmMessage* frmBulkpress::message() const { return m_frmMessage.data(); }
common::frmDateRange* frmBulkpress::dateRange() const { return m_frmDateRange.data(); }

QString frmBulkpress::text(int32_t number) const { return platform::TextServer().GetText(number); }

// A platform::Error from the body becomes fatalError with kBatchPrintError, the error's source
// extended by this handler's name, and the original description. Other exception types are not
// caught here.
void frmBulkpress::handler(const char* name, const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::Error& error) {
    emit fatalError(kBatchPrintError, error.source() + platform::trailEntry(kClass, QString::fromLatin1(name)),
                           error.description());
  }
}

void frmBulkpress::build() {
  common::applyWindowStyle(*this);

  auto* layout = new QVBoxLayout(this);
  m_title = common::makeWindowTitle(QStringLiteral("lblFormTitle"), this);
  layout->addWidget(m_title);

  m_fraKind = new QGroupBox(QStringLiteral("fraResultTypeSelector"), this);
  m_fraKind->setObjectName(QStringLiteral("fraResultTypeSelector"));
  common::makeDarkBlue(*m_fraKind);
  auto* kinds = new QHBoxLayout(m_fraKind);
  // Index 0 of m_kinds is unused; indices 1 to 4 are the result kinds that reach planFor as
  // m_enResultType.
  for (int index = 1; index <= 4; ++index) {
    m_kinds[index] = button(QStringLiteral("SSpnlResultChoice%1").arg(index), m_fraKind);
    m_kinds[index]->setCheckable(true);
    kinds->addWidget(m_kinds[index]);
    // Each button's index is captured by value, so every click reports its own kind.
    connect(m_kinds[index], &QPushButton::clicked, this, [this, index] {
      handler("SSpnlResultChoice_Click", [&] { SSpnlResultChoice_Click(index); });
    });
  }
  layout->addWidget(m_fraKind);

  m_fraRange = new QGroupBox(QStringLiteral("fraDateTimeRangeSelector"), this);
  m_fraRange->setObjectName(QStringLiteral("fraDateTimeRangeSelector"));
  common::makeDarkBlue(*m_fraRange);
  auto* range = new QHBoxLayout(m_fraRange);
  m_dateButton = button(QStringLiteral("SScmdDateTime"), m_fraRange);
  m_rangeLabel = new QLabel(m_fraRange);
  m_rangeLabel->setObjectName(QStringLiteral("lblDateTimeRangeSelected"));
  m_rangeLabel->setFrameShape(QFrame::Box);
  m_rangeLabel->setAlignment(Qt::AlignCenter);
  m_rangeLabel->setMinimumWidth(460);
  range->addWidget(m_dateButton);
  range->addWidget(m_rangeLabel, 1);
  layout->addWidget(m_fraRange);
  // A batch under way: the reports printed so far; after it, how many were printed.
  m_printProgress = new QProgressBar(this);
  m_printProgress->setObjectName(QStringLiteral("pbPrint"));
  // Shows the value over the maximum, for example "3 / 10".
  m_printProgress->setFormat(QStringLiteral("%v / %m"));
  m_printProgress->hide();
  m_printStatus = new QLabel(this);
  m_printStatus->setObjectName(QStringLiteral("lblPrintStatus"));
  m_printStatus->setAlignment(Qt::AlignCenter);
  m_printStatus->setWordWrap(true);
  layout->addWidget(m_printProgress);
  layout->addWidget(m_printStatus);
  layout->addStretch();

  auto* buttons = new QHBoxLayout;
  m_print = button(QStringLiteral("SScmdPrint"), this);
  m_close = button(QStringLiteral("SScmdClose"), this);
  for (QPushButton* b : {m_print, m_close}) b->setMinimumSize(137, 73);
  buttons->addStretch();
  buttons->addWidget(m_print);
  buttons->addSpacing(16);
  buttons->addWidget(m_close);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(m_dateButton, &QPushButton::clicked, this, [this] { SScmdDateTime_Click(); });
  connect(m_print, &QPushButton::clicked, this, [this] { SScmdPrint_Click(); });
  connect(m_close, &QPushButton::clicked, this, [this] { SScmdClose_Click(); });
  // reportsPrinted is emitted on the worker. This connection delivers it on the window's thread,
  // where the bar and the label may be touched.
  connect(this, &frmBulkpress::reportsPrinted, this, [this](int done, int total) {
    m_printProgress->setMaximum(total);
    m_printProgress->setValue(done);
    m_printStatus->setText(text(BatchPrintText::HandedOver).arg(done).arg(total));
  });
  // finished is delivered on the window's thread after the worker's lambda has returned, by which
  // time Where has already stored m_destination.
  connect(&m_printWatcher, &QFutureWatcherBase::finished, this, &frmBulkpress::printingEnded);
}

// The order matters. The configuration is initialised before its formats are read. The data
// members are created before the id collections' Init. RangeText runs only once m_objMainConfig
// exists.
void frmBulkpress::Form_Load() {
  m_objReportManager = m_services.makeReportManager();
  GetStrings();
  common::ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
  const double today = platform::Clock::today();
  m_dtStartDateTime = today;
  // fromParts(1899, 12, 30, ...) is OLE day zero, so this adds only 23:59:59 and the range ends at
  // the last second of today.
  m_dtEndDateTime = today + platform::OleDate::fromParts(1899, 12, 30, 23, 59, 59);
  m_objDataWrapper = std::make_unique<setupdesk::DataWrapper>();
  m_objMainConfig = std::make_unique<setupdesk::MainConfig>();
  m_objDataWrapper->CreateDataMember(setupdesk::CONFIGURATION_ALL, QString());
  m_objMainConfig->Init(m_objDataWrapper->Strongbox());
  m_enDateFormat = m_objMainConfig->DateFormat();
  m_enTimeFormat = m_objMainConfig->TimeFormat();
  m_objBatchDAWrapper = std::make_unique<bulkfeeder::BatchDAWrapper>();
  m_objAdjustmentIDs = std::make_unique<bulkfeeder::BatchAdjustmentIDs>();
  m_objSampleIDs = std::make_unique<bulkfeeder::BatchSampleIDs>();
  // Opened on no row (no key is 0): each print fetches its range's rows.
  m_objBatchDAWrapper->CreateDataMember(strongbox::BATCH_ADJ_RESULTS, QStringLiteral("AdjustmentHistories.AdjHist_ID = 0"));
  m_objBatchDAWrapper->CreateDataMember(strongbox::BATCH_NONADJ_RESULTS, QStringLiteral("Samples.Sam_ID = 0"));
  m_objAdjustmentIDs->Init(m_objBatchDAWrapper->Strongbox());
  m_objSampleIDs->Init(m_objBatchDAWrapper->Strongbox());
  m_rangeLabel->setText(RangeText());
  // The first result kind starts selected.
  SSpnlResultChoice_Click(1);
  const QString limit =
      platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS")).value_or(QString());
  const std::optional<double> number = platform::VariantConvert::parseNumber(limit);
  // A missing or non-numeric setting falls back to kDefaultMaxRecords; a number is rounded to an
  // integer.
  m_nMaxRecords = number ? platform::VariantConvert::roundToInteger(*number) : kDefaultMaxRecords;
}

void frmBulkpress::GetStrings() {
  step("GetStrings", [&] {
    setWindowTitle(text(1398));
    m_title->setText(text(1398));
    m_fraKind->setTitle(text(1399));
    // Entry 0 is a placeholder so the indices line up with m_kinds 1 to 4.
    const int32_t kinds[5] = {0, 385, 1155, 1154, 597};
    for (int index = 1; index <= 4; ++index) m_kinds[index]->setText(text(kinds[index]));
    m_fraRange->setTitle(text(163));
    m_dateButton->setText(text(162));
    m_print->setText(text(421));
    m_close->setText(text(112));
  });
}

// Either bound equal to its all-dates value counts as all dates, and then the range form opens
// without a preset range.
bool frmBulkpress::isAllDates() const {
  return m_dtStartDateTime == platform::OleDate::fromParts(1900, 1, 1) ||
         m_dtEndDateTime == platform::OleDate::fromParts(2099, 12, 31);
}

// Reads both formats from the configuration at each call. The result is start date, start time,
// text 573, end date and end time, joined by spaces.
QString frmBulkpress::RangeText() const {
  using platform::ValueFormatter;
  const int32_t dateFormat = m_objMainConfig->DateFormat();
  const int32_t timeFormat = m_objMainConfig->TimeFormat();
  return ValueFormatter::FormatDate(m_dtStartDateTime, 1, dateFormat) + QLatin1Char(' ') +
         ValueFormatter::FormatTime(m_dtStartDateTime, timeFormat) + QLatin1Char(' ') + text(573) + QLatin1Char(' ') +
         ValueFormatter::FormatDate(m_dtEndDateTime, 1, dateFormat) + QLatin1Char(' ') +
         ValueFormatter::FormatTime(m_dtEndDateTime, timeFormat);
}

// The chosen panel gets a yellow button colour and the others the window's own. Exactly one panel
// ends checked, because the checkable buttons would otherwise toggle on their own.
void frmBulkpress::SSpnlResultChoice_Click(int index) {
  for (int panel = 1; panel <= 4; ++panel) {
    QPalette colours = m_kinds[panel]->palette();
    colours.setColor(QPalette::Button, panel == index ? QColor(0xFF, 0xFF, 0x80) : palette().color(QPalette::Button));
    m_kinds[panel]->setPalette(colours);
    m_kinds[panel]->setChecked(panel == index);
  }
  m_enResultType = index;
}

// Acts on every top-level window of the application, not only this one.
void frmBulkpress::EnableForms(bool bEnable) {
  for (QWidget* window : QApplication::topLevelWidgets()) window->setEnabled(bEnable);
}

void frmBulkpress::SScmdDateTime_Click() {
  handler("SScmdDateTime_Click", [&] {
    EnableForms(false);
    // Any earlier range form is scheduled for deletion and replaced by a fresh one.
    if (m_frmDateRange) m_frmDateRange->deleteLater();
    // The window's own form: above the window and taking its input while open.
    m_frmDateRange = new common::frmDateRange(this);
    m_frmDateRange->connectOwner(this);
    m_frmDateRange->Load();
    m_frmDateRange->setDateFormat(m_enDateFormat);
    m_frmDateRange->setTimeFormat(m_enTimeFormat);
    // When all dates are chosen, the form keeps its own default range.
    if (!isAllDates()) m_frmDateRange->setRange(m_dtStartDateTime, m_dtEndDateTime);
    m_frmDateRange->setEnabled(true);
    m_frmDateRange->show();
  });
}

// Choosing all dates stores 1900-01-01 and 2099-12-31 and shows text 72 instead of a formatted
// range. On either path the windows disabled by SScmdDateTime_Click are enabled again.
void frmBulkpress::SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll) {
  handler("m_frmDateRange_SelectionCompleted", [&] {
    if (bSelectedAll) {
      m_dtStartDateTime = platform::OleDate::fromParts(1900, 1, 1);
      m_dtEndDateTime = platform::OleDate::fromParts(2099, 12, 31);
      m_rangeLabel->setText(text(72));
    } else {
      m_dtStartDateTime = dtStartDateTime;
      m_dtEndDateTime = dtEndDateTime;
      m_rangeLabel->setText(RangeText());
    }
    EnableForms(true);
  });
}

// Cancelling only enables the windows again; the stored range is left as it was.
void frmBulkpress::SelectionCancelled() {
  handler("m_frmDateRange_SelectionCancelled", [&] { EnableForms(true); });
}

void frmBulkpress::FormError(int32_t lNumber, const QString& sSource, const QString& sDescription) {
  emit fatalError(lNumber, sSource, sDescription);
}

// Replaces m_colIDs with the ids of the chosen kind and range, passing m_nMaxRecords to the
// selection. Answers whether any id was found.
bool frmBulkpress::RetrieveResults() {
  return step("RetrieveResults", [&] {
    const bulkfeeder::BatchSelection selection =
        bulkfeeder::BatchSelection::forType(static_cast<int16_t>(m_enResultType), m_dtStartDateTime, m_dtEndDateTime);
    m_colIDs = selection.ids(*m_objBatchDAWrapper, *m_objSampleIDs, *m_objAdjustmentIDs, m_nMaxRecords);
    return !m_colIDs.empty();
  });
}

void frmBulkpress::Display_Message(const QString& message, int32_t buttons, int32_t icon, bool modal, int32_t timeout,
                                   int32_t answer) {
  step("Display_Message", [&] {
    EnableForms(false);
    if (m_frmMessage) m_frmMessage->deleteLater();
    // The window's own message: above the window and taking its input until answered, so one click on
    // the window cannot hide a question that answers itself after a time-out.
    m_frmMessage = new common::frmMessage(this);
    connect(m_frmMessage, &common::frmMessage::ButtonPressed, this, &frmBulkpress::m_frmMessage_ButtonPressed);
    m_frmMessage->setEnabled(true);
    m_frmMessage->Display(message, buttons, icon, QString(), modal, timeout, answer);
  });
}

// Asks one of three questions and records which in m_nBatchState: 0 means nothing found, 2 means
// more ids than the limit, and 1 is a confirmation showing the count. Only state 1 offers OK and
// Cancel, and it passes CANCEL as the answer with the 5000 ms time-out.
void frmBulkpress::SScmdPrint_Click() {
  handler("SScmdPrint_Click", [&] {
    // The line says what this Print does, never what an earlier one did.
    m_printStatus->clear();
    m_colIDs.clear();
    const bool found = RetrieveResults();
    const int32_t kindWords[5] = {0, 1159, 124, 57, 1162};
    const QString kind = m_enResultType >= 1 && m_enResultType <= 4 ? text(kindWords[m_enResultType]) : QString();
    if (!found) {
      m_nBatchState = 0;
      Display_Message(text(1400), common::OK_ONLY, common::INFORMATION, false, 5000, common::OK);
    } else if (static_cast<int64_t>(m_colIDs.size()) > m_nMaxRecords) {
      m_nBatchState = 2;
      Display_Message(text(1401) + QLatin1Char(' ') + kind + QLatin1Char(' ') + text(1403) + QLatin1Char(' ') +
                          QString::number(m_nMaxRecords) + QStringLiteral(".  ") + text(1407),
                      common::OK_ONLY, common::INFORMATION, false, 5000, common::OK);
    } else {
      m_nBatchState = 1;
      Display_Message(text(1401) + QLatin1Char(' ') + kind + QLatin1Char(' ') + text(1402) + QLatin1Char(' ') +
                          QString::number(m_colIDs.size()),
                      common::OK_CANCEL, common::INFORMATION, false, 5000, common::CANCEL);
    }
  });
}

// Only OK on the confirmation (state 1) prints. Every other answer writes why nothing printed and
// enables the windows again.
void frmBulkpress::m_frmMessage_ButtonPressed(int32_t& nButton) {
  handler("m_frmMessage_ButtonPressed", [&] {
    if (m_nBatchState == 1 && nButton == common::OK) {
      // The windows stay disabled until the batch is over.
      PrintReports();
      return;
    }
    m_printStatus->setText(notPrintedText(m_frmMessage && m_frmMessage->timedOut()));
    EnableForms(true);
  });
}

void frmBulkpress::PrintReports() {
  step("PrintReports", [&] {
    // A second start while a batch is running does nothing.
    if (m_printing) return;
    const BatchPrinter::Plan plan =
        BatchPrinter::planFor(m_enResultType, m_objMainConfig->ReportFormat(), m_objMainConfig->ZEPMode());
    m_printing = true;
    m_batchSize = m_colIDs.size();
    m_printProgress->setRange(0, static_cast<int>(m_batchSize));
    m_printProgress->setValue(0);
    m_printProgress->show();
    m_printStatus->setText(text(BatchPrintText::Printing).arg(m_batchSize));
    // The worker's Where sets this again when it finishes.
    m_destination.reset();
    // The manager stays owned by m_objReportManager. The destructor waits for the worker before
    // the manager goes.
    docuforge::IReportManager* manager = m_objReportManager.get();
    // The ids and the plan are copied into the worker, because the next Print click clears
    // m_colIDs.
    const std::vector<int32_t> ids = m_colIDs;
    // The writer asks for the printer once for the batch, on the worker: the print service may take its
    // whole wait to answer, and the window stays live meanwhile.
    m_printWatcher.setFuture(QtConcurrent::run([this, manager, plan, ids]() -> std::shared_ptr<platform::Error> {
      const reporting::PrintServiceCut::Printing printing(QStringLiteral("the batch of %1 reports").arg(ids.size()));
      // Where the reports went, for what the window says at the end (read once the worker is done).
      struct Where {
        Where(frmBulkpress& form, docuforge::IReportManager& manager) : form(form), manager(manager) {}
        // Runs as the lambda leaves, after a return or a caught error, before finished reaches the
        // window.
        ~Where() { form.m_destination = manager.LastDestination(); }
        frmBulkpress& form;
        docuforge::IReportManager& manager;
      } where(*this, *manager);
      try {
        BatchPrinter::print(
            *manager, plan, ids,
            [](const QString& outcome) {
              common::LogEvent(kBatchPrintStopped, 2, QStringLiteral("frmBulkpress::PrintReports"), outcome);
            },
            [this](size_t done, size_t total) {
              // Queued to the window's thread: the signal is raised here, on the worker's.
              emit reportsPrinted(static_cast<int>(done), static_cast<int>(total));
            });
        // Success is a null result. An error is returned rather than thrown, so printingEnded
        // reads it from the future.
        return nullptr;
      } catch (const platform::Error& error) {
        return std::make_shared<platform::Error>(error);
      }
    }));
  });
}

void frmBulkpress::printingEnded() {
  m_printing = false;
  m_printProgress->hide();
  // Null when the batch printed every id.
  const std::shared_ptr<platform::Error> failure = m_printWatcher.result();
  if (failure) {
    m_printStatus->setText(failure->description());
    // The error goes the way of every error of the confirmation's handler: it ends the program.
    handler("m_frmMessage_ButtonPressed", [&] {
      platform::Error error = *failure;
      error.addTrail(kClass, QStringLiteral("PrintReports"));
      throw error;
    });
  } else {
    m_printStatus->setText(printedText());
    EnableForms(true);
  }
  // Emitted on both paths, after the status line is set.
  emit printFinished();
}

// Picks the singular or plural text from m_batchSize, plus the queue or folder variant when the
// writer reported a destination. A reason from PrinterChoice goes before the final full stop, so
// "... in the folder X." becomes "... in the folder X" + reason + ".".
QString frmBulkpress::printedText() const {
  using namespace BatchPrintText;
  const bool one = m_batchSize == 1;
  if (!m_destination) return text(one ? PrintedOne : Printed).arg(m_batchSize);
  const bool queue = m_destination->kind == reporting::PrintDestination::Kind::Queue;
  const int32_t number = queue ? (one ? PrintedOneToQueue : PrintedToQueue) : (one ? PrintedOneToFolder : PrintedToFolder);
  QString said = text(number).arg(m_batchSize).arg(QDir::toNativeSeparators(m_destination->name));
  // Why the fallback folder, when it was: the print service did not answer, or is not running.
  const QString why = reporting::PrinterChoice::reason(*m_destination);
  if (why.isEmpty()) return said;
  const bool stop = said.endsWith(QLatin1Char('.'));
  if (stop) said.chop(1);
  return said + why + (stop ? QStringLiteral(".") : QString());
}

// Answers the question that was asked. State 0 is nothing found, and state 2 is over the limit,
// naming m_nMaxRecords. Otherwise the text is time-out or cancel, depending on whether the message
// form timed out.
QString frmBulkpress::notPrintedText(bool timedOut) const {
  using namespace BatchPrintText;
  if (m_nBatchState == 0) return text(NothingFound);
  if (m_nBatchState == 2) return text(NothingOverLimit).arg(m_nMaxRecords);
  return text(timedOut ? NothingTimedOut : NothingCancelled);
}

// Closing does not itself wait; the destructor waits for any batch still running.
void frmBulkpress::SScmdClose_Click() { close(); }

}  // namespace bulkpress
