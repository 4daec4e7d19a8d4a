/*
 * Sizes and places top-level windows from the free area of a screen, not from fixed pixels, and
 * links a box's native window to its owner's. Both resizing functions set size and position
 * directly; fillAvailableArea then hands the window to AvailableAreaGuard.
 */
#include "programs/common/screenplacement.h"

#include "programs/common/availableareaguard.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace common {

QSize placeOnScreen(QWidget& window, const QSize& designSize) {
  // A window not yet on any screen is measured against the primary one.
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  const QSize needed = window.minimumSize().expandedTo(window.minimumSizeHint());
  if (!screen) {
    window.resize(designSize.expandedTo(needed));
    return window.size();
  }
  const QRect area = screen->availableGeometry();
  // Integer shares of the area: a 512 x 384 design on a 1920 x 1080 free area gives 960 x 540.
  const QSize share(area.width() * designSize.width() / 1024, area.height() * designSize.height() / 768);
  // The minimum wins over the area: the upper bound is widened to `needed`, so a window larger
  // than the screen keeps its minimum.
  const QSize size = share.expandedTo(needed).boundedTo(area.size().expandedTo(needed));
  window.resize(size);
  const QPoint corner = area.center() - QPoint(size.width() / 2, size.height() / 2);
  // When the window is larger than the area the centred corner lies outside it; max pins it to the
  // area's top-left.
  window.move(std::max(area.left(), corner.x()), std::max(area.top(), corner.y()));
  return window.size();
}

void fillAvailableArea(QWidget& window, int topStrip) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The window's own size and place; the guard takes off the frame and title bar once the window
    // manager has put them on.
    window.resize(area.width(), area.height() - topStrip);
    window.move(area.left(), area.top() + topStrip);
  }
  AvailableAreaGuard::keep(window);
}

void standAbove(QWidget& window, const QWidget& owner) {
  QWindow* ownerWindow = owner.window()->windowHandle();
  if (!ownerWindow) return;
  // Makes the native window now, so that windowHandle() below is not null before the first show.
  window.createWinId();
  window.windowHandle()->setTransientParent(ownerWindow);
}

}  // namespace common
