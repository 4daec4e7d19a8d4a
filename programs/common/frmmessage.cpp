/*
 * Shows a message box with an icon, a wrapped text and up to three answer buttons taken from a
 * fixed table of button sets, and returns or signals the answer. Display resets the form through
 * Form_Load, checks the title length, the text height, the button set, the icon and the default
 * answer, and on any failure unloads and rethrows the platform::Error with a trail entry. An
 * answer comes from a click, from Enter on a focused button, from Escape or a window close (the
 * safe button's answer) or from the time-out (the default answer). m_loaded marks an answer as
 * pending and Unload clears it, so only the first of these counts. OK_LITERAL is accepted only
 * while the process-wide flag set by setProgramOffersLiteralOk is on.
 */
#include "programs/common/frmmessage.h"

#include <algorithm>

#include "programs/common/languagecharset.h"
#include "programs/common/safeanswer.h"

#include "platform/core/error.h"
#include "platform/core/textserver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <climits>
#include <vector>

namespace common {

namespace {
// Process-wide, shared by every message; placeButtons reads it.
bool g_offersLiteralOk = false;

// Rows are indexed by the nButtons value. Captions come from the text server, except text number
// 0, which shows the literal OK; the shown buttons' tags hold these answers.
struct ButtonSpec {
  int32_t textNumber;  // 0: the fixed caption "OK"
  int32_t answer;
};
// Button sets by value; an answer of 0 ends the set.
constexpr ButtonSpec kSets[7][3] = {
    {{373, OK}, {0, 0}, {0, 0}},
    {{373, OK}, {102, CANCEL}, {0, 0}},
    {{27, ABORT}, {462, RETRY}, {261, IGNORE}},
    {{621, YES}, {343, NO}, {102, CANCEL}},
    {{621, YES}, {343, NO}, {0, 0}},
    {{462, RETRY}, {102, CANCEL}, {0, 0}},
    {{0, OK}, {0, 0}, {0, 0}},
};

// Sizes in twips, turned into pixels by px(); the label's width sets where the message wraps.
constexpr int kWindowWidthTwips = 9570;
constexpr int kLabelWidthTwips = 6810;
constexpr int kIconTwips = 960;
constexpr int kButtonWidthTwips = 1935;
constexpr int kButtonHeightTwips = 975;
constexpr int kButtonGapTwips = 100;
// "%1 in %2 s": the default answer's caption and the whole seconds until the time-out gives it.
constexpr int32_t kTextTimeLeft = 2495;

// Integer division: any remainder under one pixel is dropped.
int px(int twips) { return twips / frmMessage::kTwipsPerPixel; }

// Errors name the application as their source, or a fixed name when none was set.
QString programName() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("VARENLUX1000") : name;
}

[[noreturn]] void fail(int32_t number, const char* description) {
  throw platform::Error(number, programName(), QString::fromLatin1(description));
}
}  // namespace

// Each Display sets tmrMessage's interval; tmrTimeLeft refreshes the countdown four times a
// second.
frmMessage::frmMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMessage"));
  build();
  m_tmrMessage.setObjectName(QStringLiteral("tmrMessage"));
  connect(&m_tmrMessage, &QTimer::timeout, this, [this] { tmrMessage_Timer(); });
  m_tmrTimeLeft.setInterval(250);
  connect(&m_tmrTimeLeft, &QTimer::timeout, this, [this] { showTimeLeft(); });
}

frmMessage::~frmMessage() {
  m_tmrMessage.stop();
  m_tmrTimeLeft.stop();
}

void frmMessage::setProgramOffersLiteralOk(bool offers) { g_offersLiteralOk = offers; }
bool frmMessage::programOffersLiteralOk() { return g_offersLiteralOk; }

void frmMessage::build() {
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(15.75);
  font.setBold(true);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(px(240), px(240), px(240), px(240));
  layout->setSpacing(px(240));
  auto* top = new QHBoxLayout;
  m_imgIcon = new QLabel(this);
  m_imgIcon->setObjectName(QStringLiteral("imgIcon"));
  m_imgIcon->setFixedSize(px(kIconTwips), px(kIconTwips));
  m_imgIcon->setScaledContents(true);
  m_lblTitle = new QLabel(QStringLiteral("Title"), this);
  m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
  m_lblTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_lblTitle->setWordWrap(true);
  m_lblTitle->setFixedWidth(px(kLabelWidthTwips));
  top->addWidget(m_imgIcon, 0, Qt::AlignTop);
  top->addSpacing(px(180));
  top->addWidget(m_lblTitle, 0, Qt::AlignTop);
  top->addStretch();
  layout->addLayout(top);

  auto* row = new QHBoxLayout;
  row->setSpacing(px(kButtonGapTwips));
  row->addStretch();
  for (int index = 0; index < 3; ++index) {
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("SScmdAction%1").arg(index));
    // Each button starts hidden with tag "0"; placeButtons shows and tags the ones its set uses,
    // and the click passes the button's index.
    button->setFixedSize(px(kButtonWidthTwips), px(kButtonHeightTwips));
    // With autoDefault off, Enter reaches keyPressEvent for the focused button instead of a button
    // that became default through focus.
    button->setAutoDefault(false);
    button->setProperty("Tag", QStringLiteral("0"));
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, index] { SScmdAction_Click(index); });
    row->addWidget(button);
    m_buttons[index] = button;
  }
  row->addStretch();
  layout->addLayout(row);
  // A message that answers by itself says which answer and when, counting the seconds down.
  m_lblTimeLeft = new QLabel(this);
  m_lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
  m_lblTimeLeft->setAlignment(Qt::AlignCenter);
  QFont small = font;
  small.setPointSize(11);
  small.setBold(false);
  m_lblTimeLeft->setFont(small);
  m_lblTimeLeft->hide();
  layout->addWidget(m_lblTimeLeft);
  setFixedWidth(px(kWindowWidthTwips));
}

void frmMessage::Form_Load() {
  // Every showing starts afresh: hidden buttons tagged "0", no caption, no timer.
  m_tmrMessage.stop();
  m_tmrMessage.setInterval(0);
  m_tmrTimeLeft.stop();
  m_lblTimeLeft->hide();
  m_defaultCaption.clear();
  for (QPushButton* button : m_buttons) {
    button->hide();
    button->setEnabled(false);
    button->setDefault(false);
    button->setProperty("Tag", QStringLiteral("0"));
  }
  m_safeButton = 0;
  setWindowTitle(QString());
  // Every answering path checks this flag.
  m_loaded = true;
  ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
}

void frmMessage::Unload() {
  // Stopping the timer first keeps a late tick from answering a second time.
  m_tmrMessage.stop();
  m_tmrTimeLeft.stop();
  m_loaded = false;
  // done(0) ends a modal exec or hides a modeless form; the answer lives in m_answer, not in the
  // dialog's result.
  done(0);
}

QString frmMessage::buttonCaption(int32_t textNumber) const {
  // Text number 0 is the fixed caption, for the set that shows OK without the text server.
  if (textNumber == 0) return QStringLiteral("OK");
  return platform::TextServer().GetText(textNumber);
}

void frmMessage::placeButtons(int32_t nButtons) {
  // The value indexes kSets directly, so only values from OK_ONLY up to OK_LITERAL pass, and
  // OK_LITERAL only with the flag on; anything else fails before the table is read.
  const bool offered = nButtons >= OK_ONLY && (nButtons < OK_LITERAL || (nButtons == OK_LITERAL && g_offersLiteralOk));
  if (!offered) fail(MessageError::IncorrectButtons, "Incorrect buttons parameter selected.");
  for (int index = 0; index < 3; ++index) {
    const ButtonSpec& spec = kSets[nButtons][index];
    // An answer of 0 ends the set, so sets of one or two buttons leave the rest hidden.
    if (spec.answer == 0) break;
    QPushButton* button = m_buttons[index];
    button->setEnabled(true);
    button->setText(buttonCaption(spec.textNumber));
    button->setProperty("Tag", QString::number(spec.answer));
    button->show();
  }
  // Enter presses Cancel in set 5.
  if (nButtons == RETRY_CANCEL) m_buttons[1]->setDefault(true);
}

int32_t frmMessage::Display(const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle,
                            bool bModal, int32_t lTimerInterval, int32_t nDefault_Response) {
  try {
    Form_Load();
    m_modal = bModal;
    if (!sTitle.isEmpty()) {
      if (sTitle.size() > kMaxTitleLength) fail(MessageError::TitleTooLong, "Title too long.");
      setWindowTitle(sTitle);
    }
    m_lblTitle->setText(sMessage);
    // The text is measured wrapped at the label's fixed width with unlimited height. That height,
    // in twips, must stay within kMaxLabelTwips, and the label takes exactly that height.
    const QRect wrapped = QFontMetrics(m_lblTitle->font())
                              .boundingRect(QRect(0, 0, m_lblTitle->width(), INT_MAX),
                                            Qt::TextWordWrap | Qt::AlignHCenter, sMessage);
    if (wrapped.height() * kTwipsPerPixel > kMaxLabelTwips)
      fail(MessageError::MessageTooLarge, "Message too long or too large to fit.");
    m_lblTitle->setFixedHeight(wrapped.height());
    placeButtons(nButtons);
    // nIcon indexes kIcons directly; a failure here still unloads through the catch, after the
    // buttons were placed.
    if (nIcon < INFORMATION || nIcon > CRITICAL) fail(MessageError::IncorrectIcon, "Incorrect icon parameter selected.");
    static constexpr QStyle::StandardPixmap kIcons[4] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion,
                                                         QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    m_imgIcon->setPixmap(style()->standardIcon(kIcons[nIcon]).pixmap(px(kIconTwips), px(kIconTwips)));
    // A window without a caption has no title bar.
    setWindowFlags(sTitle.isEmpty() ? (Qt::Dialog | Qt::FramelessWindowHint)
                                    : (Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint));
    adjustSize();
    // An interval below 1 means no time-out; the timer starts further down only for an interval of
    // at least 1 ms.
    if (lTimerInterval >= 1) {
      m_tmrMessage.setInterval(lTimerInterval);
    } else {
      m_tmrMessage.setInterval(0);
    }
    int defaultButton = -1;
    // The first enabled button whose tag equals nDefault_Response is the default, and its caption
    // is kept for the countdown. Enabled buttons carry non-zero answers, so a default of 0 or an
    // answer not in the set fails.
    for (int index = 0; index < 3; ++index) {
      QPushButton* button = m_buttons[index];
      if (button->isEnabled() && button->property("Tag").toString().toInt() == nDefault_Response) {
        if (nDefault_Response != 0) defaultButton = index;
        m_defaultCaption = button->text();
        break;
      }
    }
    if (defaultButton < 0) fail(MessageError::IncorrectDefault, "Incorrect default response parameter selected.");
    m_answer = nDefault_Response;
    // Focus goes to the safe button, not the default, so Enter without a focus change gives the
    // safe answer; the default is what the time-out gives.
    m_safeButton = safeButton(nButtons, defaultButton);
    m_buttons[m_safeButton]->setFocus(Qt::OtherFocusReason);
    unsetCursor();
    // The countdown label is shown and filled at once, then the window is sized again to fit it.
    if (lTimerInterval >= 1) {
      m_tmrMessage.start();
      m_tmrTimeLeft.start();
      m_lblTimeLeft->show();
      showTimeLeft();
      adjustSize();
    }
    if (m_modal) {
      setWindowModality(Qt::ApplicationModal);
      exec();
      // Its loop ended without an answer (the program's end): the safe answer, never the default's.
      if (m_loaded) {
        m_answer = m_buttons[m_safeButton]->property("Tag").toString().toInt();
        Unload();
      }
      // After a click this is that button's answer; after a time-out it is still
      // nDefault_Response, which tmrMessage_Timer also emitted.
      return m_answer;
    }
    // Modeless for the caller, who hears the answer through ButtonPressed; a message of a window stays
    // above that window and takes its input until answered.
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::NonModal);
    show();
    raise();
    activateWindow();
    // A modeless Display returns 0; the answer comes only through ButtonPressed.
    return 0;
  } catch (platform::Error& error) {
    // Unload before rethrowing stops the timers and ends the half-built showing.
    Unload();
    error.addTrail(QStringLiteral("frmMessage"), QStringLiteral("Display"));
    throw;
  }
}

// Rounds up to whole seconds: 4001 ms left shows 5, 1000 shows 1, and a stopped timer shows 0.
int frmMessage::secondsLeft() const {
  if (!m_tmrMessage.isActive()) return 0;
  // The timer may report a millisecond or two more than its interval just after it started.
  const int remaining = std::clamp(m_tmrMessage.remainingTime(), 0, m_tmrMessage.interval());
  return (remaining + 999) / 1000;
}

void frmMessage::showTimeLeft() {
  if (!m_tmrMessage.isActive()) return;
  m_lblTimeLeft->setText(platform::TextServer().GetText(kTextTimeLeft).arg(m_defaultCaption).arg(secondsLeft()));
}

void frmMessage::SScmdAction_Click(int index) {
  // Ignored after the answer, for an index outside 0 to 2, or for a hidden button.
  if (!m_loaded || index < 0 || index > 2 || !m_buttons[index]->isVisible()) return;
  // The answer is given once: the timer stops at the click, before any handler runs.
  m_tmrMessage.stop();
  m_tmrTimeLeft.stop();
  // Modal: kept for Display to return. Modeless: emitted before Unload.
  int32_t answer = m_buttons[index]->property("Tag").toString().toInt();
  if (m_modal) {
    m_answer = answer;
  } else {
    emit ButtonPressed(answer);
  }
  Unload();
}

// Gives the default answer stored by Display, and emits it in modal use as well, before Unload
// ends exec. m_timedOut is true only while ButtonPressed runs, so a handler can tell a time-out
// from a click.
void frmMessage::tmrMessage_Timer() {
  if (!m_loaded) return;
  m_tmrMessage.stop();
  m_timedOut = true;
  emit ButtonPressed(m_answer);
  m_timedOut = false;
  Unload();
}

// Collects the set's answers in button order and lets safeAnswerIndex choose among them from the
// default's index; the result indexes m_buttons.
int frmMessage::safeButton(int32_t nButtons, int defaultButton) const {
  std::vector<int32_t> answers;
  for (const ButtonSpec& spec : kSets[nButtons])
    if (spec.answer != 0) answers.push_back(spec.answer);
  return safeAnswerIndex(answers, defaultButton);
}

void frmMessage::reject() {
  // Escape answers as the safe button does, in every set; the window never closes without an answer.
  if (m_loaded) SScmdAction_Click(m_safeButton);
}

void frmMessage::closeEvent(QCloseEvent* event) {
  // Closed by the window manager (its title bar, Alt+F4) or by the program: the answer of the safe
  // button, given as its click gives it, so that whoever waits for the answer carries on.
  if (m_loaded) SScmdAction_Click(m_safeButton);
  // Accepted in every case; once answered m_loaded is false, so a second close gives no second
  // answer.
  event->accept();
}

void frmMessage::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && m_loaded) {
    // Enter presses the focused button if it is visible and enabled; otherwise it falls to
    // QDialog, which presses a default button such as Cancel in RETRY_CANCEL.
    for (int index = 0; index < 3; ++index) {
      if (m_buttons[index]->hasFocus() && m_buttons[index]->isVisible() && m_buttons[index]->isEnabled()) {
        SScmdAction_Click(index);
        return;
      }
    }
  }
  QDialog::keyPressEvent(event);
}

}  // namespace common
