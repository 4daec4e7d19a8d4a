/*
 * Builds the designer's tool row and canvas around one DesignerScene and keeps the row in step
 * with the scene. The scene's selectionChanged refreshes the caption box, the delete button and
 * the place. designChanged clears an old refusal and refreshes the place, and refused puts the
 * scene's reason in the refusal line. Edits go the other way: Enter in the caption box and the
 * delete button act, through the scene, on whichever control is selected at that moment.
 * takeDesign replaces the whole design and resets the row, while setToolMasks only hides or shows
 * tools.
 */
#include "programs/layouteditor/layoutdesigner.h"
#include "programs/layouteditor/layoutsmithtexts.h"

#include "platform/core/textserver.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace layoutsmith {

namespace {
// Gives six significant digits without trailing zeros: 12.5 shows as 12.5, 10.0 as 10, and
// 0.1234567 as 0.123457.
QString mm(double value) { return QString::number(value, 'g', 6); }
}  // namespace

LayoutDesigner::LayoutDesigner(QWidget* parent) : QWidget(parent) {
  m_scene = new DesignerScene(this);
  auto* tools = new QHBoxLayout;
  // "Caption" and "Delete" in the configured language.
  const platform::TextServer texts;
  auto* captionLabel = new QLabel(texts.GetText(1311), this);
  captionLabel->setObjectName(QStringLiteral("lblCaption"));
  m_caption = new QLineEdit(this);
  m_caption->setObjectName(QStringLiteral("txtCaption"));
  m_caption->setEnabled(false);
  captionLabel->setBuddy(m_caption);
  m_delete = new QPushButton(texts.GetText(444), this);
  m_delete->setObjectName(QStringLiteral("cmdDelete"));
  m_delete->setEnabled(false);
  m_place = new QLabel(this);
  m_place->setObjectName(QStringLiteral("lblPlace"));
  m_place->setMinimumWidth(220);
  m_zoom = new QComboBox(this);
  m_zoom->setObjectName(QStringLiteral("cboZoom"));
  // Each entry carries its scale as item data, so 50 becomes 0.5. Index 2 is the 100% entry, and
  // because this is set before the connection below it applies no transform.
  for (int percent : {50, 75, 100, 150, 200}) m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
  m_zoom->setCurrentIndex(2);
  tools->addWidget(captionLabel);
  tools->addWidget(m_caption, 1);
  tools->addWidget(m_delete);
  tools->addWidget(m_place);
  tools->addWidget(m_zoom);
  m_refusal = new QLabel(this);
  m_refusal->setObjectName(QStringLiteral("lblRefusal"));
  m_refusal->setStyleSheet(QStringLiteral("color: #a00000"));
  m_refusal->setWordWrap(true);
  m_view = new QGraphicsView(m_scene, this);
  m_view->setObjectName(QStringLiteral("gvDesign"));
  m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_view->setDragMode(QGraphicsView::NoDrag);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(tools);
  layout->addWidget(m_refusal);
  layout->addWidget(m_view, 1);

  connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] { selectionChanged(); });
  // An accepted change empties the refusal line, so a reason stays shown only until the next
  // change succeeds. The place is refreshed because the selected control may have moved or been
  // resized.
  connect(m_scene, &DesignerScene::designChanged, this, [this] {
    m_refusal->clear();
    showPlace();
  });
  connect(m_scene, &DesignerScene::refused, m_refusal, &QLabel::setText);
  // The caption is taken only on Enter, not on every keystroke, and with nothing selected the
  // typed text is dropped. Any refusal the scene signals shows in the refusal line.
  connect(m_caption, &QLineEdit::returnPressed, this, [this] {
    const QString name = m_scene->selectedControl();
    if (!name.isEmpty()) m_scene->setCaption(name, m_caption->text());
  });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    const QString name = m_scene->selectedControl();
    if (!name.isEmpty()) m_scene->deleteControl(name);
  });
  // Only the view is scaled; the scene's coordinates and the design keep their millimetre values.
  connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] {
    const double zoom = m_zoom->currentData().toDouble();
    m_view->setTransform(QTransform::fromScale(zoom, zoom));
  });
}

// The scene, a child, goes after this widget and clears its selection on the way: nothing of that may
// reach the tool row any more.
LayoutDesigner::~LayoutDesigner() { disconnect(m_scene, nullptr, this, nullptr); }

// Clears the refusal so that no reason from the previous design survives, then refreshes the tool
// row directly instead of waiting for a signal.
void LayoutDesigner::takeDesign(const reporting::ReportLayout& layout) {
  m_scene->setDesign(layout);
  m_refusal->clear();
  selectionChanged();
}

// Only bits 0x04 and 0x08 of each mask are read, but both masks are kept whole for the getters.
// The caption label is found by its object name and hidden together with its box.
void LayoutDesigner::setToolMasks(int32_t first, int32_t second) {
  m_firstMask = first;
  m_secondMask = second;
  m_caption->setVisible(first & 0x04);
  findChild<QLabel*>(QStringLiteral("lblCaption"))->setVisible(first & 0x04);
  m_delete->setVisible(first & 0x08);
  m_place->setVisible(second & 0x04);
  m_zoom->setVisible(second & 0x08);
}

// The caption box is enabled only for a label; for any other kind it is emptied and disabled.
// Delete is enabled for any selected control, and a refusal is left to the scene.
void LayoutDesigner::selectionChanged() {
  const QString name = m_scene->selectedControl();
  const reporting::LayoutControl* control = name.isEmpty() ? nullptr : m_scene->control(name);
  const bool label = control && control->kind == reporting::ControlKind::Label;
  m_caption->setEnabled(label);
  m_caption->setText(label ? control->caption : QString());
  m_delete->setEnabled(control != nullptr);
  showPlace();
}

// A line shows its two end points, and any other control shows its corner and size. For example, a
// box at 10, 20 measuring 50 x 5 shows as its name, 10, 20 mm, 50 x 5 mm.
void LayoutDesigner::showPlace() {
  const QString name = m_scene->selectedControl();
  const reporting::LayoutControl* c = name.isEmpty() ? nullptr : m_scene->control(name);
  if (!c) {
    m_place->clear();
    return;
  }
  if (c->kind == reporting::ControlKind::Line)
    m_place->setText(LayoutsmithText::said(LayoutsmithText::LinePlace).arg(c->name, mm(c->x), mm(c->y), mm(c->x2), mm(c->y2)));
  else
    m_place->setText(LayoutsmithText::said(LayoutsmithText::BoxPlace).arg(c->name, mm(c->x), mm(c->y), mm(c->width), mm(c->height)));
}

}  // namespace layoutsmith
