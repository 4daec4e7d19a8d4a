#pragma once
// One control of the design on the designer's canvas: drawn from the design as it stands (label
// caption, "[field]" or "=expression" of a text box, subreport name, line, box), selectable, moved by a
// drag and resized by a drag of its bottom right corner. A drag only shows where the control goes; on
// release the scene makes the change (or refuses it) and the item is drawn from the design again.
#include <QGraphicsItem>

namespace reporting {
struct LayoutControl;
}

namespace layoutsmith {

class DesignerScene;

class ControlItem : public QGraphicsItem {
 public:
  ControlItem(DesignerScene& scene, int section, int control);

  const reporting::LayoutControl& control() const;
  // Position and size from the design.
  void sync();

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

 private:
  enum class Drag { None, Move, Resize };
  bool nearCorner(const QPointF& point) const;

  DesignerScene& m_scene;
  int m_section;
  int m_control;
  QSizeF m_size;  // pixels
  Drag m_drag = Drag::None;
  QPointF m_pressScene;
  QPointF m_startPos;
  QSizeF m_startSize;
};

}  // namespace layoutsmith
