#pragma once
// Where the diagnostics window's print-outs go: the listings (laid out as pages of text) and the
// image of the window, to the printer that the reporting kit's choice names (a CUPS queue or a
// folder of PDF files), without a dialog.
#include "platform/reporting/pagemodel.h"

#include <QImage>
#include <QString>

namespace rawprobe {

class DiagnosticsPrinter {
 public:
  // Twips to millimetres, for listings placed as the window's designers placed them.
  static double millimetres(double twips) { return twips * 25.4 / 1440.0; }

  // Each raises an error when nothing can take the pages; answers where they went in words.
  static QString printListing(const reporting::PageModel& model);
  static QString printImage(const QImage& image, const QString& title);
};

}  // namespace rawprobe
