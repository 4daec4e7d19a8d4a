/*
 * The event log viewer's start window: the constructor builds the widgets, and Load() then makes
 * the text server and the event log reader and puts in the start choice (today's range, first
 * severity, all events, time order). The option panels, the date-range form and the password
 * window each set one part of the choice in members. View checks the number range, then hands the
 * whole choice to a new event list window and hides this one until that list signals closed.
 * Messages of the windows opened here go out through this window's messageRequested, with
 * messageOwner() naming the asker while they do, and a platform::Error in any handler is turned
 * into fatalError by guarded().
 */
#include "programs/logviewer/frmlogscope.h"

#include "programs/common/digitsonly.h"
#include "programs/common/errortext.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/frmdaterange.h"
#include "programs/common/frmmessage.h"
#include "programs/common/languagecharset.h"
#include "programs/common/logevent.h"
#include "programs/common/windowstyle.h"
#include "programs/logviewer/frmeventlogexe.h"
#include "programs/logviewer/frmpassword.h"
#include "programs/logviewer/logviewererrors.h"

#include "logs/events.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace logscope {

namespace {
// A checkable option button whose caption starts as its object name until LoadCaptions replaces
// it; which one is chosen is kept by SelectPanel, not by the button itself.
QPushButton* panel(const QString& name, QWidget* parent) {
  auto* button = new QPushButton(name, parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setMinimumSize(110, 40);
  return button;
}

// The title starts as the object name and is replaced by LoadCaptions.
QGroupBox* frame(const char* name, QWidget* parent) {
  auto* box = new QGroupBox(QString::fromLatin1(name), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}
}  // namespace

// Missing services get defaults here: the DetailPassword verifier and a modal exec() of the
// password window. Only the widgets are built; nothing is read until Load().
frmLogscope::frmLogscope(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services)) {
  if (!m_services.verifier) m_services.verifier = std::make_shared<DetailPassword>();
  if (!m_services.showPassword) m_services.showPassword = [](frmPassword& window) { window.exec(); };
  setObjectName(QStringLiteral("frmLogscope"));
  build();
}

// Only platform::Error is caught, and it is kept as text instead of being signalled; any other
// exception passes to the caller. loadFailure() stays empty when Form_Load succeeds.
void frmLogscope::Load() {
  try {
    Form_Load();
  } catch (const platform::Error& error) {
    m_loadFailure = common::ErrorText::forPerson(error);
  }
}

// The windows this one opens speak through it.
template <typename Window>
void frmLogscope::relayMessages(Window& window) {
  // While a message is passed on, the window that asked is its owner (the box stands above it).
  connect(&window, &Window::messageRequested, this,
          [this, asking = QPointer<QWidget>(&window)](const QString& sMessage, int32_t nButtons, int32_t nIcon,
                                                      const QString& sTitle, int32_t lTimerInterval) {
            // Saving and restoring the previous owner keeps an outer relay's owner in place if a
            // message is passed on while another is being delivered; the receivers read
            // messageOwner() during the emit.
            const QPointer<QWidget> before = m_messageOwner;
            m_messageOwner = asking;
            emit messageRequested(sMessage, nButtons, nIcon, sTitle, lTimerInterval);
            m_messageOwner = before;
          });
  connect(&window, &Window::fatalError, this, &frmLogscope::fatalError);
}

common::frmDateRange* frmLogscope::dateRange() const { return m_frmDateRange.data(); }

QWidget* frmLogscope::messageOwner() {
  // The QPointer is null once the asking window is deleted, and a hidden asker is passed over too;
  // in both cases this window is used while it shows, else none.
  if (m_messageOwner && m_messageOwner->isVisible()) return m_messageOwner->window();
  return isVisible() ? this : nullptr;
}

frmLogscope::~frmLogscope() {
  // The form is made without a parent (SScmdDateTime_Click), so Qt would not delete it with this
  // window; the QPointer is already null if its deleteLater has run.
  if (m_frmDateRange) delete m_frmDateRange.data();
}

// Empty until Form_Load has made the text server, so captions set before Load() are blank.
QString frmLogscope::text(int32_t number) const { return m_textServer ? m_textServer->GetText(number) : QString(); }

// Only platform::Error becomes fatalError, as the text made from its number and description; other
// exceptions pass through.
void frmLogscope::guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::Error& error) {
    emit fatalError(common::FatalText(error.number(), error.description()));
  }
}

// Top to bottom: title, date frame, severity frame, a row with the number-range frame beside the
// sort and detail column, then View and Close centred between stretches.
void frmLogscope::build() {
  common::applyWindowStyle(*this);

  auto* outer = new QVBoxLayout(this);
  m_title = common::makeWindowTitle(QStringLiteral("lblTitle"), this);
  outer->addWidget(m_title);

  m_fraDate = frame("fraDateTimeRange", this);
  auto* dateRow = new QHBoxLayout(m_fraDate);
  m_dateButton = new QPushButton(QStringLiteral("SScmdDateTime"), m_fraDate);
  m_dateButton->setObjectName(QStringLiteral("SScmdDateTime"));
  m_dateButton->setMinimumSize(170, 40);
  m_rangeLabel = new QLabel(m_fraDate);
  m_rangeLabel->setObjectName(QStringLiteral("lblDateTimeValue"));
  m_rangeLabel->setFrameShape(QFrame::Box);
  m_rangeLabel->setAlignment(Qt::AlignCenter);
  m_rangeLabel->setMinimumWidth(440);
  dateRow->addWidget(m_dateButton);
  dateRow->addWidget(m_rangeLabel, 1);
  outer->addWidget(m_fraDate);

  m_fraSeverity = frame("fraSeverityLevel", this);
  auto* severityRow = new QHBoxLayout(m_fraSeverity);
  // Each panel's click passes its index, 0 to 3, which also becomes m_enSeverity.
  for (int index = 0; index < 4; ++index) {
    m_severity[index] = panel(QStringLiteral("SSpnlSeverityOption%1").arg(index), m_fraSeverity);
    severityRow->addWidget(m_severity[index]);
    connect(m_severity[index], &QPushButton::clicked, this, [this, index] { SSpnlSeverityOption_Click(index); });
  }
  outer->addWidget(m_fraSeverity);

  auto* middle = new QHBoxLayout;
  m_fraRange = frame("fraEventRange", this);
  auto* rangeGrid = new QGridLayout(m_fraRange);
  for (int index = 0; index < 2; ++index) {
    m_rangeOptions[index] = panel(QStringLiteral("SSpnlEventRangeOption%1").arg(index), m_fraRange);
    rangeGrid->addWidget(m_rangeOptions[index], 0, index * 2, 1, 2);
    connect(m_rangeOptions[index], &QPushButton::clicked, this, [this, index] { SSpnlEventRangeOption_Click(index); });
  }
  // Each box holds at most six digits, so toInt() in SScmdView_Click never exceeds 999999 and fits
  // int32_t.
  auto numberBox = [&](const char* name) {
    auto* box = new QLineEdit(m_fraRange);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxLength(6);
    box->setAlignment(Qt::AlignRight);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), box));
    // A letter typed is refused out loud; the validator keeps pasted text to six digits.
    common::DigitsOnly::install(box);
    // This window's eventFilter selects the box's text when it gains the focus.
    box->installEventFilter(this);
    return box;
  };
  m_fromLabel = new QLabel(QStringLiteral("lblRangeFrom"), m_fraRange);
  m_fromLabel->setObjectName(QStringLiteral("lblRangeFrom"));
  m_from = numberBox("txtRangeFrom");
  m_toLabel = new QLabel(QStringLiteral("lblRangeTo"), m_fraRange);
  m_toLabel->setObjectName(QStringLiteral("lblRangeTo"));
  m_to = numberBox("txtRangeTo");
  rangeGrid->addWidget(m_fromLabel, 1, 0);
  rangeGrid->addWidget(m_from, 1, 1);
  rangeGrid->addWidget(m_toLabel, 1, 2);
  rangeGrid->addWidget(m_to, 1, 3);
  middle->addWidget(m_fraRange);

  auto* right = new QVBoxLayout;
  m_fraSort = frame("fraSortBy", this);
  auto* sortRow = new QHBoxLayout(m_fraSort);
  for (int index = 0; index < 2; ++index) {
    m_sort[index] = panel(QStringLiteral("SSpnlSortOption%1").arg(index), m_fraSort);
    sortRow->addWidget(m_sort[index]);
    connect(m_sort[index], &QPushButton::clicked, this, [this, index] { SSpnlSortOption_Click(index); });
  }
  right->addWidget(m_fraSort);
  m_fraDetail = frame("fraDetailLevel", this);
  auto* detailRow = new QHBoxLayout(m_fraDetail);
  m_detailLabel = new QLabel(m_fraDetail);
  m_detailLabel->setObjectName(QStringLiteral("lblDetailLevel"));
  QFont detailFont = font();
  detailFont.setPointSizeF(13.5);
  detailFont.setBold(false);
  m_detailLabel->setFont(detailFont);
  // The label's double-click reaches lblDetailLevel_DblClick through eventFilter.
  m_detailLabel->installEventFilter(this);
  detailRow->addWidget(m_detailLabel);
  right->addWidget(m_fraDetail);
  middle->addLayout(right);
  outer->addLayout(middle);

  for (QGroupBox* box : {m_fraDate, m_fraSeverity, m_fraRange, m_fraSort, m_fraDetail}) common::makeDarkBlue(*box);
  auto* buttons = new QHBoxLayout;
  m_view = new QPushButton(QStringLiteral("SScmdView"), this);
  m_view->setObjectName(QStringLiteral("SScmdView"));
  m_close = new QPushButton(QStringLiteral("SScmdClose"), this);
  m_close->setObjectName(QStringLiteral("SScmdClose"));
  for (QPushButton* b : {m_view, m_close}) b->setMinimumSize(137, 73);
  buttons->addStretch();
  buttons->addWidget(m_view);
  buttons->addSpacing(16);
  buttons->addWidget(m_close);
  buttons->addStretch();
  outer->addLayout(buttons);
  connect(m_dateButton, &QPushButton::clicked, this, [this] { SScmdDateTime_Click(); });
  connect(m_view, &QPushButton::clicked, this, [this] { SScmdView_Click(); });
  connect(m_close, &QPushButton::clicked, this, [this] { SScmdClose_Click(); });
}

// The order matters: Events::Init needs the text server, and ShowRange reads the event reader's
// date and time formats. With day zero at 1899-12-30, fromParts of that date is only the time
// 23:59:59 (86399/86400 of a day), added to today.
void frmLogscope::Form_Load() {
  m_textServer = std::make_shared<platform::TextServer>();
  m_events = std::make_unique<chronicler::Events>();
  m_events->Init(m_textServer);
  const double today = platform::Clock::today();
  m_dtStart = today;
  m_dtEnd = today + platform::OleDate::fromParts(1899, 12, 30, 23, 59, 59);
  LoadCaptions();
  ShowRange();
  m_enSeverity = 0;
  // Choosing the first panels also disables and empties the number boxes (range option 0) and sets
  // time order (sort option 0).
  SSpnlSeverityOption_Click(0);
  SSpnlEventRangeOption_Click(0);
  SSpnlSortOption_Click(0);
  common::ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
}

// Severity option 0 and range option 0 use the same text, 72, which SelectionCompleted also shows
// for "all dates".
void frmLogscope::LoadCaptions() {
  setWindowTitle(text(225));
  m_title->setText(text(225));
  m_fraDate->setTitle(text(163));
  m_dateButton->setText(text(162));
  m_fraSeverity->setTitle(text(1252));
  const int32_t severities[4] = {72, 614, 218, 502};
  for (int index = 0; index < 4; ++index) m_severity[index]->setText(text(severities[index]));
  m_fraRange->setTitle(text(223));
  m_rangeOptions[0]->setText(text(72));
  m_rangeOptions[1]->setText(text(495));
  m_fromLabel->setText(text(240));
  m_toLabel->setText(text(573));
  m_fraSort->setTitle(text(519));
  m_sort[0]->setText(text(167));
  m_sort[1]->setText(text(222));
  m_fraDetail->setTitle(text(183));
  m_detailLabel->setText(text(364));
  m_view->setText(text(609));
  m_close->setText(text(112));
}

// The range reads as start, text 573 (the caption of lblRangeTo), end, each formatted with the
// event reader's own formats.
void frmLogscope::ShowRange() {
  auto format = [&](double value) {
    return platform::ValueFormatter::FormatDateTime(value, m_events->TimeFormat(), 1, m_events->DateFormat());
  };
  m_rangeLabel->setText(format(m_dtStart) + QLatin1Char(' ') + text(573) + QLatin1Char(' ') + format(m_dtEnd));
}

// Only the first `count` slots are touched, so the two-panel groups, whose slots 2 and 3 are null,
// must pass 2. The chosen panel turns pale yellow and checked, the rest take this window's button
// colour and are unchecked, so clicking the chosen panel again, which toggles it, leaves it
// checked.
void frmLogscope::SelectPanel(std::array<QPushButton*, 4>& group, int count, int index) {
  for (int panel = 0; panel < count; ++panel) {
    QPalette colours = group[panel]->palette();
    colours.setColor(QPalette::Button, panel == index ? QColor(0xFF, 0xFF, 0x80) : palette().color(QPalette::Button));
    group[panel]->setPalette(colours);
    group[panel]->setChecked(panel == index);
  }
}

void frmLogscope::SSpnlSeverityOption_Click(int index) {
  SelectPanel(m_severity, 4, index);
  m_enSeverity = index;
}

// Option 0 disables the boxes, option 1 enables them and focuses From; both boxes are cleared on
// every click, so with option 0 View reads empty text, which toInt() makes 0 and 0.
void frmLogscope::SSpnlEventRangeOption_Click(int index) {
  SelectPanel(m_rangeOptions, 2, index);
  m_rangeOption = index;
  for (QWidget* widget : std::initializer_list<QWidget*>{m_fromLabel, m_from, m_toLabel, m_to}) widget->setEnabled(index != 0);
  if (index == 1) m_from->setFocus();
  m_from->clear();
  m_to->clear();
}

void frmLogscope::SSpnlSortOption_Click(int index) {
  SelectPanel(m_sort, 2, index);
  // Option 0 orders the list by time, any other by event number.
  m_bSortByEventNum = index != 0;
}

bool frmLogscope::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_detailLabel && event->type() == QEvent::MouseButtonDblClick) {
    lblDetailLevel_DblClick();
    return true;
  }
  if ((watched == m_from || watched == m_to) && event->type() == QEvent::FocusIn)
    QMetaObject::invokeMethod(static_cast<QLineEdit*>(watched), &QLineEdit::selectAll, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void frmLogscope::SScmdDateTime_Click() {
  guarded([&] {
    // A form still open from an earlier click is deleted once control returns to the event loop,
    // and a fresh one replaces it.
    if (m_frmDateRange) m_frmDateRange->deleteLater();
    m_frmDateRange = new common::frmDateRange();
    m_frmDateRange->connectOwner(this);
    m_frmDateRange->Load();
    m_frmDateRange->setDateFormat(m_events->DateFormat());
    m_frmDateRange->setTimeFormat(m_events->TimeFormat());
    // The form opens on the range in force; "all dates" leaves its fields empty.
    if (!isAllDates()) m_frmDateRange->setRange(m_dtStart, m_dtEnd);
    m_frmDateRange->show();
    // The window stays disabled until SelectionCompleted or SelectionCancelled enables it again.
    setEnabled(false);
  });
}

bool frmLogscope::isAllDates() const {
  // Exact equality with the two constants SelectionCompleted sets for "all dates"; a range chosen
  // by hand that happens to match counts as all dates too.
  return m_dtStart == platform::OleDate::fromParts(1900, 1, 1) && m_dtEnd == platform::OleDate::fromParts(2099, 12, 31);
}

void frmLogscope::SelectionCancelled() { setEnabled(true); }

void frmLogscope::SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll) {
  guarded([&] {
    setEnabled(true);
    // "All dates" shows text 72 instead of a formatted range and stores 1900-01-01 to 2099-12-31;
    // the reference arguments are read, never written.
    if (bSelectedAll) {
      m_rangeLabel->setText(text(72));
      m_dtStart = platform::OleDate::fromParts(1900, 1, 1);
      m_dtEnd = platform::OleDate::fromParts(2099, 12, 31);
    } else {
      m_dtStart = dtStartDateTime;
      m_dtEnd = dtEndDateTime;
      ShowRange();
    }
  });
}

void frmLogscope::FormError(int32_t lNumber, const QString& sSource, const QString& sDescription) {
  // Errors of the date-range form end the program like every other error of its windows.
  (void)lNumber, (void)sSource;
  emit fatalError(sDescription);
}

void frmLogscope::LogWrongEntry() {
  common::LogEvent(kWrongPassword, 1, QStringLiteral("frmPassword::cmdOK_Click"), QStringLiteral("detailed event view"));
}

void frmLogscope::lblDetailLevel_DblClick() {
  guarded([&] {
    // Every double-click first drops the detailed view. When the label shows anything but text
    // 364, the detailed text, it just goes back to 364 without a password.
    m_bDetail = false;
    if (m_detailLabel->text() != text(364)) {
      m_detailLabel->setText(text(364));
      return;
    }
    // The window lives on this stack frame, so showPassword must be done with it before returning,
    // which the default modal exec() is.
    frmPassword window(*m_services.verifier, this);
    relayMessages(window);
    connect(&window, &frmPassword::wrongEntry, this, &frmLogscope::LogWrongEntry);
    connect(&window, &frmPassword::PasswordStatus, this, [this](int32_t result) {
      m_detailLabel->setText(text(364));
      // Result 0 turns the detailed view on, 1 shows text 123; any other result leaves the label
      // at text 364 and the view plain.
      if (result == 0) {
        m_bDetail = true;
        m_detailLabel->setText(text(184));
      } else if (result == 1) {
        emit messageRequested(text(123), common::OK_ONLY, common::INFORMATION, text(276), 0);
      }
    });
    window.Form_Load();
    m_services.showPassword(window);
  });
}

void frmLogscope::SScmdView_Click() {
  guarded([&] {
    // Empty boxes give 0, so with option 0 both bounds are 0 and pass the check below; with option
    // 1 both must be filled. Example: From 500 and To 20 give message 526 and the focus on From;
    // equal bounds pass.
    const int32_t from = m_from->text().toInt();
    const int32_t to = m_to->text().toInt();
    if (m_rangeOption == 1 && (m_from->text().isEmpty() || m_to->text().isEmpty())) {
      emit messageRequested(text(1255), common::OK_ONLY, common::EXCLAMATION, text(156), 5000);
      (m_from->text().isEmpty() ? m_from : m_to)->setFocus();
      return;
    }
    if (to < from) {
      emit messageRequested(text(526), common::OK_ONLY, common::EXCLAMATION, text(156), 5000);
      m_from->setFocus();
      return;
    }
    // A list window from an earlier View is destroyed when the new one replaces it. This window
    // hides first, and LoadData shows the list and starts its load.
    m_list = std::make_unique<frmEventLogExe>(*m_events);
    relayMessages(*m_list);
    connect(m_list.get(), &frmEventLogExe::closed, this, &QWidget::show);
    hide();
    m_list->LoadData(m_dtStart, m_dtEnd, from, to, m_enSeverity, m_bDetail, m_bSortByEventNum);
  });
}

void frmLogscope::SScmdClose_Click() { close(); }

}  // namespace logscope
