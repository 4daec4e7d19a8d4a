#pragma once
// The layout designer: a tool row over the designer's canvas. The tool row edits the selected label's
// caption (txtCaption, taken on Enter), deletes the selected control (cmdDelete), shows where the
// selected control is (lblPlace, millimetres) and says why a change was refused (lblRefusal). Two
// tool masks choose which tools show: in the first, 0x04 the caption box and 0x08 the delete button;
// in the second, 0x04 the place and 0x08 the zoom.
//
// Controls are named for tests: txtCaption, cmdDelete, lblPlace, cboZoom, lblRefusal, gvDesign.
#include <QWidget>

#include "platform/reporting/layout.h"
#include "programs/layouteditor/designerscene.h"

class QComboBox;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace layoutsmith {

class LayoutDesigner : public QWidget {
 public:
  explicit LayoutDesigner(QWidget* parent = nullptr);
  ~LayoutDesigner() override;

  // Takes the design of a report object / gives the design as it stands.
  void takeDesign(const reporting::ReportLayout& layout);
  const reporting::ReportLayout& design() const { return m_scene->design(); }
  DesignerScene& scene() { return *m_scene; }

  void setToolMasks(int32_t first, int32_t second);
  int32_t firstToolMask() const { return m_firstMask; }
  int32_t secondToolMask() const { return m_secondMask; }

 private:
  void selectionChanged();
  void showPlace();

  DesignerScene* m_scene;
  QGraphicsView* m_view;
  QLineEdit* m_caption;
  QPushButton* m_delete;
  QLabel* m_place;
  QComboBox* m_zoom;
  QLabel* m_refusal;
  int32_t m_firstMask = 0;
  int32_t m_secondMask = 0;
};

}  // namespace layoutsmith
