#pragma once
// Page breaking as plain arithmetic, without fonts or painting: where the next block of a report goes
// and where a block taller than the room left is cut.
#include <utility>
#include <vector>

namespace reporting {

class PageFlow {
 public:
  // `contentTop` and `contentBottom`: the room between the page header and the page footer.
  PageFlow(double contentTop, double contentBottom);

  double y() const { return m_y; }
  double room() const { return m_bottom - m_y; }
  double pageRoom() const { return m_bottom - m_top; }
  bool pageEmpty() const { return m_y <= m_top; }
  // A new page: its room starts at `contentTop` (the page header may differ in height per page).
  void newPage(double contentTop);

  enum class Decision { Here, NextPage, Split };
  // A block that fits goes here; one that does not fit but fits an empty page starts a new page
  // (unless this page is still empty); any other is split over pages.
  Decision decide(double height) const;
  // Takes `height` of the room.
  void advance(double height) { m_y += height; }

  // Where to cut a block whose items span `extents` (top, bottom from the block's top) so that the
  // part above the cut fits into `room`: the lowest edge at or above `room` that cuts no item. When
  // no such edge lies above the first item and the page is empty, the block is cut at `room` itself,
  // so that a single item taller than a page still moves on. 0 means: nothing fits, take a new page.
  static double cut(const std::vector<std::pair<double, double>>& extents, double room, bool pageEmpty);

 private:
  double m_top;
  double m_bottom;
  double m_y;
};

}  // namespace reporting
