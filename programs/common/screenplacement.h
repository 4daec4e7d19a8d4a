#pragma once
// Window sizes taken from the screen a window is on instead of numbers fixed for one screen, and the
// window a box stands above.
#include <QSize>

class QWidget;

namespace common {

// Gives the window the share of the screen's free area that `designSize` had of a 1024 x 768 screen,
// never below the window's minimum size (nor what its layout needs) and never beyond the free area,
// and centres it there. Answers the size given.
QSize placeOnScreen(QWidget& window, const QSize& designSize);

// Gives the window the screen's free area below a strip of `topStrip` pixels (the host's), and keeps it,
// frame and title bar included, within the free area from then on (AvailableAreaGuard).
void fillAvailableArea(QWidget& window, int topStrip);

// Makes `window`, a window of its own, stand above `owner`'s window (transient for it) instead of above
// the application's hidden group leader. A box that is no child of its owner (so that disabling the
// owner does not disable the box) needs this to be kept in front of it. Call before showing; an owner
// without a window system window yet leaves `window` as it is.
void standAbove(QWidget& window, const QWidget& owner);

}  // namespace common
