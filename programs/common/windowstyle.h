#pragma once
// The look the programs' main windows share: the pale yellow-green background, Arial 12 bold, dark
// blue titles and frame captions.
#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace common {

void applyWindowStyle(QWidget& window);
// The same look on a background of the caller's choice (a host that hands its own colour; an invalid
// colour keeps the shared one). Lists and boxes of the window take the background too.
void applyWindowStyle(QWidget& window, const QColor& background);
// The shared background colour.
QColor windowBackground();
// The window's big centred title label, named `name`.
QLabel* makeWindowTitle(const QString& name, QWidget* parent);
// Dark blue text (frame captions, headings).
void makeDarkBlue(QWidget& widget);

}  // namespace common
