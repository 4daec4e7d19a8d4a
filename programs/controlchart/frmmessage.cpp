#include "programs/controlchart/frmmessage.h"

#include "programs/controlchart/trendscopefunctions.h"

#include "platform/core/textserver.h"
#include "programs/common/frmmessage.h"
#include "programs/common/safeanswer.h"
#include "programs/common/screenplacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <QVBoxLayout>

namespace trendscope {

namespace {
// The label's place and width in pixels, and the picture's size.
constexpr int kLabelLeft = 74;
constexpr int kLabelTop = 20;
constexpr int kLabelWidth = 491;
constexpr int kPictureSize = 33;
}  // namespace

frmMessage::frmMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMessage"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  setPalette(white);
  setAutoFillBackground(true);
  QFont buttonFont(QStringLiteral("Arial"));
  buttonFont.setPointSizeF(14.25);
  buttonFont.setBold(true);
  setFont(buttonFont);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, kLabelTop, 24, kButtonHeight / 2);
  auto* top = new QHBoxLayout;
  m_imgPicture = new QLabel(this);
  m_imgPicture->setObjectName(QStringLiteral("imgPicture"));
  m_imgPicture->setFixedSize(kPictureSize, kPictureSize);
  m_imgPicture->setScaledContents(true);
  top->addWidget(m_imgPicture, 0, Qt::AlignTop);
  top->addSpacing(kLabelLeft - 24 - kPictureSize);

  m_lblMessage = new QLabel(this);
  m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
  m_lblMessage->setWordWrap(true);
  m_lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_lblMessage->setTextFormat(Qt::PlainText);
  m_lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont messageFont(QStringLiteral("Times New Roman"));
  messageFont.setPointSize(12);
  messageFont.setBold(true);
  m_lblMessage->setFont(messageFont);
  m_area = new QScrollArea(this);
  m_area->setObjectName(QStringLiteral("lblMessageArea"));
  m_area->setFrameShape(QFrame::NoFrame);
  m_area->setWidgetResizable(true);
  m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_area->setWidget(m_lblMessage);
  m_area->viewport()->setAutoFillBackground(false);
  top->addWidget(m_area, 1);
  layout->addLayout(top, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (int index = 0; index < 2; ++index) {
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("SScmdAction%1").arg(index));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setAutoDefault(false);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, index] { press(index); });
    buttons->addWidget(button);
    if (index == 0) buttons->addSpacing(kButtonWidth / 2);
    m_buttons[index] = button;
  }
  buttons->addStretch();
  layout->addSpacing(kButtonHeight / 4);
  layout->addLayout(buttons);
}

void frmMessage::DisplayMessage(const QString& sMessage, int32_t enButtonStyle, QWidget* ThisForm,
                                const QString& sCaption) {
  const platform::TextServer texts;
  m_style = enButtonStyle;
  m_lblMessage->setText(sMessage);
  setWindowTitle(sCaption);
  const bool yesNo = enButtonStyle == STYLE_YES_NO;
  m_imgPicture->setPixmap(style()->standardIcon(yesNo ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation)
                              .pixmap(kPictureSize, kPictureSize));
  m_buttons[0]->setText(texts.GetText(yesNo ? 621 : 373));
  m_buttons[1]->setText(texts.GetText(343));
  m_buttons[0]->show();
  m_buttons[1]->setVisible(yesNo);
  // Until a button answers, the answer is the safe one: a box whose loop the program's end ends
  // answers so.
  m_response = safeButton();
  // The safe button has the focus: Return at once answers as Escape and the window manager's close do.
  m_buttons[safeButton()]->setFocus(Qt::OtherFocusReason);
  layOut(ThisForm ? ThisForm->screen() : nullptr);
  // Above the calling window: the box is no child of the window (it would be disabled with it).
  if (ThisForm) common::standAbove(*this, *ThisForm);
  if (ThisForm) ThisForm->setEnabled(false);
  exec();
  if (ThisForm) ThisForm->setEnabled(true);
}

void frmMessage::layOut(const QScreen* screen) {
  // The window is as tall as the wrapped message and the buttons below it, up to what the screen holds.
  const int labelWidth = kLabelWidth;
  m_lblMessage->setFixedWidth(labelWidth);
  const int textHeight = m_lblMessage->heightForWidth(labelWidth);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const int available = screen ? screen->availableGeometry().height() : 768;
  const int chrome = kLabelTop + kButtonHeight / 4 + kButtonHeight + kButtonHeight / 2;
  const int areaHeight = std::min(textHeight, std::max(available - chrome - 60, kButtonHeight));
  const bool scrolls = areaHeight < textHeight;
  m_area->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int scrollBar = scrolls ? m_area->verticalScrollBar()->sizeHint().width() : 0;
  m_area->setFixedSize(labelWidth + scrollBar, areaHeight);
  setFixedSize(std::max(kWidth, kLabelLeft + labelWidth + scrollBar + 24), chrome + areaHeight);
  if (const QScreen* place = screen) move(place->availableGeometry().center() - rect().center());
}

void frmMessage::press(int32_t index) {
  m_response = index;
  accept();
}

int32_t frmMessage::safeButton() const {
  // The rule of every message box of the system, for OK alone or Yes and No (Yes the default).
  static constexpr int32_t kOk[] = {common::OK}, kYesNo[] = {common::YES, common::NO};
  return m_style == STYLE_YES_NO ? common::safeAnswerIndex(kYesNo, 0) : common::safeAnswerIndex(kOk, 0);
}

void frmMessage::reject() {
  // Escape and the window manager's close (title bar, Alt+F4) answer as the safe button: OK, or No on a
  // question (the point stays as it is).
  press(safeButton());
}

void frmMessage::keyPressEvent(QKeyEvent* event) {
  // Return or Enter presses the focused button (the safe one until another is chosen).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const int32_t focused = m_buttons[1]->hasFocus() && m_buttons[1]->isVisible() ? 1 : m_buttons[0]->hasFocus() ? 0 : safeButton();
    press(focused);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace trendscope
