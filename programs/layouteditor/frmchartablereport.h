#pragma once
// The layout editor's window: a banner with DESIGN and PREVIEW (the mode shown is the checked one), the
// title, SAVE and CLOSE, and under it either the layout designer or the report viewer, which share one
// place; a message line under the banner shows what SAVE, F3 and the preview did or why they failed.
// F3 prints the report object as it stands, F4 sets the designer's tools again. CLOSE ends the editing,
// and so does the window manager's close (its close box, Alt+F4); the program's own end (SIGTERM, the
// host gone) closes the window.
//
// Controls are named for tests: picBanner, SSComReport0, SSComReport1, lblName, SSComAction0,
// SSComAction1, lblMessage, ardChartable (the designer), arvChartable (the viewer).
#include <QWidget>
#include <cstdint>

class QLabel;
class QPushButton;

namespace reporting {
class ReportPreview;
}

namespace layoutsmith {

class EditReport;
class LayoutDesigner;

class frmChartableReport : public QWidget {
 public:
  explicit frmChartableReport(QWidget* parent = nullptr);

  void ReferenceClass(EditReport* objEdit) { m_objChartable = objEdit; }
  // The load handling: tools, design mode, the design from the report object, texts, language.
  void Form_Load();
  void LoadStrings();
  // 0 design, 1 preview; any other index does nothing.
  void SelectTab(int index);
  int32_t language() const { return m_enLanguage; }

  LayoutDesigner* designer() const { return m_designer; }
  reporting::ReportPreview* viewer() const { return m_viewer; }
  void showMessage(const QString& text, bool error);
  QString message() const;
  // Lets the window close (CLOSE and the teardown).
  void Unload();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  template <typename Body>
  void handle(const char* part, Body&& body);
  // What CLOSE does: the editing ends (the owner told once) and the window closes.
  void closeEditing();

  EditReport* m_objChartable = nullptr;
  int32_t m_enLanguage = 0;
  bool m_unloading = false;
  QWidget* m_banner;
  QPushButton* m_design;
  QPushButton* m_preview;
  QLabel* m_title;
  QPushButton* m_save;
  QPushButton* m_close;
  QLabel* m_message;
  LayoutDesigner* m_designer;
  reporting::ReportPreview* m_viewer;
};

}  // namespace layoutsmith
