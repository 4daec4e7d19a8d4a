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
  // Twips (1440 an inch) to millimetres: the listings place their lines in twips.
  static double millimetres(double twips) { return twips * 25.4 / 1440.0; }

  // Puts on every page, in its top margin, whose analyser the pages are about and which page it is:
  // "Lab: <lab>   Analyser serial number: <serial>" on the left, "<title>   printed <time>   Page i of n"
  // on the right.
  static void addHeadings(reporting::PageModel& model, const QString& lab, const QString& serial);
  // The lab's name of the configuration row of the main database (empty when it cannot be read).
  static QString labName();
  // Each raises an error when nothing can take the pages; answers where they went in words.
  static QString printListing(const reporting::PageModel& model);
  static QString printImage(const QImage& image, const QString& title);
};

}  // namespace rawprobe
