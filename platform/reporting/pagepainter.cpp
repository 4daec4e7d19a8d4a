/*
 * Draws one page whose items are laid out in millimetres onto a target rectangle of device pixels
 * at one uniform scale: lines, boxes and single-line text, all in black. The painter's state is
 * saved and restored around it, so the caller's pen, brush and font survive.
 */
#include "platform/reporting/pagepainter.h"

#include <QPainter>
#include <QPaintDevice>
#include <QPen>

#include "platform/reporting/textmeasure.h"

namespace reporting {

void PagePainter::paint(const Page& page, const PageSetup& setup, QPainter& painter, const QRectF& target) {
  // The smaller ratio keeps the page's proportions: a 210 by 297 mm sheet in an 840 by 1500 pixel
  // target gives min(4, 5.05) = 4 pixels per mm.
  const double scale = std::min(target.width() / setup.width, target.height() / setup.height);  // pixels per mm
  auto point = [&](const QPointF& mm) { return target.topLeft() + mm * scale; };
  auto rect = [&](const QRectF& mm) { return QRectF(point(mm.topLeft()), mm.size() * scale); };
  // Fonts are sized in points by the device's resolution; the zoom carries the page's scale onto it.
  const double deviceDotsPerMm = painter.device()->logicalDpiY() / 25.4;
  const double zoom = scale / deviceDotsPerMm;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const PageItem& item : page.items) {
    QPen pen(Qt::black);
    // A pen is never thinner than half a pixel, so a zero-width pen still shows at small zooms.
    pen.setWidthF(std::max(item.pen * scale, 0.5));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (item.kind) {
      case PageItem::Kind::Line: painter.drawLine(QLineF(point(item.line.p1()), point(item.line.p2()))); break;
      case PageItem::Kind::Box: painter.drawRect(rect(item.rect)); break;
      case PageItem::Kind::Text: {
        painter.setFont(TextMeasure::font(item.font, zoom));
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        flags |= item.align == TextAlign::Center ? Qt::AlignHCenter : item.align == TextAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(rect(item.rect), flags, item.text);
        break;
      }
    }
  }
  painter.restore();
}

}  // namespace reporting
