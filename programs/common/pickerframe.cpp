/*
 * Builds the frame as a vertical layout whose last item is a right-aligned row of the accept and
 * dismiss buttons. Their clicks are re-emitted as the frame's own Accept and Dismiss signals, and
 * a subclass adds its control above them with setContent.
 */
#include "programs/common/pickerframe.h"

#include "platform/core/textserver.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace common {

PickerFrame::PickerFrame(const char* name, const char* acceptName, const char* dismissName, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  // ApplyLanguageCharset skips a control marked this way, along with everything inside it.
  setProperty("keepCharset", true);
  m_layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  // "OK" and "Cancel" in the configured language.
  const platform::TextServer texts;
  m_acceptButton = new QPushButton(texts.GetText(373), this);
  m_acceptButton->setObjectName(QString::fromLatin1(acceptName));
  m_dismissButton = new QPushButton(texts.GetText(102), this);
  m_dismissButton->setObjectName(QString::fromLatin1(dismissName));
  buttons->addStretch();
  buttons->addWidget(m_acceptButton);
  buttons->addWidget(m_dismissButton);
  m_layout->addLayout(buttons);
  connect(m_acceptButton, &QPushButton::clicked, this, &PickerFrame::Accept);
  connect(m_dismissButton, &QPushButton::clicked, this, &PickerFrame::Dismiss);
}

// Index 0 puts the content above the button row added by the constructor; a second call stacks the
// newer widget above the earlier one.
void PickerFrame::setContent(QWidget* content) { m_layout->insertWidget(0, content); }

void PickerFrame::setCaptions(const QString& accept, const QString& dismiss) {
  m_acceptButton->setText(accept);
  m_dismissButton->setText(dismiss);
}

}  // namespace common
