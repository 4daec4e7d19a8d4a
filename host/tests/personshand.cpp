// A person's hand in the real host, for the tests that need a box of its diagnostics window standing:
// loaded into the host with LD_PRELOAD, it clicks, once, the button whose object name VL_HAND_CLICKS
// gives in the first window that shows one, and says "box open: <title>" on standard error whenever a
// modal dialog shows. It never answers a box. Without VL_HAND_CLICKS it does nothing.
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

class Hand : public QObject {
 public:
  Hand(QString button, QObject* parent) : QObject(parent), m_button(std::move(button)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (const auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isModal()) {
      std::fprintf(stderr, "box open: %s\n", dialog->windowTitle().toLocal8Bit().constData());
      std::fflush(stderr);
    }
    if (m_clicked) return false;
    if (QPushButton* button = widget->window()->findChild<QPushButton*>(m_button)) {
      m_clicked = true;
      QTimer::singleShot(0, button, &QPushButton::click);
    }
    return false;
  }

 private:
  QString m_button;
  bool m_clicked = false;
};

void lendAHand() {
  const QString button = qEnvironmentVariable("VL_HAND_CLICKS");
  if (!button.isEmpty()) QCoreApplication::instance()->installEventFilter(new Hand(button, QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(lendAHand)
