/*
 * StartApp reads the configuration on the first start only, keeps a text server, stores the strip
 * and colour, and creates the screen once with its signals wired to this object's. EndApp drops
 * the text server and destroys the screen; a later StartApp makes a new one, but the configuration
 * is not read again.
 */
#include "programs/export/exportresults.h"

#include "platform/core/error.h"
#include "programs/export/exportglobals.h"

#include <QDBusMessage>

#include <unistd.h>

namespace outfeed {

ExportResults::ExportResults(ExportScreenMaker makeScreen, QObject* parent)
    : QObject(parent), m_makeScreen(std::move(makeScreen)) {}

ExportResults::~ExportResults() = default;

void ExportResults::StartApp(int lSizeAdjustment, uint lBackColor, bool bHideForm) {
  // D-Bus callers are announced through CalledBy before any work, even for a call that then fails.
  if (calledFromDBus()) emit CalledBy(message().service());
  try {
    if (!m_bStarted) Init_Variables();
    ExportGlobals& g = Globals();
    if (!g.g_objStringRetriever) g.g_objStringRetriever = std::make_shared<platform::TextServer>();
    g.g_lSizeAdjustment = lSizeAdjustment;
    g.g_lBackColor = lBackColor;
    if (!m_frmExport) {
      m_frmExport = m_makeScreen();
      connect(m_frmExport.get(), &IExportScreen::CloseForm, this, &ExportResults::m_frmExport_CloseForm);
      connect(m_frmExport.get(), &IExportScreen::FormEnabled, this, &ExportResults::ExportFormEnabled);
      connect(m_frmExport.get(), &IExportScreen::FatalError, this, &ExportResults::FatalError);
      connect(m_frmExport.get(), &IExportScreen::DisplayHelpMenu, this, &ExportResults::DisplayHelpMenu);
    }
    // A hidden start only loads the screen, and only the first time; any later call, hidden or
    // not, shows it and refreshes its test list.
    if (bHideForm && !m_bStarted) {
      m_frmExport->Load();
      m_bStarted = true;
    } else {
      m_bStarted = true;
      m_frmExport->Show();
      m_frmExport->UpdateTestList();
    }
  } catch (platform::Error& error) {
    error.addTrail(QStringLiteral("ExportResults"), QStringLiteral("StartApp"));
    emit FatalError(error.number(), error.source(), error.description());
  }
}

void ExportResults::EndApp() {
  if (calledFromDBus()) emit CalledBy(message().service());
  Globals().g_objStringRetriever.reset();
  if (m_frmExport) m_frmExport->Unload();
  m_frmExport.reset();
}

int ExportResults::GetProcessID() {
  if (calledFromDBus()) emit CalledBy(message().service());
  return static_cast<int>(::getpid());
}

void ExportResults::m_frmExport_CloseForm() {
  if (m_frmExport) m_frmExport->Hide();
  emit CloseButtonClicked();
}

}  // namespace outfeed
