#pragma once
// The designer's canvas: the sections of a report layout as bands one below the other, each control
// drawn where it prints, at kPixelsPerMm. The scene holds the design (a ReportLayout) and every change
// goes through its four operations, which ask the validator first: a refused change leaves the design
// as it was and says why (signal refused). The mouse moves a control by dragging it and resizes it by
// dragging its bottom right corner; the arrow keys move the selected control by half a millimetre, with
// Shift they resize it; Delete deletes it. Positions snap to half millimetres.
#include <QGraphicsScene>
#include <QString>
#include <functional>
#include <vector>

#include "platform/reporting/layout.h"

namespace layoutsmith {

class ControlItem;

class DesignerScene : public QGraphicsScene {
  Q_OBJECT

 public:
  enum class Change { Move, Resize, Caption, Delete };
  // Why the change may not be made; the empty text allows it.
  using Validator = std::function<QString(Change, const reporting::LayoutSection&, const reporting::LayoutControl&)>;

  static constexpr double kPixelsPerMm = 4.0;
  static constexpr double kBandTitle = 16.0;  // pixels of a band's title strip
  static constexpr double kGrid = 0.5;        // mm

  explicit DesignerScene(QObject* parent = nullptr);
  ~DesignerScene() override;

  // Takes a design; the drawing follows it.
  void setDesign(reporting::ReportLayout layout);
  const reporting::ReportLayout& design() const { return m_design; }
  void setValidator(Validator validator) { m_validator = std::move(validator); }

  // Each answers the empty text when the change was made, else why not. Controls are found by name
  // (the first of that name), positions and sizes are millimetres within the control's section.
  QString moveControl(const QString& name, double x, double y);
  QString resizeControl(const QString& name, double width, double height);
  QString setCaption(const QString& name, const QString& caption);
  QString deleteControl(const QString& name);

  // The selected control's name, or the empty text.
  QString selectedControl() const;
  void selectControl(const QString& name);
  // The control as found, or nullptr.
  const reporting::LayoutControl* control(const QString& name) const;
  // Where the control is drawn, in scene coordinates (empty when there is none).
  QRectF controlRect(const QString& name) const;

 signals:
  void designChanged();
  void refused(const QString& reason);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class ControlItem;
  struct Place {
    int section = -1;
    int control = -1;
    bool valid() const { return section >= 0; }
  };
  Place find(const QString& name) const;
  QString check(Change change, const Place& place);
  QString refuse(const QString& reason);
  // Draws the design anew and selects `selected` again (by name).
  void rebuild(const QString& selected);
  double bandTop(int section) const;  // scene y of a section's first millimetre
  void changed(const Place& place);

  reporting::ReportLayout m_design;
  Validator m_validator;
  std::vector<double> m_bandTops;
  std::vector<ControlItem*> m_items;
};

}  // namespace layoutsmith
