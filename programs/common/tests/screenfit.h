#pragma once
// Checks for a window on a small screen: it and its frame stand within the screen's free area once the
// window's pending events (layout, placement) have run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace common::testsupport {

inline QString describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Runs the window's pending events until it stands within the free area; a generous limit only ends
// the wait for a window that never gets there.
inline ::testing::AssertionResult standsWithinFreeArea(const QWidget& window) {
  const QRect area = window.screen()->availableGeometry();
  QDeadlineTimer limit(30000);
  while (!area.contains(window.frameGeometry()) && !limit.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
  if (area.contains(window.frameGeometry())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "frame " << describe(window.frameGeometry()).toStdString() << " outside "
                                       << describe(area).toStdString();
}

}  // namespace common::testsupport
