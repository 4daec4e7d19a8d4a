#pragma once
// Lays out one printing of a section: evaluates its controls in layout order (so that a function
// called by one control may leave state a later one reads), wraps growing texts, runs subreports in
// place, and moves the controls below a grown one down by its growth. The result is measured from the
// section's top left corner.
#include <vector>

#include "platform/reporting/expression.h"
#include "platform/reporting/layout.h"
#include "platform/reporting/pagemodel.h"

namespace reporting {

class ReportDocument;

struct SectionBlock {
  double height = 0;
  std::vector<PageItem> items;
  void append(const SectionBlock& other, double dx, double dy);
};

class SectionRenderer {
 public:
  SectionRenderer(ReportDocument& document, const ExpressionContext& context, int depth)
      : m_document(document), m_context(context), m_depth(depth) {}

  SectionBlock render(const LayoutSection& section) const;

 private:
  QString textOf(const LayoutControl& control) const;

  ReportDocument& m_document;
  const ExpressionContext& m_context;
  int m_depth;
};

}  // namespace reporting
