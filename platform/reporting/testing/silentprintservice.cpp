/*
 * Sets up the print environment for one test and puts it back afterwards. The scheduler,
 * CUPS_SERVER and the wait variable live as members. The print folder setting is read, cleared and
 * later restored, and the printouts folder is emptied.
 */
#include "platform/reporting/testing/silentprintservice.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/settingsstore.h"
#include "platform/reporting/printerchoice.h"

namespace reporting::testing {

namespace {
const QString kPaths = QStringLiteral("Paths");
QString folderKey() { return QString::fromLatin1(PrinterChoice::kFolderKey); }
}  // namespace

// Members start in declaration order, so m_scheduler is listening and its address is known before
// m_server names it.
SilentPrintService::SilentPrintService(bool answering)
    : m_scheduler(answering),
      m_server("CUPS_SERVER", m_scheduler.address()),
      m_wait("VL_PRINT_SERVICE_WAIT", QByteArray::number(kWait)),
      m_folder(platform::SettingsStore::value(kPaths, folderKey())) {
  platform::SettingsStore::setValue(kPaths, folderKey(), QString());
  // Removed so that a test sees only what its own prints left.
  QDir(printouts()).removeRecursively();
}

SilentPrintService::~SilentPrintService() {
  // Written back only when a setting was read at construction.
  if (m_folder) platform::SettingsStore::setValue(kPaths, folderKey(), *m_folder);
}

QString SilentPrintService::printouts() const {
  // The folder beside the settings file, as the printer choice falls back to it.
  return QFileInfo(QFileInfo(platform::SettingsStore::filePath()).dir().filePath(QStringLiteral("printouts"))).absoluteFilePath();
}

QString SilentPrintService::why() const {
  return QStringLiteral(" (no printer queue: the printer service did not answer within %1 s (CUPS scheduler %2))")
      .arg(kWait)
      .arg(QString::fromLatin1(m_scheduler.address()));
}

}  // namespace reporting::testing
