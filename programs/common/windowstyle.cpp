/*
 * Gives main windows their shared background and bold Arial font, and builds dark blue centred
 * title labels. The two-argument style applies the shared look first and then overrides the
 * background.
 */
#include "programs/common/windowstyle.h"

#include <QLabel>
#include <QWidget>

namespace common {

QColor windowBackground() { return QColor(0xED, 0xF2, 0xBD); }

void applyWindowStyle(QWidget& window) {
  window.setAutoFillBackground(true);
  QPalette colours = window.palette();
  colours.setColor(QPalette::Window, windowBackground());
  window.setPalette(colours);
  QFont bold(QStringLiteral("Arial"));
  bold.setPointSize(12);
  bold.setBold(true);
  window.setFont(bold);
}

void makeDarkBlue(QWidget& widget) {
  QPalette blue = widget.palette();
  blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
  widget.setPalette(blue);
}

QLabel* makeWindowTitle(const QString& name, QWidget* parent) {
  auto* title = new QLabel(name, parent);
  // The object name is the title text itself, so a window's title label can be found by its
  // caption.
  title->setObjectName(name);
  QFont font(QStringLiteral("Times New Roman"));
  font.setPointSize(30);
  font.setBold(true);
  title->setFont(font);
  makeDarkBlue(*title);
  title->setAlignment(Qt::AlignCenter);
  return title;
}

}  // namespace common

namespace common {

void applyWindowStyle(QWidget& window, const QColor& background) {
  applyWindowStyle(window);
  // An invalid colour, such as a default-constructed QColor, falls back to the shared background.
  const QColor chosen = background.isValid() ? background : windowBackground();
  QPalette colours = window.palette();
  colours.setColor(QPalette::Window, chosen);
  colours.setColor(QPalette::Base, chosen);
  window.setPalette(colours);
}

}  // namespace common
