/*
 * Builds and runs the date-range dialog. build() lays out a main panel with three option buttons,
 * two group boxes of date and time buttons above value labels, and OK and Cancel, and stacks a
 * calendar and a time picker in the same grid cell above the panel. Load() must follow
 * construction to set the locale, texts and formats and to choose the explicit range. A date or
 * time button disables the panel and opens its picker, and the picker's accept writes into the
 * matching label. OK turns the chosen option into a start, an end and an all flag, emits
 * SelectionCompleted and closes; the handlers wrapped by handler() report platform errors through
 * FormError.
 */
#include "programs/common/frmdaterange.h"

#include "programs/common/calendarpicker.h"
#include "programs/common/frmmessage.h"
#include "programs/common/languagecharset.h"
#include "programs/common/timepicker.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace common {

namespace {
// The trail named after the form; LoadStrings, the button helpers, EnableButtons and
// ValidDataEntry run their bodies through it.
const platform::ErrorTrail kTrail(QStringLiteral("frmDateRange"));

// Makes one of the four value labels that hold the chosen range: boxed, centred, filled with the
// base colour and at least 150 pixels wide.
QLabel* valueLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  label->setAutoFillBackground(true);
  label->setBackgroundRole(QPalette::Base);
  label->setMinimumWidth(150);
  // One line high however tall the form is made.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(14.25);
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The caption starts as the object name until LoadStrings replaces it; with autoDefault off, a
// button that takes focus does not become the one Enter presses.
QPushButton* button(const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(name), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  button->setMinimumHeight(40);
  return button;
}
}  // namespace

frmDateRange::frmDateRange(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDateRange"));
  build();
  // The form of a window stays above that window and takes its input until it closes: one click on
  // the greyed window cannot hide it.
  if (parent) setWindowModality(Qt::WindowModal);
}

// Form_Load runs inside handler, so a platform error while loading reaches the owner as FormError
// instead of escaping to the caller.
void frmDateRange::Load() { handler("Form_Load", [&] { Form_Load(); }); }

frmMessage* frmDateRange::message() const { return m_frmMsg.data(); }

// m_frmMsg is a QPointer, so a message already released by deleteLater reads as null here and is
// not deleted twice.
frmDateRange::~frmDateRange() {
  if (m_frmMsg) delete m_frmMsg.data();
}

void frmDateRange::build() {
  // A title bar without close buttons; closing still goes through reject(), which is the Cancel
  // path.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xFF));
  setPalette(colours);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(12);
  font.setBold(true);
  setFont(font);

  auto* stack = new QGridLayout(this);
  m_main = new QFrame(this);
  m_main->setObjectName(QStringLiteral("SSpnlMain"));
  m_main->setFrameShape(QFrame::Panel);
  m_main->setFrameShadow(QFrame::Raised);
  auto* layout = new QVBoxLayout(m_main);

  m_title = new QLabel(QStringLiteral("SELECT DATE AND TIME RANGE"), m_main);
  m_title->setObjectName(QStringLiteral("lblTitle"));
  m_title->setAlignment(Qt::AlignCenter);
  QFont titleFont(QStringLiteral("Times New Roman"));
  titleFont.setPointSize(18);
  titleFont.setBold(true);
  m_title->setFont(titleFont);
  QPalette titleColours = m_title->palette();
  titleColours.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
  m_title->setPalette(titleColours);
  m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A form made taller than it needs keeps its parts together in the middle.
  layout->addStretch();
  layout->addWidget(m_title);

  auto* options = new QHBoxLayout;
  // Index 0, 1 and 2 are explicit range, today and all dates, captured in each slot so one handler
  // serves all three. A click toggles the checkable button, and pnlDateRange_Click then sets every
  // checked state itself, so clicking the option already chosen leaves it checked.
  for (int index = 0; index < 3; ++index) {
    m_options[index] = button(QStringLiteral("pnlDateRange%1").arg(index).toLatin1().constData(), m_main);
    m_options[index]->setCheckable(true);
    m_options[index]->setMinimumHeight(50);
    connect(m_options[index], &QPushButton::clicked, this, [this, index] {
      handler("pnlDateRange_Click", [&] { pnlDateRange_Click(index); });
    });
    options->addWidget(m_options[index]);
  }
  layout->addLayout(options);

  // Builds one group box with a date and a time button above their value labels, writes the four
  // new controls out through the reference arguments, and centres the box between stretches so it
  // keeps its own width.
  auto frame = [&](const char* name, QPushButton*& dateButton, QPushButton*& timeButton, QLabel*& dateLabel,
                   QLabel*& timeLabel, const char* dateButtonName, const char* timeButtonName,
                   const char* dateLabelName, const char* timeLabelName) {
    auto* box = new QGroupBox(QString::fromLatin1(name), m_main);
    box->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(box);
    dateButton = button(dateButtonName, box);
    timeButton = button(timeButtonName, box);
    dateLabel = valueLabel(dateLabelName, box);
    timeLabel = valueLabel(timeLabelName, box);
    grid->addWidget(dateButton, 0, 0);
    grid->addWidget(timeButton, 0, 1);
    grid->addWidget(dateLabel, 1, 0);
    grid->addWidget(timeLabel, 1, 1);
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addWidget(box);
    centred->addStretch();
    layout->addLayout(centred);
    return box;
  };
  m_fraFrom = frame("fraDateFrom", m_fromDateButton, m_fromTimeButton, m_lblFromDate, m_lblFromTime,
                    "SScmdFromDate", "SScmdFromTime", "lblFromDate", "lblFromTime");
  m_fraTo = frame("fraDateTo", m_toDateButton, m_toTimeButton, m_lblToDate, m_lblToTime, "SScmdToDate",
                  "SScmdToTime", "lblToDate", "lblToTime");
  connect(m_fromDateButton, &QPushButton::clicked, this, [this] { SScmdFromDate_Click(); });
  connect(m_toDateButton, &QPushButton::clicked, this, [this] { SScmdToDate_Click(); });
  connect(m_fromTimeButton, &QPushButton::clicked, this, [this] { SScmdFromTime_Click(); });
  connect(m_toTimeButton, &QPushButton::clicked, this, [this] { SScmdToTime_Click(); });

  auto* actions = new QHBoxLayout;
  m_ok = button("SScmdOK", m_main);
  m_cancel = button("SScmdCancel", m_main);
  m_ok->setMinimumSize(105, 60);
  m_cancel->setMinimumSize(105, 60);
  actions->addStretch();
  actions->addWidget(m_ok);
  actions->addSpacing(16);
  actions->addWidget(m_cancel);
  actions->addStretch();
  layout->addLayout(actions);
  layout->addStretch();
  connect(m_ok, &QPushButton::clicked, this, [this] { SScmdOK_Click(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { SScmdCancel_Click(); });
  stack->addWidget(m_main, 0, 0);

  // The pickers lie over the main panel and stay usable while it is disabled.
  m_calDate = new CalendarPicker(this);
  m_tmTime = new TimePicker(this);
  stack->addWidget(m_calDate, 0, 0, Qt::AlignCenter);
  stack->addWidget(m_tmTime, 0, 0, Qt::AlignCenter);
  // Accept writes the picked value into a label; Dismiss only hides the picker and enables the
  // form again, leaving the labels as they were.
  connect(m_calDate, &PickerFrame::Accept, this, [this] { calDate_Accept(); });
  connect(m_calDate, &PickerFrame::Dismiss, this, [this] { calDate_Dismiss(); });
  connect(m_tmTime, &PickerFrame::Accept, this, [this] { tmTime_Accept(); });
  connect(m_tmTime, &PickerFrame::Dismiss, this, [this] { tmTime_Dismiss(); });
}

// Each call builds a fresh TextServer and asks it for the numbered text.
QString frmDateRange::text(int32_t number) const { return platform::TextServer().GetText(number); }

void frmDateRange::Form_Load() {
  // Both pickers take the locale of the process language before any text is loaded.
  const int32_t localeId = CalendarPicker::localeIdOfLanguage(platform::TextServer::processLanguage());
  m_calDate->setLocaleId(localeId);
  m_tmTime->setLocaleId(localeId);
  LoadStrings();
  // A format below 1 (the members start at 0) becomes 1, because the pickers get the format minus
  // one as an index: format 1 gives index 0, while 0 would give -1. Formats the owner set before
  // Load are kept.
  if (m_enDateFormat < 1) setDateFormat(1);
  if (m_enTimeFormat < 1) setTimeFormat(1);
  // Both pickers start hidden. pnlDateRange_Click(0) then selects the explicit range (it does
  // nothing while the panel is disabled) and keeps labels preset by setRange or setLabels, since
  // only the other options clear them.
  m_calDate->hide();
  m_tmTime->hide();
  pnlDateRange_Click(0);
  ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
}

void frmDateRange::LoadStrings() {
  kTrail.plain("LoadStrings", [&] {
    // The From and To buttons share captions, and the pickers get the same OK and Cancel texts as
    // the form's own buttons.
    m_fraFrom->setTitle(text(240));
    m_fraTo->setTitle(text(573));
    m_title->setText(text(492));
    setWindowTitle(text(492));
    m_options[0]->setText(text(524));
    m_options[1]->setText(text(576));
    m_options[2]->setText(text(72));
    m_cancel->setText(text(102));
    m_fromDateButton->setText(text(158));
    m_toDateButton->setText(text(158));
    m_fromTimeButton->setText(text(566));
    m_toTimeButton->setText(text(566));
    m_ok->setText(text(373));
    m_calDate->setCaptions(text(373), text(102));
    m_tmTime->setCaptions(text(373), text(102));
  });
}

// Stores the format and hands the calendar its zero-based index; labels already written keep their
// old format.
void frmDateRange::setDateFormat(int32_t enNewValue) {
  m_enDateFormat = enNewValue;
  m_calDate->setDateFormatIndex(enNewValue - 1);
}

void frmDateRange::setTimeFormat(int32_t enNewValue) {
  m_enTimeFormat = enNewValue;
  m_tmTime->setTimeFormatIndex(enNewValue - 1);
}

void frmDateRange::setLabels(const QString& fromDate, const QString& fromTime, const QString& toDate,
                             const QString& toTime) {
  m_lblFromDate->setText(fromDate);
  m_lblFromTime->setText(fromTime);
  m_lblToDate->setText(toDate);
  m_lblToTime->setText(toTime);
}

// Changing the formats afterwards does not rewrite these labels.
void frmDateRange::setRange(double dtStartDateTime, double dtEndDateTime) {
  using platform::ValueFormatter;
  setLabels(ValueFormatter::FormatDate(dtStartDateTime, 1, m_enDateFormat), ValueFormatter::FormatTime(dtStartDateTime, m_enTimeFormat),
            ValueFormatter::FormatDate(dtEndDateTime, 1, m_enDateFormat), ValueFormatter::FormatTime(dtEndDateTime, m_enTimeFormat));
}

// Catches only platform::Error: the owner gets its number, its description and its source with
// this form and the step name appended, and the form stays loaded. Any other exception passes on
// to the caller.
void frmDateRange::handler(const char* name, const std::function<void()>& body) {
  try {
    body();
  } catch (platform::Error& error) {
    emit FormError(error.number(), error.source() + platform::trailEntry(QStringLiteral("frmDateRange"), QString::fromLatin1(name)),
                   error.description());
  }
}

void frmDateRange::pnlDateRange_Click(int index) {
  // A disabled form takes no choice (a picker or a message is open).
  if (!m_main->isEnabled()) return;
  // Recorded before the buttons are repainted; SScmdOK_Click reads it to choose the range.
  m_selected = index;
  for (int panel = 0; panel < 3; ++panel) {
    const bool chosen = panel == index;
    m_options[panel]->setChecked(chosen);
    QPalette colours = m_options[panel]->palette();
    // The chosen option gets the highlight colour; the others take the dialog's own button colour,
    // which undoes an earlier highlight.
    colours.setColor(QPalette::Button, chosen ? QColor(0xFF, 0xFF, 0x80) : palette().color(QPalette::Button));
    m_options[panel]->setPalette(colours);
  }
  // Today and all dates use no labels, so these are emptied; going back to option 0 leaves them
  // empty to be picked again.
  if (index != 0) ClearLabels();
  // Only the explicit range edits the labels; both frames and all their buttons and labels follow
  // that choice.
  const bool explicitRange = index == 0;
  for (QWidget* widget : std::initializer_list<QWidget*>{m_fraFrom, m_fraTo, m_fromDateButton, m_fromTimeButton,
                                                         m_toDateButton, m_toTimeButton, m_lblFromDate,
                                                         m_lblFromTime, m_lblToDate, m_lblToTime})
    widget->setEnabled(explicitRange);
}

void frmDateRange::ClearLabels() {
  m_lblFromDate->clear();
  m_lblFromTime->clear();
  m_lblToDate->clear();
  m_lblToTime->clear();
}

// The four click slots differ only in the target label and the From or To side, and each runs
// under handler.
void frmDateRange::SScmdFromDate_Click() {
  handler("SScmdFromDate_Click", [&] { DateButtonClicked(m_lblFromDate, true); });
}
void frmDateRange::SScmdToDate_Click() {
  handler("SScmdToDate_Click", [&] { DateButtonClicked(m_lblToDate, false); });
}
void frmDateRange::SScmdFromTime_Click() {
  handler("SScmdFromTime_Click", [&] { TimeButtonClicked(m_lblFromTime, true); });
}
void frmDateRange::SScmdToTime_Click() {
  handler("SScmdToTime_Click", [&] { TimeButtonClicked(m_lblToTime, false); });
}

// The side is remembered for calDate_Accept. The calendar is shown and the form disabled before
// the label is read, so an empty label opens the calendar without a starting date. A filled label
// is passed through the value formatter, with the form's date format and 3 as its format
// arguments, as the calendar's starting date.
void frmDateRange::DateButtonClicked(QLabel* label, bool bFromDate) {
  kTrail.plain("DateButtonClicked", [&] {
    m_bFromDate = bFromDate;
    m_calDate->show();
    m_calDate->raise();
    EnableButtons(false);
    if (label->text().isEmpty()) return;
    m_calDate->setInitialDate(platform::ValueFormatter::FormatDate(label->text(), m_enDateFormat, 3));
  });
}

// An empty label opens the picker at 00:00:00 on the From side and 23:59:59 on the To side; a
// filled label is parsed to a time value and written with format 2. The initial time is set before
// the picker is shown.
void frmDateRange::TimeButtonClicked(QLabel* label, bool bFromTime) {
  kTrail.plain("TimeButtonClicked", [&] {
    m_bFromTime = bFromTime;
    if (!label->text().isEmpty())
      m_tmTime->setInitialTime(platform::ValueFormatter::FormatTime(platform::ValueFormatter::TimeValue(label->text()), 2));
    else
      m_tmTime->setInitialTime(bFromTime ? QStringLiteral("00:00:00") : QStringLiteral("23:59:59"));
    m_tmTime->show();
    m_tmTime->raise();
    EnableButtons(false);
  });
}

void frmDateRange::calDate_Accept() {
  handler("calDate_Accept", [&] {
    // The calendar's text is passed through the formatter with the form's date format as both
    // format arguments.
    const QString date = platform::ValueFormatter::FormatDate(m_calDate->DateText(), m_enDateFormat, m_enDateFormat);
    if (m_bFromDate) {
      m_lblFromDate->setText(date);
      // Picking only a date fills an empty time with an end of that day, in the form's time
      // format: the From time becomes 12:00:00 AM and the To time 11:59:59 PM. A time already
      // there is kept.
      if (m_lblFromTime->text().isEmpty())
        m_lblFromTime->setText(platform::ValueFormatter::FormatTime(platform::ValueFormatter::TimeValue(QStringLiteral("12:00:00 AM")), m_enTimeFormat));
    } else {
      m_lblToDate->setText(date);
      if (m_lblToTime->text().isEmpty())
        m_lblToTime->setText(platform::ValueFormatter::FormatTime(platform::ValueFormatter::TimeValue(QStringLiteral("11:59:59 PM")), m_enTimeFormat));
    }
    m_calDate->hide();
    EnableButtons(true);
  });
}

// No label changes.
void frmDateRange::calDate_Dismiss() {
  m_calDate->hide();
  EnableButtons(true);
}

void frmDateRange::tmTime_Accept() {
  handler("tmTime_Accept", [&] {
    // The picker's text is parsed to a time value, written in the form's time format, and put on
    // the side TimeButtonClicked remembered.
    const QString time = platform::ValueFormatter::FormatTime(platform::ValueFormatter::TimeValue(m_tmTime->TimeText()), m_enTimeFormat);
    (m_bFromTime ? m_lblFromTime : m_lblToTime)->setText(time);
    m_tmTime->hide();
    EnableButtons(true);
  });
}

void frmDateRange::tmTime_Dismiss() {
  m_tmTime->hide();
  EnableButtons(true);
}

// Disabling the main panel takes its children with it, while the pickers, children of the dialog
// itself, stay usable; pnlDateRange_Click reads the panel's state to refuse choices. Frames that
// option 1 or 2 disabled were disabled on their own, so enabling the panel here leaves them
// disabled.
void frmDateRange::EnableButtons(bool enabled) {
  kTrail.plain("EnableButtons", [&] {
    m_main->setEnabled(enabled);
    for (QPushButton* option : m_options) option->setEnabled(enabled);
    m_ok->setEnabled(enabled);
    m_cancel->setEnabled(enabled);
  });
}

// Turns a date label and a time label into one number: the time text becomes a time value, is
// joined with the date text by FormatDateTime, and the result is read back by DateTimeValue, so
// start and end can be compared and emitted as numbers.
double frmDateRange::DateTimeOf(const QLabel* dateLabel, const QLabel* timeLabel) const {
  const QString usText = platform::ValueFormatter::FormatDateTime(
      platform::ValueFormatter::TimeValue(timeLabel->text()), dateLabel->text(), m_enTimeFormat, m_enDateFormat, 1);
  return platform::ValueFormatter::DateTimeValue(usText, 1);
}

bool frmDateRange::ValidDataEntry() {
  return kTrail.plain("ValidDataEntry", [&] {
    // Text 405 heads the message; each empty label appends a new line with its name text in
    // quotes, in From date, From time, To date, To time order. With two empty labels the message
    // has the heading and two quoted lines, and all four are checked before it shows.
    QString message = text(405);
    bool missing = false;
    const std::pair<const QLabel*, int32_t> labels[] = {
        {m_lblFromDate, 241}, {m_lblFromTime, 243}, {m_lblToDate, 574}, {m_lblToTime, 575}};
    for (const auto& [label, number] : labels) {
      if (!label->text().isEmpty()) continue;
      message += QStringLiteral("\r\n'") + text(number) + QStringLiteral("'");
      missing = true;
    }
    if (missing) {
      ShowMessage(message);
      return false;
    }
    // Only a start later than the end fails; an equal start and end pass.
    if (DateTimeOf(m_lblFromDate, m_lblFromTime) > DateTimeOf(m_lblToDate, m_lblToTime)) {
      ShowMessage(text(242));
      return false;
    }
    return true;
  });
}

// A message from an earlier check is released with deleteLater before the pointer is replaced. The
// form is disabled until the answer, so OK, Cancel and Escape do nothing meanwhile, since they
// check isEnabled.
void frmDateRange::ShowMessage(const QString& message) {
  if (m_frmMsg) m_frmMsg->deleteLater();
  setEnabled(false);
  // The form's own message, above the form and taking its input until answered; it is made after the
  // form is greyed and stays enabled itself.
  m_frmMsg = new frmMessage(this);
  connect(m_frmMsg, &frmMessage::ButtonPressed, this, &frmDateRange::m_frmMsg_ButtonPressed);
  m_frmMsg->setEnabled(true);
  // Modeless for this call: Display returns at once and the answer comes to
  // m_frmMsg_ButtonPressed. OK_ONLY with OK as the default response.
  m_frmMsg->Display(message, OK_ONLY, INFORMATION, QString(), false, 0, OK);
}

// The button pressed does not matter: any answer enables the form and drops the pointer.
void frmDateRange::m_frmMsg_ButtonPressed(int32_t&) {
  handler("m_frmMsg_ButtonPressed", [&] {
    setEnabled(true);
    // The message unloads after this handler returns; it is released once it has.
    if (m_frmMsg) m_frmMsg->deleteLater();
    m_frmMsg = nullptr;
  });
}

void frmDateRange::SScmdOK_Click() {
  // Ignored while a picker is open (OK disabled) or a message is open (form disabled); this also
  // holds when the handler is called directly.
  if (!m_ok->isEnabled() || !isEnabled()) return;
  handler("SScmdOK_Click", [&] {
    double start = 0;
    double end = 0;
    bool all = false;
    // Option 0: an invalid range shows its message and returns from the lambda, leaving the form
    // open with nothing emitted.
    if (m_selected == 0) {
      if (!ValidDataEntry()) return;
      start = DateTimeOf(m_lblFromDate, m_lblFromTime);
      end = DateTimeOf(m_lblToDate, m_lblToTime);
    } else if (m_selected == 1) {
      // Today: start is Clock::today(); end is today's date written with format 1 plus " 11:59:59
      // PM" and parsed again, the last second of the same day.
      const double today = platform::Clock::today();
      start = today;
      end = platform::ValueFormatter::DateTimeValue(
          platform::ValueFormatter::FormatDate(today, 1, 1) + QStringLiteral(" 11:59:59 PM"), 1);
    } else {
      // All dates: start and end stay 0 and all is true.
      all = true;
    }
    // Emitted before done(0). The dialog's result is 0 for OK and for Cancel, so the owner tells
    // them apart by the signal.
    emit SelectionCompleted(start, end, all);
    done(0);
  });
}

void frmDateRange::SScmdCancel_Click() {
  if (!m_cancel->isEnabled() || !isEnabled()) return;
  handler("SScmdCancel_Click", [&] {
    emit SelectionCancelled();
    done(0);
  });
}

// Escape and any other reject take the Cancel path with its guards, so Escape is ignored while a
// picker or a message is open.
void frmDateRange::reject() { SScmdCancel_Click(); }

}  // namespace common
