#pragma once
// Every file below a folder with its bytes: two snapshots are equal when nothing in the folder was
// made, removed or changed in between. stateOf() also holds the folders and what a listing shows of
// each entry (mode, owner's group, size, the time of its last change), so that a narrowed mode or a file
// written with the same bytes counts as a change too.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <sys/stat.h>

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

// Each entry below `folder` (the folder itself as ".") with its mode, group, size, modification and
// status-change time (nanoseconds) and, for a file, the SHA-256 of its bytes.
inline QMap<QString, QString> stateOf(const QString& folder) {
  QMap<QString, QString> entries;
  const auto add = [&](const QString& path, const QString& name) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
      entries.insert(name, QStringLiteral("(no status)"));
      return;
    }
    QString line = QStringLiteral("mode %1 group %2 size %3 modified %4.%5 changed %6.%7")
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_gid)
                       .arg(st.st_size)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'))
                       .arg(st.st_ctim.tv_sec)
                       .arg(st.st_ctim.tv_nsec, 9, 10, QLatin1Char('0'));
    if (S_ISREG(st.st_mode)) {
      QFile file(path);
      line += QStringLiteral(" sha256 ") + (file.open(QIODevice::ReadOnly)
                                               ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                                               : QStringLiteral("(unread)"));
    }
    entries.insert(name, line);
  };
  add(folder, QStringLiteral("."));
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    add(path, QDir(folder).relativeFilePath(path));
  }
  return entries;
}

// The entries whose state differs between two stateOf() answers, one a line, for a failure message.
inline QString stateChanges(const QMap<QString, QString>& before, const QMap<QString, QString>& after) {
  QString changes;
  for (auto it = before.begin(); it != before.end(); ++it)
    if (after.value(it.key()) != it.value())
      changes += QStringLiteral("%1: %2 -> %3\n").arg(it.key(), it.value(), after.value(it.key(), QStringLiteral("(gone)")));
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key())) changes += QStringLiteral("%1: made (%2)\n").arg(it.key(), it.value());
  return changes;
}

}  // namespace platform::testing
