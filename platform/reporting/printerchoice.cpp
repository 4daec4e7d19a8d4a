#include "platform/reporting/printerchoice.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"
#include "platform/reporting/printqueue.h"

namespace reporting {

namespace {

std::optional<PrintDestination> folder(const QString& path) {
  // A print folder that is there keeps the access the lab gave it (one shared with others stays
  // shared); one made here is private. The files printed into it are private either way.
  if (!platform::FileAccess::makeFolder(path, platform::FileAccess::WhenThere::Keep)) return std::nullopt;
  const QFileInfo info(path);
  if (!info.isDir() || !info.isWritable()) return std::nullopt;
  return PrintDestination{PrintDestination::Kind::Folder, info.absoluteFilePath(), QString()};
}

}  // namespace

std::optional<PrintDestination> PrinterChoice::current() {
  const std::optional<QString> configured =
      platform::SettingsStore::value(QStringLiteral("Paths"), QString::fromLatin1(kFolderKey));
  if (configured && !configured->trimmed().isEmpty()) return folder(configured->trimmed());
  const PrintQueue::DefaultQueue queue = PrintQueue::defaultQueue();
  if (queue.name) return PrintDestination{PrintDestination::Kind::Queue, *queue.name, QString()};
  std::optional<PrintDestination> fallback =
      folder(QFileInfo(platform::SettingsStore::filePath()).dir().filePath(QStringLiteral("printouts")));
  if (fallback) fallback->why = queue.why;
  return fallback;
}

QString PrinterChoice::describe(const PrintDestination& destination) {
  if (destination.kind == PrintDestination::Kind::Queue) return QStringLiteral("printer queue %1").arg(destination.name);
  const QString files = QStringLiteral("PDF files in %1").arg(destination.name);
  return destination.why.isEmpty() ? files : QStringLiteral("%1 (no printer queue: %2)").arg(files, destination.why);
}

}  // namespace reporting
