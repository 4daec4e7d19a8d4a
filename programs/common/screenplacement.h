#pragma once
// Window sizes taken from the screen a window is on instead of numbers fixed for one screen.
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

}  // namespace common
