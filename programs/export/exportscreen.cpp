/*
 * Makes the host's frmExport on first Load, with the removable drives, and passes its four signals
 * on as this screen's own. Show loads on demand and brings the form forward; Hide, Unload and
 * UpdateTestList act only while the form exists.
 */
#include "programs/export/exportscreen.h"

#include "programs/export/frmexport.h"

namespace outfeed {

ExportScreen::~ExportScreen() { Unload(); }

void ExportScreen::Load() {
  if (m_form) return;
  m_form = new frmExport(frmExport::StartedBy::Host, m_drives);
  connect(m_form, &frmExport::CloseForm, this, &IExportScreen::CloseForm);
  connect(m_form, &frmExport::FormEnabled, this, &IExportScreen::FormEnabled);
  connect(m_form, &frmExport::FatalError, this, &IExportScreen::FatalError);
  connect(m_form, &frmExport::DisplayHelpMenu, this, &IExportScreen::DisplayHelpMenu);
  m_form->Load();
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
  // The QPointer empties itself when the form is deleted elsewhere, for example by its own
  // deleteLater after a fatal error, so this check and the others stay valid.
  if (m_form) delete m_form.data();
}

void ExportScreen::UpdateTestList() {
  if (m_form) m_form->UpdateTestList();
}

}  // namespace outfeed
