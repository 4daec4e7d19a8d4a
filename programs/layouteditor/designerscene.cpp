/*
 * Holds the report design and lays it out: each section is a title strip over a white band,
 * stacked downwards, with one ControlItem for every control that has a place on the page. Changes
 * go through moveControl, resizeControl, setCaption and deleteControl. Each finds the control by
 * name without regard to case, checks its bounds and then the optional validator, and then either
 * changes the design and redraws, or emits refused and returns the reason; an empty reply means
 * done. Deletion and a new design rebuild all items, since items reach into the design by index.
 * Arrow keys and Delete use the same methods.
 */
#include "programs/layouteditor/designerscene.h"
#include "programs/layouteditor/layoutsmithtexts.h"

#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <cmath>

#include "programs/layouteditor/controlitem.h"

namespace layoutsmith {

using reporting::ControlKind;
using reporting::LayoutControl;

namespace {

constexpr double kSlack = 1e-9;  // mm: what sums of half millimetres may be off by

// The same rounding to the grid as the control items use, so keyboard steps land on the same
// points as drags.
double snapped(double mm) { return std::round(mm / DesignerScene::kGrid) * DesignerScene::kGrid; }

// Up to six significant digits for messages: 210 shows as "210", 12.5 as "12.5".
QString number(double mm) { return QString::number(mm, 'g', 6); }

}  // namespace

DesignerScene::DesignerScene(QObject* parent) : QGraphicsScene(parent) { setBackgroundBrush(QColor(0xE8, 0xE8, 0xE8)); }

DesignerScene::~DesignerScene() = default;

void DesignerScene::setDesign(reporting::ReportLayout layout) {
  const QString selected = selectedControl();  // asked before the items' places change
  m_design = std::move(layout);
  // Items hold indexes, so all are remade from the new design, and the control with the old
  // selected name is selected again if it still exists.
  rebuild(selected);
}

// The pixel y of a section's band, just under its title strip; at() throws for a section that does
// not exist.
double DesignerScene::bandTop(int section) const { return m_bandTops.at(static_cast<size_t>(section)); }

void DesignerScene::rebuild(const QString& selected) {
  // clear() deletes every item, the ControlItems included, so the pointers in m_items are dropped
  // with them.
  clear();
  m_items.clear();
  m_bandTops.clear();
  // Sections stack from y = 0, each a title strip of kBandTitle pixels followed by its height in
  // mm times kPixelsPerMm. With sections of 20 and 30 mm, the second band starts at 2 × kBandTitle
  // + 20 × kPixelsPerMm.
  const double width = m_design.page.bodyWidth() * kPixelsPerMm;
  double top = 0;
  QFont titleFont;
  titleFont.setPointSizeF(8);
  for (size_t s = 0; s < m_design.sections.size(); ++s) {
    const reporting::LayoutSection& section = m_design.sections[s];
    auto* title = addRect(QRectF(0, top, width, kBandTitle), QPen(Qt::NoPen), QColor(0xC8, 0xD4, 0xE4));
    auto* name = new QGraphicsSimpleTextItem(section.name, title);
    name->setFont(titleFont);
    // The title text is a child of a rectangle placed at the scene origin, so its position is in
    // scene pixels.
    name->setPos(4, top + 2);
    top += kBandTitle;
    // Pushed in section order, so index s of m_bandTops is section s, as bandTop expects.
    m_bandTops.push_back(top);
    addRect(QRectF(0, top, width, section.height * kPixelsPerMm), QPen(QColor(0xB0, 0xB0, 0xB0)), Qt::white);
    for (size_t c = 0; c < section.controls.size(); ++c) {
      if (section.controls[c].kind == ControlKind::DataControl) continue;  // it has no place on the page
      // The item keeps the control's index within the whole section, skipped data controls
      // included, so it reaches the right entry of the design.
      auto* item = new ControlItem(*this, static_cast<int>(s), static_cast<int>(c));
      addItem(item);
      item->sync();
      m_items.push_back(item);
    }
    top += section.height * kPixelsPerMm;
  }
  // An 8 pixel margin on each side of the page body.
  setSceneRect(QRectF(-8, -8, width + 16, top + 16));
  if (!selected.isEmpty()) selectControl(selected);
}

// Returns the first match in section order, compared without case; no match gives a Place that is
// not valid.
DesignerScene::Place DesignerScene::find(const QString& name) const {
  for (size_t s = 0; s < m_design.sections.size(); ++s)
    for (size_t c = 0; c < m_design.sections[s].controls.size(); ++c)
      if (m_design.sections[s].controls[c].name.compare(name, Qt::CaseInsensitive) == 0)
        return {static_cast<int>(s), static_cast<int>(c)};
  return {};
}

const LayoutControl* DesignerScene::control(const QString& name) const {
  const Place place = find(name);
  // The pointer goes into m_design and does not outlive a deletion or a new design.
  return place.valid() ? &m_design.sections[place.section].controls[place.control] : nullptr;
}

QString DesignerScene::refuse(const QString& reason) {
  // Emitting and returning together lets each refusal end a method in one statement; callers take
  // any non-empty reply as a refusal.
  emit refused(reason);
  return reason;
}

QString DesignerScene::check(Change change, const Place& place) {
  // With no validator set, every change passes. The validator sees the control as it is before the
  // change.
  if (!m_validator) return {};
  const reporting::LayoutSection& section = m_design.sections[place.section];
  const QString reason = m_validator(change, section, section.controls[place.control]);
  return reason.isEmpty() ? QString() : refuse(reason);
}

void DesignerScene::changed(const Place& place) {
  for (ControlItem* item : m_items)
    if (&item->control() == &m_design.sections[place.section].controls[place.control]) item->sync();
  emit designChanged();
}

QString DesignerScene::moveControl(const QString& name, double x, double y) {
  const Place place = find(name);
  if (!place.valid()) return refuse(LayoutsmithText::said(LayoutsmithText::NoSuchControl).arg(name));
  const reporting::LayoutSection& section = m_design.sections[place.section];
  const LayoutControl& now = section.controls[place.control];
  // For a line, x and y are its first end, while its box starts at the smaller end. Moving a line
  // from 10 to 4 so that x = 12 gives left = 12 − 6 = 6, and 6 plus the width of 6 must fit the
  // body width.
  const double width = now.kind == ControlKind::Line ? std::abs(now.x2 - now.x) : now.width;
  const double height = now.kind == ControlKind::Line ? std::abs(now.y2 - now.y) : now.height;
  const double left = now.kind == ControlKind::Line ? x + std::min(0.0, now.x2 - now.x) : x;
  const double top = now.kind == ControlKind::Line ? y + std::min(0.0, now.y2 - now.y) : y;
  // Non-finite positions are refused, and the box must lie within the body width and the section's
  // height, give or take kSlack.
  if (!std::isfinite(x) || !std::isfinite(y) || left < -kSlack || top < -kSlack ||
      left + width > m_design.page.bodyWidth() + kSlack || top + height > section.height + kSlack)
    return refuse(LayoutsmithText::said(LayoutsmithText::WouldLeave)
                      .arg(name, section.name, number(m_design.page.bodyWidth()), number(section.height)));
  if (const QString reason = check(Change::Move, place); !reason.isEmpty()) return reason;
  LayoutControl& control = m_design.sections[place.section].controls[place.control];
  if (control.kind == ControlKind::Line) {
    // The second end moves by the same offset, so the line keeps its length and direction.
    control.x2 += x - control.x;
    control.y2 += y - control.y;
  }
  control.x = x;
  control.y = y;
  changed(place);
  return {};
}

QString DesignerScene::resizeControl(const QString& name, double width, double height) {
  const Place place = find(name);
  if (!place.valid()) return refuse(LayoutsmithText::said(LayoutsmithText::NoSuchControl).arg(name));
  const reporting::LayoutSection& section = m_design.sections[place.section];
  const LayoutControl& now = section.controls[place.control];
  const bool line = now.kind == ControlKind::Line;
  // A line needs only one side of at least a grid step, since a flat line has height 0; a box
  // needs both. So 20 by 0 passes for a line and is refused for a box.
  const bool tooSmall = line ? width < kGrid - kSlack && height < kGrid - kSlack : width < kGrid - kSlack || height < kGrid - kSlack;
  if (!std::isfinite(width) || !std::isfinite(height) || tooSmall || width < 0 || height < 0)
    return refuse(LayoutsmithText::said(LayoutsmithText::NotSmaller).arg(name, number(kGrid)));
  // The box grows from its unchanged x and y, and must stay inside the body and the section.
  if (now.x + width > m_design.page.bodyWidth() + kSlack || now.y + height > section.height + kSlack)
    return refuse(LayoutsmithText::said(LayoutsmithText::WouldReachBeyond)
                      .arg(name, section.name, number(m_design.page.bodyWidth()), number(section.height)));
  if (const QString reason = check(Change::Resize, place); !reason.isEmpty()) return reason;
  LayoutControl& control = m_design.sections[place.section].controls[place.control];
  if (line) {
    // The line's second end is placed at the new span from its first end.
    control.x2 = control.x + width;
    control.y2 = control.y + height;
  } else {
    control.width = width;
    control.height = height;
  }
  changed(place);
  return {};
}

QString DesignerScene::setCaption(const QString& name, const QString& caption) {
  const Place place = find(name);
  if (!place.valid()) return refuse(LayoutsmithText::said(LayoutsmithText::NoSuchControl).arg(name));
  // Captions belong to labels only, and other kinds are refused before the validator is asked.
  if (m_design.sections[place.section].controls[place.control].kind != ControlKind::Label)
    return refuse(LayoutsmithText::said(LayoutsmithText::NotALabel).arg(name));
  if (const QString reason = check(Change::Caption, place); !reason.isEmpty()) return reason;
  m_design.sections[place.section].controls[place.control].caption = caption;
  changed(place);
  return {};
}

QString DesignerScene::deleteControl(const QString& name) {
  const Place place = find(name);
  if (!place.valid()) return refuse(LayoutsmithText::said(LayoutsmithText::NoSuchControl).arg(name));
  if (const QString reason = check(Change::Delete, place); !reason.isEmpty()) return reason;
  QString selected = selectedControl();  // asked before the items' places change
  // A deleted selection is not restored.
  if (selected.compare(name, Qt::CaseInsensitive) == 0) selected.clear();
  auto& controls = m_design.sections[place.section].controls;
  // Erasing shifts the index of every later control in the section, so all items are remade.
  controls.erase(controls.begin() + place.control);
  rebuild(selected);
  // designChanged is emitted here directly, since no surviving control remains to pass to
  // changed().
  emit designChanged();
  return {};
}

QString DesignerScene::selectedControl() const {
  // The first selected ControlItem gives the name; an empty string means none is selected.
  for (QGraphicsItem* item : selectedItems())
    if (auto* control = dynamic_cast<ControlItem*>(item)) return control->control().name;
  return {};
}

void DesignerScene::selectControl(const QString& name) {
  // The old selection is cleared even when no control has the name.
  clearSelection();
  for (ControlItem* item : m_items)
    if (item->control().name.compare(name, Qt::CaseInsensitive) == 0) {
      item->setSelected(true);
      return;
    }
}

QRectF DesignerScene::controlRect(const QString& name) const {
  for (ControlItem* item : m_items)
    if (item->control().name.compare(name, Qt::CaseInsensitive) == 0) return item->sceneBoundingRect();
  return {};
}

void DesignerScene::keyPressEvent(QKeyEvent* event) {
  const QString name = selectedControl();
  const LayoutControl* now = name.isEmpty() ? nullptr : control(name);
  // Keys go to the base class unless a control is selected and still in the design.
  if (!now) {
    QGraphicsScene::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Delete) {
    // A refusal shows only through the refused signal, since the return value is not used here.
    deleteControl(name);
    event->accept();
    return;
  }
  double dx = 0, dy = 0;
  switch (event->key()) {
    case Qt::Key_Left: dx = -kGrid; break;
    case Qt::Key_Right: dx = kGrid; break;
    case Qt::Key_Up: dy = -kGrid; break;
    case Qt::Key_Down: dy = kGrid; break;
    default: QGraphicsScene::keyPressEvent(event); return;
  }
  event->accept();
  // With Shift the arrows resize by one grid step, otherwise they move: Shift+Right on a box 20 mm
  // wide asks for 20 mm plus one step.
  if (event->modifiers() & Qt::ShiftModifier) {
    if (now->kind == ControlKind::Line)
      resizeControl(name, snapped(now->x2 - now->x + dx), snapped(now->y2 - now->y + dy));
    else
      resizeControl(name, snapped(now->width + dx), snapped(now->height + dy));
  } else {
    // The target is snapped, so a control off the grid lands on it with its first step.
    moveControl(name, snapped(now->x + dx), snapped(now->y + dy));
  }
}

}  // namespace layoutsmith
