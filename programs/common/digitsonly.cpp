/*
 * Installs a key filter owned by each box, which lets through keys with no text, control
 * characters and single digits and swallows the rest after a beep. The beep routine is shared by
 * the whole process, so once set it replaces QApplication::beep for every box.
 */
#include "programs/common/digitsonly.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace common {

namespace {
std::function<void()>& beepRoutine() {
  static std::function<void()> beep;
  return beep;
}
}  // namespace

void DigitsOnly::install(QLineEdit* box) { box->installEventFilter(new DigitsOnly(box)); }

void DigitsOnly::setBeep(std::function<void()> beep) { beepRoutine() = std::move(beep); }

bool DigitsOnly::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const QString typed = key->text();
  // Only the first character is checked for control; a key text of several characters fails the
  // digit test even when it starts with a digit.
  const bool control = typed.isEmpty() || typed.at(0).unicode() < 32 || typed.at(0).unicode() == 127;
  const bool digit = typed.size() == 1 && typed.at(0) >= QLatin1Char('0') && typed.at(0) <= QLatin1Char('9');
  if (control || digit) return QObject::eventFilter(watched, event);
  if (beepRoutine())
    beepRoutine()();
  else
    QApplication::beep();
  return true;
}

}  // namespace common
