/*
 * Turns one printing of a section into page items measured from its top left corner. Each drawing
 * control is rendered alone into a Placed entry that holds its laid-out span and how much it grew.
 * A second pass moves each entry down by the growth above it and sizes the section to cover
 * everything. Errors from fields, expressions and subreport objects go to
 * ReportDocument::raiseError under the control's name.
 */
#include "platform/reporting/sectionrenderer.h"

#include <algorithm>

#include "platform/core/error.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/reportbuilder.h"
#include "platform/reporting/reportdocument.h"
#include "platform/reporting/textmeasure.h"

namespace reporting {

namespace {

// Each subreport level renders one deeper, and at depth 8 a further one is refused, so a subreport
// that contains itself stops there.
constexpr int kMaximumSubreportDepth = 8;

struct Placed {
  const LayoutControl* control = nullptr;
  double top = 0, bottom = 0;  // as laid out
  // Height beyond the layout height; only positive values push other controls down.
  double growth = 0;
  SectionBlock block;
};

}  // namespace

// Moves each copied item's rect and line alike; the caller sets the block's height.
void SectionBlock::append(const SectionBlock& other, double dx, double dy) {
  for (PageItem item : other.items) {
    item.rect.translate(dx, dy);
    item.line.translate(dx, dy);
    items.push_back(std::move(item));
  }
}

// Sources in order: a label's caption, a fixed text, the named field, else the expression; when
// raiseError returns after a failure, the control prints nothing.
QString SectionRenderer::textOf(const LayoutControl& control) const {
  if (control.kind == ControlKind::Label) return control.caption;
  if (control.hasText) return control.text;
  try {
    if (!control.field.isEmpty()) return displayText(m_context.field(control.field));
    return displayText(control.value.evaluate(m_context));
  } catch (const platform::Error& error) {
    m_document.raiseError(error.number(), error.description(), control.name);
    return {};
  }
}

SectionBlock SectionRenderer::render(const LayoutSection& section) const {
  SectionBlock result;
  if (!section.visible) return result;
  std::vector<Placed> placed;
  for (const LayoutControl& control : section.controls) {
    if (!control.visible || control.kind == ControlKind::DataControl) continue;
    Placed entry;
    entry.control = &control;
    // A line may run upwards, so y 50 to y2 20 with height 0 gives top 20 and bottom 50.
    entry.top = std::min(control.y, control.kind == ControlKind::Line ? control.y2 : control.y);
    entry.bottom = std::max(control.y + control.height, control.kind == ControlKind::Line ? control.y2 : 0.0);
    SectionBlock& block = entry.block;
    switch (control.kind) {
      case ControlKind::Label:
      case ControlKind::TextBox: {
        const QString text = textOf(control);
        if (control.height <= 0 && !control.grow) break;
        // A growing text takes as many lines of its font as it wraps into; any other keeps its height.
        const QStringList lines = control.grow ? TextMeasure::wrap(control.font, text, control.width) : QStringList{text};
        const double rowHeight = control.grow ? TextMeasure::lineHeight(control.font) : control.height;
        // A growing text never shrinks: 3 wrapped lines of 14 in a 30 high box give 42 and a
        // growth of 12.
        block.height = std::max(control.height, control.grow ? lines.size() * rowHeight : control.height);
        for (int i = 0; i < lines.size(); ++i) {
          PageItem item;
          item.kind = PageItem::Kind::Text;
          item.control = control.name;
          item.rect = QRectF(control.x, control.y + i * rowHeight, control.width, rowHeight);
          item.text = lines[i];
          item.font = control.font;
          item.align = control.align;
          item.pen = control.pen;
          block.items.push_back(std::move(item));
        }
        if (control.border) {
          PageItem frame;
          frame.kind = PageItem::Kind::Box;
          frame.control = control.name;
          frame.rect = QRectF(control.x, control.y, control.width, block.height);
          frame.pen = control.pen;
          block.items.push_back(std::move(frame));
        }
        entry.growth = block.height - control.height;
        break;
      }
      case ControlKind::Line: {
        PageItem item;
        item.kind = PageItem::Kind::Line;
        item.control = control.name;
        item.line = QLineF(control.x, control.y, control.x2, control.y2);
        // Normalized, so the height taken at the end sees the line's lower end whichever way it
        // runs.
        item.rect = QRectF(item.line.p1(), item.line.p2()).normalized();
        item.pen = control.pen;
        block.items.push_back(std::move(item));
        break;
      }
      case ControlKind::Box: {
        PageItem item;
        item.kind = PageItem::Kind::Box;
        item.control = control.name;
        item.rect = QRectF(control.x, control.y, control.width, control.height);
        item.pen = control.pen;
        block.items.push_back(std::move(item));
        break;
      }
      case ControlKind::Subreport: {
        std::shared_ptr<ReportDocument> subreport;
        try {
          subreport = m_document.Sections(section.name).Controls(control.name).object();
        } catch (const platform::Error& error) {
          m_document.raiseError(error.number(), error.description(), control.name);
        }
        // Nothing is drawn when the object could not be had.
        if (!subreport) break;
        if (m_depth >= kMaximumSubreportDepth) {
          m_document.raiseError(KitError::SubreportDepth, QStringLiteral("Subreports nest too deep at %1").arg(control.name),
                                control.name);
          break;
        }
        SectionBlock inner = ReportBuilder(*subreport, m_depth + 1).buildInline();
        block.append(inner, control.x, control.y);
        block.height = std::max(control.height, inner.height);
        entry.growth = block.height - control.height;
        break;
      }
      case ControlKind::DataControl: break;
    }
    placed.push_back(std::move(entry));
  }

  // A control moves down by the growth of every grown control that ends above it, counted once per
  // chain: what lies below two stacked growing boxes moves by both.
  std::vector<size_t> order(placed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable sort by laid-out top, so controls higher up are reached first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return placed[a].top < placed[b].top; });
  std::vector<double> shift(placed.size(), 0.0);
  double height = section.height;
  for (size_t i : order) {
    for (size_t j : order) {
      if (j == i || placed[j].growth <= 0) continue;
      // Each grown control ending at or above this top pushes it by that control's shift plus its
      // growth, and the largest push wins. With A at 0-20 growing 10, B at 20-40 growing 5 and C
      // at 50, B moves 10 and C moves max(10, 10+5) = 15. Two grown boxes side by side move C only
      // by the larger growth.
      if (placed[j].bottom <= placed[i].top + 1e-6) shift[i] = std::max(shift[i], shift[j] + placed[j].growth);
    }
    // A section 100 high whose C shifts 15 and grows 0 becomes 115.
    height = std::max(height, section.height + shift[i] + std::max(0.0, placed[i].growth));
  }
  for (size_t i = 0; i < placed.size(); ++i) result.append(placed[i].block, 0, shift[i]);
  // Also covers every item's lower edge, such as a line drawn below the layout height.
  for (const PageItem& item : result.items) height = std::max(height, item.rect.bottom());
  result.height = height;
  return result;
}

}  // namespace reporting
