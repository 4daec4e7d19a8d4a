/*
 * Draws one control of the scene's design, found by its section and control indexes and read
 * afresh on every use, so the indexes must fit the design as it stands. sync places and sizes the
 * item from millimetres, using the band's top from the scene. A left-button press selects the item
 * and picks a move or, near the bottom right corner, a resize. Moves change only the item; the
 * release turns the pixel offset into grid-snapped millimetres for the scene's moveControl or
 * resizeControl. Whether the scene accepts or refuses, the item ends drawn from the design.
 */
#include "programs/layouteditor/controlitem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

#include "programs/layouteditor/designerscene.h"

namespace layoutsmith {

using reporting::ControlKind;
using reporting::LayoutControl;

namespace {

// Converts the design's millimetres into scene pixels. kPointsPerMm is 72 points per 25.4 mm,
// about 2.835.
constexpr double kPx = DesignerScene::kPixelsPerMm;
constexpr double kCorner = 7;  // pixels of the resize corner
constexpr double kPointsPerMm = 72.0 / 25.4;

// Rounds to the nearest multiple of the grid: with a grid of 0.5, 1.3 mm gives 2.6, rounded to 3,
// so 1.5 mm.
double snapped(double mm) { return std::round(mm / DesignerScene::kGrid) * DesignerScene::kGrid; }

}  // namespace

// ItemIsMovable is left out, so the item moves only through its own mouse handling and the scene
// can check each move. z 1 keeps controls above the band rectangles.
ControlItem::ControlItem(DesignerScene& scene, int section, int control) : m_scene(scene), m_section(section), m_control(control) {
  setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable);
  setAcceptHoverEvents(true);
  setZValue(1);
}

const LayoutControl& ControlItem::control() const {
  // Reads the scene's design directly each time. at() throws if the indexes no longer fit, which
  // is why the scene rebuilds items after a deletion.
  return m_scene.m_design.sections.at(static_cast<size_t>(m_section)).controls.at(static_cast<size_t>(m_control));
}

void ControlItem::sync() {
  // boundingRect depends on m_size, so the scene is told before the size changes.
  prepareGeometryChange();
  const LayoutControl& c = control();
  const double top = m_scene.bandTop(m_section);
  // A line may run either way, so its box starts at the smaller end: x = 10, x2 = 4 puts the item
  // at 4 mm with a width of 6 mm.
  if (c.kind == ControlKind::Line) {
    setPos(std::min(c.x, c.x2) * kPx, top + std::min(c.y, c.y2) * kPx);
    m_size = QSizeF(std::abs(c.x2 - c.x) * kPx, std::abs(c.y2 - c.y) * kPx);
  } else {
    setPos(c.x * kPx, top + c.y * kPx);
    m_size = QSizeF(c.width * kPx, c.height * kPx);
  }
  setToolTip(c.name);
  update();
}

QRectF ControlItem::boundingRect() const {
  // Lines get a few pixels either way, so that a flat line can still be caught by the mouse.
  return QRectF(-2, -2, std::max(m_size.width(), 1.0) + 4, std::max(m_size.height(), 1.0) + 4);
}

void ControlItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const LayoutControl& c = control();
  const QRectF box(QPointF(0, 0), m_size);
  painter->setRenderHint(QPainter::Antialiasing, false);
  if (c.kind == ControlKind::Line) {
    painter->setPen(QPen(Qt::black, std::max(1.0, c.pen * kPx)));
    // The line's ends are drawn relative to the box's top left corner, so a line in either
    // direction lands inside it.
    const QPointF start((c.x - std::min(c.x, c.x2)) * kPx, (c.y - std::min(c.y, c.y2)) * kPx);
    const QPointF end((c.x2 - std::min(c.x, c.x2)) * kPx, (c.y2 - std::min(c.y, c.y2)) * kPx);
    painter->drawLine(start, end);
  } else if (c.kind == ControlKind::Box) {
    painter->setPen(QPen(Qt::black, std::max(1.0, c.pen * kPx)));
    painter->drawRect(box);
  } else {
    QFont font(c.font.family);
    // Points become millimetres and then pixels, never fewer than 6 pixels; 10 pt is about 3.53 mm
    // before scaling by kPx.
    font.setPixelSize(std::max(6, static_cast<int>(std::lround(c.font.size / kPointsPerMm * kPx))));
    font.setBold(c.font.bold);
    font.setItalic(c.font.italic);
    painter->setFont(font);
    QString text;
    QColor ink = Qt::black;
    if (c.kind == ControlKind::Label) {
      text = c.caption;
    } else if (c.kind == ControlKind::TextBox) {
      // A bound text box shows "[field]"; one without a field shows "=" and its expression's
      // source.
      text = !c.field.isEmpty() ? QStringLiteral("[%1]").arg(c.field) : QStringLiteral("=") + c.value.source();
      ink = QColor(0x20, 0x40, 0xA0);
      painter->setPen(QPen(QColor(0xA0, 0xB0, 0xD0), 1, Qt::DashLine));
      painter->drawRect(box.adjusted(0, 0, -1, -1));
    } else if (c.kind == ControlKind::Subreport) {
      text = c.name;
      ink = QColor(0x60, 0x60, 0x60);
      painter->fillRect(box, QColor(0xF0, 0xE8, 0xD0));
    }
    // A hidden control is drawn grey, whatever colour its kind would have.
    if (!c.visible) ink = QColor(0xA0, 0xA0, 0xA0);
    if (c.border) {
      painter->setPen(QPen(Qt::black, 1));
      painter->drawRect(box.adjusted(0, 0, -1, -1));
    }
    painter->setPen(ink);
    const Qt::Alignment align = c.align == reporting::TextAlign::Right    ? Qt::AlignRight
                                : c.align == reporting::TextAlign::Center ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft;
    // A control too thin for a line of text (the range subreports' placeholders) shows its box alone.
    if (box.height() >= painter->fontMetrics().height() * 0.6) {
      const QRectF inner = box.adjusted(1, 0, -1, 0);
      // Text too long for the inner width ends in an ellipsis and stays on one line.
      const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(inner.width()));
      painter->drawText(inner, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
  }
  if (isSelected()) {
    // The selection frame lies just inside boundingRect. The filled square centred on the bottom
    // right corner marks where nearCorner catches a resize.
    painter->setPen(QPen(QColor(0xE0, 0x60, 0x00), 1, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(boundingRect().adjusted(1, 1, -1, -1));
    painter->fillRect(QRectF(m_size.width() - kCorner / 2, m_size.height() - kCorner / 2, kCorner, kCorner), QColor(0xE0, 0x60, 0x00));
  }
}

QVariant ControlItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  // The selected control lies above its neighbours, so that its corner can always be caught.
  if (change == ItemSelectedHasChanged) setZValue(value.toBool() ? 2 : 1);
  return QGraphicsItem::itemChange(change, value);
}

bool ControlItem::nearCorner(const QPointF& point) const {
  // Within kCorner pixels either way of the bottom right corner, in item coordinates. This area is
  // wider than the drawn square, which reaches only kCorner / 2 each way.
  return std::abs(point.x() - m_size.width()) <= kCorner && std::abs(point.y() - m_size.height()) <= kCorner;
}

void ControlItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
  setCursor(nearCorner(event->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
}

void ControlItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Other buttons go to the base class and start no drag.
  if (event->button() != Qt::LeftButton) {
    QGraphicsItem::mousePressEvent(event);
    return;
  }
  // Only one control is selected at a time, and the press selects this one before choosing between
  // resize and move.
  scene()->clearSelection();
  setSelected(true);
  m_drag = isSelected() && nearCorner(event->pos()) ? Drag::Resize : Drag::Move;
  // The press position, item position and size are kept so that each move is measured from the
  // press, not from the last move.
  m_pressScene = event->scenePos();
  m_startPos = pos();
  m_startSize = m_size;
  event->accept();
}

void ControlItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  // Only the item changes here; the design stays as it was until release. With Drag::None nothing
  // happens.
  const QPointF delta = event->scenePos() - m_pressScene;
  if (m_drag == Drag::Move) {
    setPos(m_startPos + delta);
  } else if (m_drag == Drag::Resize) {
    prepareGeometryChange();
    // Sizes stop at zero when the corner is dragged past the top left.
    m_size = QSizeF(std::max(0.0, m_startSize.width() + delta.x()), std::max(0.0, m_startSize.height() + delta.y()));
  }
}

void ControlItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  const Drag drag = m_drag;
  // The drag is cleared first, so later moves without a press do nothing.
  m_drag = Drag::None;
  const QPointF delta = event->scenePos() - m_pressScene;
  const LayoutControl now = control();  // a copy: the change below rewrites the design
  // Pixels become millimetres snapped to the grid. A drag of less than half a grid step gives zero
  // and changes nothing.
  const double dx = snapped(delta.x() / kPx), dy = snapped(delta.y() / kPx);
  if (drag == Drag::Move && (dx != 0 || dy != 0)) {
    // An empty reply means the scene accepted the move, and its changed() has already redrawn this
    // item from the design.
    if (m_scene.moveControl(now.name, now.x + dx, now.y + dy).isEmpty()) return;
  } else if (drag == Drag::Resize && (dx != 0 || dy != 0)) {
    const bool line = now.kind == ControlKind::Line;
    // A line's width and height are the signed spans from its first end, so a drag of its corner
    // moves its second end: a line from (10, 5) to (30, 5) with dx = 5 asks for 25 by 0.
    const double width = (line ? now.x2 - now.x : now.width) + dx;
    const double height = (line ? now.y2 - now.y : now.height) + dy;
    if (m_scene.resizeControl(now.name, snapped(width), snapped(height)).isEmpty()) return;
  }
  sync();  // refused or not moved: back where the design has it
}

}  // namespace layoutsmith
