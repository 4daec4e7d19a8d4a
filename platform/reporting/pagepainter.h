#pragma once
// Paints one laid-out page with a QPainter: the single paint path of the PDF writer, the printer and
// the preview. The page's millimetres are mapped onto `target` (device pixels), keeping its proportions.
#include <QRectF>

#include "platform/reporting/pagemodel.h"

class QPainter;

namespace reporting {

class PagePainter {
 public:
  // `target`: where the whole sheet goes, in the painter's device pixels.
  static void paint(const Page& page, const PageSetup& setup, QPainter& painter, const QRectF& target);
};

}  // namespace reporting
