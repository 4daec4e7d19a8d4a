#pragma once
// The key filter of the programs' number boxes: the digits 0 to 9 and the control keys (backspace,
// tab, enter, the arrows) pass; any other key is dropped with a beep, so a person hears that a letter
// was refused instead of wondering where it went.
#include <QObject>
#include <functional>

class QLineEdit;

namespace common {

class DigitsOnly : public QObject {
  Q_OBJECT

 public:
  // Filters the keys typed into `box` (the filter lives as long as the box).
  static void install(QLineEdit* box);
  // The sound of a refused key: the platform's beep unless a test counts them.
  static void setBeep(std::function<void()> beep);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};

}  // namespace common
