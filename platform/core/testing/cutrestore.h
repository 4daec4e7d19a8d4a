#pragma once
// A data folder as a restore that was killed on its way leaves it: the marker restore-under-way in the
// folder, as the restore script writes it (key=value lines: aside, run, backups, settings), and the
// folder of the databases it set aside beside them.
#include "platform/core/restoremarker.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace platform::testing {

struct CutRestore {
  QString marker;  // the marker's file
  QString aside;   // the folder of the databases set aside
};

// Writes the marker into `folder` (and makes its aside folder); an empty marker file name when it could
// not be written.
inline CutRestore cutRestoreIn(const QString& folder, const QString& settings, const QString& backups) {
  const QDir data(folder);
  CutRestore cut{data.filePath(QString::fromLatin1(RestoreMarker::kFileName)),
                 data.filePath(QStringLiteral("before-restore-20261214153000"))};
  QFile file(cut.marker);
  const QByteArray text = QStringLiteral("aside=%1\nrun=20261214120000\nbackups=%2\nsettings=%3\n")
                              .arg(cut.aside, backups, settings)
                              .toUtf8();
  if (!QDir().mkpath(cut.aside) || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
    cut.marker.clear();
  return cut;
}

}  // namespace platform::testing
