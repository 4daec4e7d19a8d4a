/*
 * Runs the modal password prompt for the detailed view. The constructor builds the prompt, a
 * masked entry and two buttons. Form_Load fills the captions, and disables entry and OK when the
 * verifier reports no password set. cmdOK_Click asks the verifier and counts tries per window and
 * failures per process. A wrong entry emits wrongEntry and then either ends the window on the
 * third try or holds OK disabled until a timer calls endWait. Every outcome leaves through
 * raiseStatus, and platform errors become fatalError.
 */
#include "programs/logviewer/frmpassword.h"

#include "programs/common/fatalmessage.h"
#include "programs/common/frmmessage.h"
#include "programs/common/languagecharset.h"

#include "platform/core/error.h"
#include "platform/core/textserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace logscope {

namespace {
// Failures of the whole process, shared by every window and zeroed only by resetRun, so a fresh
// window still waits as long as the run's count demands.
int g_failures = 0;
constexpr int kMaxWaitMs = 60000;
}  // namespace

frmPassword::frmPassword(const IPasswordVerifier& verifier, QWidget* parent) : QDialog(parent), m_verifier(verifier) {
  setObjectName(QStringLiteral("frmPassword"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  m_prompt = new QLabel(this);
  m_prompt->setObjectName(QStringLiteral("lblPrompt"));
  m_prompt->setWordWrap(true);
  m_entry = new QLineEdit(this);
  m_entry->setObjectName(QStringLiteral("txtPassword"));
  m_entry->setEchoMode(QLineEdit::Password);
  m_ok = new QPushButton(this);
  m_ok->setObjectName(QStringLiteral("cmdOK"));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(this);
  m_cancel->setObjectName(QStringLiteral("cmdCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  layout->addWidget(m_prompt);
  layout->addWidget(m_entry);
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmPassword::Form_Load() {
  try {
    setWindowTitle(text(1145));
    m_ok->setText(text(373));
    m_cancel->setText(text(102));
    if (m_verifier.isSet()) {
      m_prompt->setText(text(1144));
    } else {
      // Locked: for want of a password (1258), or because the file that holds one is not trusted (2506).
      const QString locked = text(m_verifier.isTrusted() ? 1258 : 2506);
      const QString why = m_verifier.problem();
      m_prompt->setText(why.isEmpty() ? locked : locked + QStringLiteral("\n\n") + why);
      m_entry->setEnabled(false);
      m_ok->setEnabled(false);
    }
    setMinimumWidth(320);
    common::ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
  } catch (const platform::Error& error) {
    emit fatalError(common::FatalText(error.number(), error.description()));
  }
}

QString frmPassword::text(int32_t number) const { return platform::TextServer().GetText(number); }

int frmPassword::waitAfter(int failures) {
  if (failures <= 0) return 0;
  // The shift is capped at 16 so it stays within int range. For example, 3 failures give 1000<<2 =
  // 4000 ms, and 7 give 64000, which is capped to 60000.
  return std::min(kMaxWaitMs, 1000 << std::min(failures - 1, 16));
}
int frmPassword::failuresThisRun() { return g_failures; }
void frmPassword::resetRun() { g_failures = 0; }

void frmPassword::raiseStatus(int32_t result) {
  emit PasswordStatus(result);
  done(0);
}

void frmPassword::cmdOK_Click() {
  // A call while OK is disabled (waiting or locked) does nothing.
  if (!m_ok->isEnabled()) return;
  try {
    const bool accepted = m_verifier.verify(m_entry->text());
    // Cleared before either outcome, so the entered text never stays in the field.
    m_entry->clear();
    if (accepted) {
      ++m_tries;
      raiseStatus(0);
      return;
    }
    ++g_failures;
    emit wrongEntry();
    // m_tries still counts the earlier tries here, so 2 means this was the third wrong entry: it
    // ends with status 1, with no message and no wait.
    if (m_tries == 2) {
      ++m_tries;
      raiseStatus(1);
      return;
    }
    ++m_tries;
    emit messageRequested(text(277), common::OK_ONLY, common::INFORMATION, text(225), 0);
    // The next try waits, longer after every failure of this run.
    m_ok->setEnabled(false);
    QTimer::singleShot(waitAfter(g_failures), this, [this] { endWait(); });
  } catch (const platform::Error& error) {
    emit fatalError(common::FatalText(error.number(), error.description()));
  }
}

void frmPassword::endWait() {
  // Only a set password re-enables OK, so a locked window stays locked.
  m_ok->setEnabled(m_verifier.isSet());
  m_entry->setFocus();
}

void frmPassword::cmdCancel_Click() { raiseStatus(2); }

// Escape or closing the window goes through cancel, so the owner always hears status 2.
void frmPassword::reject() { cmdCancel_Click(); }

}  // namespace logscope
