/*
 * Tracks how far the current page is filled. decide() places a block here, on the next page or
 * split, and cut() finds where to split a block; callers advance() after placing and call
 * newPage() to move on.
 */
#include "platform/reporting/pageflow.h"

#include <algorithm>

namespace reporting {

namespace {
// Absorbs rounding, so a block that fills the room exactly still fits.
constexpr double kTolerance = 1e-6;
}

PageFlow::PageFlow(double contentTop, double contentBottom) : m_top(contentTop), m_bottom(contentBottom), m_y(contentTop) {}

void PageFlow::newPage(double contentTop) {
  m_top = contentTop;
  m_y = contentTop;
}

PageFlow::Decision PageFlow::decide(double height) const {
  if (height <= room() + kTolerance) return Decision::Here;
  if (height <= pageRoom() + kTolerance && !pageEmpty()) return Decision::NextPage;
  return Decision::Split;
}

double PageFlow::cut(const std::vector<std::pair<double, double>>& extents, double room, bool pageEmpty) {
  // Candidate edges: every item's top and bottom; an edge is clean when no item spans across it.
  double best = 0;
  std::vector<double> edges;
  for (const auto& [top, bottom] : extents) {
    edges.push_back(top);
    edges.push_back(bottom);
  }
  for (double edge : edges) {
    // Extents (0,8), (8,16) and (16,24) with room 20 give the clean edges 8 and 16; 24 lies beyond
    // the room, so the cut is at 16.
    if (edge > room + kTolerance || edge <= best) continue;
    const bool clean = std::none_of(extents.begin(), extents.end(), [edge](const std::pair<double, double>& item) {
      return item.first < edge - kTolerance && item.second > edge + kTolerance;
    });
    if (clean) best = edge;
  }
  if (best <= kTolerance && pageEmpty) return room;
  return best;
}

}  // namespace reporting
