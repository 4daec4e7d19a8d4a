#pragma once
// The look the programs' main windows share: the pale yellow-green background, Arial 12 bold, dark
// blue titles and frame captions.
#include <QString>

class QLabel;
class QWidget;

namespace common {

void applyWindowStyle(QWidget& window);
// The window's big centred title label, named `name`.
QLabel* makeWindowTitle(const QString& name, QWidget* parent);
// Dark blue text (frame captions, headings).
void makeDarkBlue(QWidget& widget);

}  // namespace common
