#pragma once
// The laid-out pages of one run: what every output paints (PDF, printer, preview) and what tests read.
// Positions are millimetres from the top left corner of the sheet.
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/reporting/layout.h"

namespace reporting {

struct PageItem {
  enum class Kind { Text, Line, Box };
  Kind kind = Kind::Text;
  QString control;  // the layout control it came from
  QRectF rect;      // text and box; a line's bounding box
  QLineF line;      // line only
  QString text;
  FontSpec font;
  TextAlign align = TextAlign::Left;
  bool border = false;  // text: framed
  double pen = 0.2;     // mm
};

// Counts the pages alive in the process, for tests that pin how many a print holds at once.
class PageTally {
 public:
  PageTally() { enter(); }
  PageTally(const PageTally&) { enter(); }
  PageTally& operator=(const PageTally&) = default;
  ~PageTally();
  // The most pages alive at once since the last reset (the pages alive then count from the start).
  static int peak();
  static void resetPeak();

 private:
  static void enter();
};

struct Page {
  std::vector<PageItem> items;
  PageTally tally;
  // The texts of the page in reading order (top to bottom, then left to right), one line per row of
  // items that share a top edge, joined by single blanks.
  QStringList lines() const;
  // The first text item that came from the named control; nullptr when none.
  const PageItem* find(const QString& control) const;
};

struct PageModel {
  QString title;
  PageSetup setup;
  std::vector<Page> pages;
  int pageCount() const { return static_cast<int>(pages.size()); }
};

}  // namespace reporting
