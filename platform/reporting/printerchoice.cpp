#include "platform/reporting/printerchoice.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/printservicecut.h"

namespace reporting {

namespace {

// Text numbers of the words a choice is said in, in the process language.
constexpr int32_t kQueueText = 3309;          // "printer queue %1"
constexpr int32_t kFolderText = 3306;         // "PDF files in %1"
constexpr int32_t kNoQueueText = 3307;        // "(no printer queue: %1)"

std::optional<PrintDestination> folder(const QString& path, QString& whyNone) {
  // A print folder that is there keeps the access the lab gave it (one shared with others stays
  // shared); one made here is private. The files printed into it are private either way.
  const QString absolute = QFileInfo(path).absoluteFilePath();
  errno = 0;
  if (!platform::FileAccess::makeFolder(path, platform::FileAccess::WhenThere::Keep)) {
    const int error = errno;
    whyNone = QStringLiteral("the print folder %1 cannot be made: %2")
                  .arg(absolute, error != 0 ? qt_error_string(error) : QStringLiteral("a file of that name is in the way"));
    return std::nullopt;
  }
  const QFileInfo info(path);
  if (!info.isDir() || !info.isWritable()) {
    whyNone = QStringLiteral("the print folder %1 cannot be written: %2").arg(absolute, qt_error_string(EACCES));
    return std::nullopt;
  }
  return PrintDestination{PrintDestination::Kind::Folder, info.absoluteFilePath(), QString()};
}

// The default queue this program last found: a report whose question a cut prevents is said to be
// not printed on it, as one whose job the cut ends is.
std::mutex g_lastQueueMutex;
std::optional<QString> g_lastQueue;

QString notAsked(const QString& why) {
  const std::lock_guard lock(g_lastQueueMutex);
  return g_lastQueue ? QStringLiteral("printer queue %1: %2").arg(*g_lastQueue, why) : why;
}

}  // namespace

std::optional<PrintDestination> PrinterChoice::current() {
  QString whyNone;
  return current(whyNone);
}

std::optional<PrintDestination> PrinterChoice::current(QString& whyNone) {
  const std::optional<QString> configured =
      platform::SettingsStore::value(QStringLiteral("Paths"), QString::fromLatin1(kFolderKey));
  if (configured && !configured->trimmed().isEmpty()) return folder(configured->trimmed(), whyNone);
  // Waits on the printer service cut short: the report stays owed, not put into the fallback folder.
  if (PrintServiceCut* cut = PrintServiceCut::ofThisThread()) {
    if (const std::optional<QString> why = cut->heed()) {
      whyNone = notAsked(*why);
      return std::nullopt;
    }
  }
  const PrintQueue::DefaultQueue queue = PrintQueue::defaultQueue();
  // Cut short while the service held the question: no answer is no "no queue", so no fallback either.
  if (queue.cut) {
    whyNone = notAsked(queue.why);
    return std::nullopt;
  }
  if (queue.name) {
    const std::lock_guard lock(g_lastQueueMutex);
    g_lastQueue = queue.name;
    return PrintDestination{PrintDestination::Kind::Queue, *queue.name, QString()};
  }
  std::optional<PrintDestination> fallback =
      folder(QFileInfo(platform::SettingsStore::filePath()).dir().filePath(QStringLiteral("printouts")), whyNone);
  if (fallback)
    fallback->why = queue.why;
  else
    whyNone = QStringLiteral("%1, and %2").arg(queue.why, whyNone);
  return fallback;
}

QString PrinterChoice::describe(const PrintDestination& destination) {
  const platform::TextServer texts;
  if (destination.kind == PrintDestination::Kind::Queue) return texts.GetText(kQueueText).arg(destination.name);
  return texts.GetText(kFolderText).arg(destination.name) + reason(destination);
}

QString PrinterChoice::reason(const PrintDestination& destination) {
  if (destination.kind == PrintDestination::Kind::Queue || destination.why.isEmpty()) return {};
  return QLatin1Char(' ') + platform::TextServer().GetText(kNoQueueText).arg(destination.why);
}

}  // namespace reporting
