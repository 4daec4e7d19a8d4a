/*
 * Sends the notes of platform::FileAccess into the errors database as event rows, and to the
 * application event log when that write fails. Installing sets a sink closure that asks for the
 * path at each note. writeRowTo does the actual write through a short-lived EMSupportArchive.
 */
#include "database/eventlognotices.h"

#include "database/emsupportarchive.h"
#include "platform/core/applicationeventlog.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <functional>
#include <utility>

namespace strongbox {

namespace {

// Read afresh on each call; empty when the setting is absent.
QString namedEventLog() {
  return platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), QString());
}

// A note that does not reach the event log goes to the application event log.
void routeNotes(std::function<QString()> eventLog) {
  platform::FileAccess::setNoticeSink([eventLog = std::move(eventLog)](const QString& text) {
    // False covers a missing file and a failed write alike, so both fall back to the application
    // event log.
    if (!EventLogNotices::writeRowTo(eventLog(), EventLogNotices::kNumber, EventLogNotices::kSeverity,
                                     QString::fromLatin1(EventLogNotices::kSource), text))
      platform::ApplicationEventLog::LogEvent(platform::ApplicationEventLog::Type::Warning, text);
  });
}

}  // namespace

// Passing the function rather than its result lets each note see the current setting.
void EventLogNotices::install() { routeNotes(namedEventLog); }

void EventLogNotices::installAt(const QString& eventLog) {
  routeNotes([eventLog] { return eventLog; });
}

bool EventLogNotices::write(const QString& text) {
  return writeRow(kNumber, kSeverity, QString::fromLatin1(kSource), text);
}

bool EventLogNotices::writeRow(int32_t number, int16_t severity, const QString& source, const QString& text) {
  return writeRowTo(namedEventLog(), number, severity, source, text);
}

bool EventLogNotices::writeRowTo(const QString& path, int32_t number, int16_t severity, const QString& source,
                                 const QString& text) {
  // An empty path, or one that is not a file, answers false without opening anything.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  try {
    EMSupportArchive archive;
    // No languages path is given, because LogError uses only the errors path.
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
