#pragma once
// Keeps a top-level window, its frame and title bar included, inside the free area of its screen (the
// screen less the panels of the desktop) for as long as the window lives. Whenever the window is shown,
// moved or resized (also when its layout makes it grow), a window reaching past the area is made smaller,
// never below its minimum size, and moved back inside. A window manager frames a window only after it is
// shown, so the frame is measured anew each time. A maximised or full-screen window is the window
// manager's to place and is left alone.
#include <QObject>

class QWidget;

namespace common {

class AvailableAreaGuard : public QObject {
  Q_OBJECT

 public:
  // Watches `window` and lives as long as it does (as its child).
  static void keep(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit AvailableAreaGuard(QWidget& window);
  void fit();

  QWidget& m_window;
  bool m_pending = false;
};

}  // namespace common
