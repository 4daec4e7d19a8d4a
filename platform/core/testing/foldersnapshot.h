#pragma once
// Every file below a folder with its bytes: two snapshots are equal when nothing in the folder was
// made, removed or changed in between.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

namespace platform::testing {

inline QMap<QString, QByteArray> snapshotOf(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    files.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)"));
  }
  return files;
}

}  // namespace platform::testing
