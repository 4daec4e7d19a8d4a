#include "database/eventlognotices.h"

#include "database/emsupportarchive.h"
#include "platform/core/applicationeventlog.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace strongbox {

void EventLogNotices::install() {
  platform::FileAccess::setNoticeSink([](const QString& text) {
    if (!write(text))
      platform::ApplicationEventLog::LogEvent(platform::ApplicationEventLog::Type::Warning, text);
  });
}

bool EventLogNotices::write(const QString& text) {
  return writeRow(kNumber, kSeverity, QString::fromLatin1(kSource), text);
}

bool EventLogNotices::writeRow(int32_t number, int16_t severity, const QString& source, const QString& text) {
  const QString path = platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), QString());
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  try {
    EMSupportArchive archive;
    archive.Setup(path, QString(), QStringLiteral("English"));
    typeErrorLogData row;
    row.lNumber = number;
    row.nSeverity = severity;
    row.sSource = source;
    row.sAdditionalString = text;
    const QString program = QCoreApplication::applicationName();
    row.sUserID = program.isEmpty() ? QStringLiteral("system") : program;
    row.dtDate = platform::Clock::now();
    return archive.LogError(row);
  } catch (const platform::Error&) {
    return false;
  }
}

}  // namespace strongbox
