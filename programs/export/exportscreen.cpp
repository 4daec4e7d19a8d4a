#include "programs/export/exportscreen.h"

#include "programs/export/frmexport.h"

namespace outfeed {

ExportScreen::~ExportScreen() { Unload(); }

void ExportScreen::Load() {
  if (!m_form) m_form = new frmExport(&m_owner, m_drives);
}

void ExportScreen::Show() {
  Load();
  m_form->show();
  m_form->raise();
  m_form->activateWindow();
}

void ExportScreen::Hide() {
  if (m_form) m_form->hide();
}

void ExportScreen::Unload() {
  if (m_form) delete m_form.data();
}

void ExportScreen::UpdateTestList() {
  if (m_form) m_form->UpdateTestList();
}

}  // namespace outfeed
