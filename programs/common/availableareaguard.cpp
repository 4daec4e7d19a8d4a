#include "programs/common/availableareaguard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace common {

void AvailableAreaGuard::keep(QWidget& window) {
  if (window.findChild<AvailableAreaGuard*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new AvailableAreaGuard(window);
}

AvailableAreaGuard::AvailableAreaGuard(QWidget& window) : QObject(&window), m_window(window) {
  window.installEventFilter(this);
}

bool AvailableAreaGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_window && !m_pending) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
        // After the event has done its work (a resize in the middle of another one is not taken back).
        m_pending = true;
        QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void AvailableAreaGuard::fit() {
  m_pending = false;
  if (!m_window.isWindow() || !m_window.isVisible() || (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    return;
  const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = m_window.frameGeometry();
  if (area.contains(frame)) return;
  const QRect inner = m_window.geometry();
  const QSize frameExtra(frame.width() - inner.width(), frame.height() - inner.height());
  const QSize size = inner.size().boundedTo(area.size() - frameExtra).expandedTo(m_window.minimumSize());
  if (size != inner.size()) m_window.resize(size);
  // The frame's top left corner inside the area; a window larger than the area keeps its title bar on it.
  const QSize outer = size + frameExtra;
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - outer.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - outer.height()));
  if (QPoint(x, y) != frame.topLeft()) m_window.move(x, y);
}

}  // namespace common
