/*
 * Shows a fatal message through frmMessage, then marks the program as ended and closes each
 * visible top-level window. A platform::Error thrown meanwhile goes to showFallback, and the
 * windows then stay open. The fallback text puts number, description and source on separate CR LF
 * lines. It goes to the function a test set, or else to a critical QMessageBox titled with the
 * application's display name.
 */
#include "programs/common/fatalmessage.h"

#include "programs/common/errortext.h"
#include "programs/common/frmmessage.h"

#include "platform/core/error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace common {

namespace {
bool g_endedOnFatalError = false;

std::function<void(const QString&)>& fallback() {
  static std::function<void(const QString&)> function;
  return function;
}

void showFallback(const platform::Error& error) {
  const QString text = QString::number(error.number()) + QStringLiteral("\r\n") + error.description() +
                       QStringLiteral("\r\n") + error.source();
  if (fallback()) {
    fallback()(text);
    return;
  }
  QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}
}  // namespace

bool endedOnFatalError() { return g_endedOnFatalError; }

void setFatalFallback(std::function<void(const QString&)> function) { fallback() = std::move(function); }

QString FatalText(int32_t lNumber, const QString& sDescription) {
  return ErrorText::descriptionThenNumber(lNumber, sDescription);
}

void FatalMessage(const QString& sMessage, int32_t nIcon, const QString& sTitle) {
  try {
    {
      // The inner scope destroys the form before any window is closed.
      frmMessage message;
      message.Display(sMessage, OK_ONLY, nIcon, sTitle, true, 0, OK);
    }
    // Closing each window runs its own clean-up; the program ends with the last one.
    g_endedOnFatalError = true;
    // The windows are collected first and held by QPointer, so one deleted by an earlier close
    // reads null and is skipped.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible()) windows << window;
    for (const QPointer<QWidget>& window : windows)
      if (window) window->close();
  } catch (const platform::Error& error) {
    showFallback(error);
  }
}

// The number and source are ignored.
void ReportError(int32_t, const QString&, const QString& sDescription) { FatalMessage(sDescription); }

}  // namespace common
