#pragma once
// Widths and line heights of texts in millimetres, measured once for every output: the fonts are
// measured at a fixed fine resolution, so that the PDF, the printer and the preview break lines alike.
#include <QFont>
#include <QString>
#include <QStringList>

#include "platform/reporting/layout.h"

namespace reporting {

class TextMeasure {
 public:
  // The font of `spec`, its size scaled by `zoom` (a painter sizes points by its device's resolution).
  static QFont font(const FontSpec& spec, double zoom = 1.0);
  static double lineHeight(const FontSpec& spec);
  static double width(const FontSpec& spec, const QString& text);
  // The text broken into lines no wider than `width`: at its line breaks, then between words; a word
  // wider than the line is broken between characters.
  static QStringList wrap(const FontSpec& spec, const QString& text, double width);
};

}  // namespace reporting
