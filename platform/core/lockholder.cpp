#include "platform/core/lockholder.h"

#include "platform/core/accountname.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

QByteArray fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

qint64 LockHolder::processOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10955211 0 EOF" (a waiter's line has "->" before the kind).
  const QString id = QStringLiteral("%1:%2:%3")
                         .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                         .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                         .arg(static_cast<qulonglong>(st.st_ino));
  for (const QByteArray& line : fileText(QStringLiteral("/proc/locks")).split('\n')) {
    const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 6 || fields.at(1) != QLatin1String("FLOCK") || fields.at(5) != id) continue;
    bool isNumber = false;
    const qint64 pid = fields.at(4).toLongLong(&isNumber);
    if (isNumber && pid > 0) return pid;
  }
  return 0;
}

QString LockHolder::of(const QString& path) {
  const qint64 pid = processOf(path);
  if (pid == 0) return QStringLiteral("a process the system does not name");
  const QString proc = QStringLiteral("/proc/%1/").arg(pid);
  QString account;
  for (const QByteArray& line : fileText(proc + QStringLiteral("status")).split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    bool isNumber = false;
    const uint uid = QString::fromLatin1(line.mid(4)).split(QLatin1Char('\t'), Qt::SkipEmptyParts).value(0).toUInt(&isNumber);
    if (isNumber) account = AccountName::of(uid);
  }
  QByteArray command = fileText(proc + QStringLiteral("cmdline"));
  if (command.endsWith('\0')) command.chop(1);
  command.replace('\0', ' ');
  return QStringLiteral("process %1 of the account %2 (%3)")
      .arg(pid)
      .arg(account.isEmpty() ? QStringLiteral("that cannot be read") : account,
           command.isEmpty() ? QStringLiteral("its command cannot be read") : QString::fromLocal8Bit(command));
}

}  // namespace platform
