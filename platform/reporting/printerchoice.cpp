#include "platform/reporting/printerchoice.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>

#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"

namespace reporting {

namespace {

std::optional<PrintDestination> folder(const QString& path) {
  // A print folder that is there keeps the access the lab gave it (one shared with others stays
  // shared); one made here is private. The files printed into it are private either way.
  if (!platform::FileAccess::makeFolder(path, platform::FileAccess::WhenThere::Keep)) return std::nullopt;
  const QFileInfo info(path);
  if (!info.isDir() || !info.isWritable()) return std::nullopt;
  return PrintDestination{PrintDestination::Kind::Folder, info.absoluteFilePath()};
}

}  // namespace

std::optional<PrintDestination> PrinterChoice::current() {
  const std::optional<QString> configured =
      platform::SettingsStore::value(QStringLiteral("Paths"), QString::fromLatin1(kFolderKey));
  if (configured && !configured->trimmed().isEmpty()) return folder(configured->trimmed());
  const QPrinterInfo queue = QPrinterInfo::defaultPrinter();
  if (!queue.isNull() && !queue.printerName().isEmpty())
    return PrintDestination{PrintDestination::Kind::Queue, queue.printerName()};
  return folder(QFileInfo(platform::SettingsStore::filePath()).dir().filePath(QStringLiteral("printouts")));
}

QString PrinterChoice::describe(const PrintDestination& destination) {
  return destination.kind == PrintDestination::Kind::Queue ? QStringLiteral("printer queue %1").arg(destination.name)
                                                           : QStringLiteral("PDF files in %1").arg(destination.name);
}

}  // namespace reporting
