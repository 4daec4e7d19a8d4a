#pragma once
// The backup runs a test makes and the folders it moves about: shared by the host's and the backup
// program's road tests, which both play a lab's folder with its backups.
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QThread>

namespace roadtest {

// Waits until the clock's second is past the moment (14 digits, as the copies' names give it).
inline void waitPastSecond(const QString& moment) {
  while (QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) <= moment) QThread::msleep(20);
}

// The moments of the backup runs in the folder, oldest first, as the main database's copies name them.
inline QStringList runMoments(const QString& backups) {
  QStringList moments;
  for (const QString& name : QDir(backups).entryList({QStringLiteral("VARENLUX1000??????????????.bak")}, QDir::Files, QDir::Name))
    moments << name.mid(12, 14);
  return moments;
}

// Moves every entry of the folder `from` into the folder `to`; false when one cannot be moved.
inline bool moveEntries(const QString& from, const QString& to) {
  for (const QString& name : QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (!QDir().rename(QDir(from).filePath(name), QDir(to).filePath(name))) return false;
  return true;
}

}  // namespace roadtest
