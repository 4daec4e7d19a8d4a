#include "platform/reporting/textmeasure.h"

#include <QFontMetricsF>
#include <QImage>

namespace reporting {

namespace {

constexpr double kMeasureDpi = 720.0;
constexpr double kMillimetresPerInch = 25.4;

const QImage& measureDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = static_cast<int>(kMeasureDpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
  }();
  return device;
}

QFontMetricsF metrics(const FontSpec& spec) { return QFontMetricsF(TextMeasure::font(spec), &measureDevice()); }

double toMillimetres(double dots) { return dots / kMeasureDpi * kMillimetresPerInch; }

}  // namespace

QFont TextMeasure::font(const FontSpec& spec, double zoom) {
  QFont font(spec.family);
  font.setPointSizeF(spec.size * zoom);
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  // Same glyph advances at every resolution, so that a line measured here fits on every device.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

double TextMeasure::lineHeight(const FontSpec& spec) { return toMillimetres(metrics(spec).lineSpacing()); }

double TextMeasure::width(const FontSpec& spec, const QString& text) {
  return toMillimetres(metrics(spec).horizontalAdvance(text));
}

QStringList TextMeasure::wrap(const FontSpec& spec, const QString& text, double width) {
  const QFontMetricsF fm = metrics(spec);
  const double room = width / kMillimetresPerInch * kMeasureDpi;
  QStringList lines;
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList paragraphs = normalised.split(QLatin1Char('\n'));
  for (int p = 0; p < paragraphs.size(); ++p) {
    // A text that ends with a line break (messages written one per line) gives no empty last line.
    if (p == paragraphs.size() - 1 && paragraphs[p].isEmpty() && p > 0) break;
    QString line;
    for (const QString& word : paragraphs[p].split(QLatin1Char(' '))) {
      const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (fm.horizontalAdvance(candidate) <= room || line.isEmpty()) {
        line = candidate;
      } else {
        lines << line;
        line = word;
      }
      // A single word wider than the line is broken between characters.
      while (fm.horizontalAdvance(line) > room && line.size() > 1) {
        int fit = 1;
        while (fit < line.size() && fm.horizontalAdvance(line.left(fit + 1)) <= room) ++fit;
        lines << line.left(fit);
        line = line.mid(fit);
      }
    }
    lines << line;
  }
  return lines;
}

}  // namespace reporting
