#pragma once
// Screenshots of a window at the sizes a lab meets: a 1024 x 768 and a 1920 x 1080 screen, and the
// smallest size the window allows; saved as <name>-<width>x<height>.png in the screenshot folder for a
// person to look at. A window of fixed size keeps its size.
#include "platform/core/testing/screenshotfolder.h"

#include <QApplication>
#include <QSize>
#include <QWidget>

namespace common::testsupport {

inline void shootAtScreenSizes(QWidget& window, const QString& name) {
  const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize()).expandedTo(QSize(1, 1));
  for (const QSize size : {QSize(1024, 768), QSize(1920, 1080), smallest}) {
    window.resize(size.boundedTo(window.maximumSize()).expandedTo(window.minimumSize()));
    QApplication::processEvents();
    QApplication::processEvents();
    window.grab().save(platform::testing::screenshotPath(
        QStringLiteral("%1-%2x%3.png").arg(name).arg(window.width()).arg(window.height())));
  }
}

}  // namespace common::testsupport
