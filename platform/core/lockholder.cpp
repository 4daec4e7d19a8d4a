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

// The lines of /proc/locks on the file's inode, each split in its fields: "1: FLOCK  ADVISORY  WRITE 1234
// fe:00:10955211 0 EOF", "2: POSIX  ADVISORY  WRITE 1234 fe:00:10955211 120 120" (a waiter's line has "->"
// before the kind, and is left out).
QList<QStringList> locksOn(const QString& path) {
  QList<QStringList> found;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return found;
  const QString id = QStringLiteral("%1:%2:%3")
                         .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                         .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                         .arg(static_cast<qulonglong>(st.st_ino));
  for (const QByteArray& line : fileText(QStringLiteral("/proc/locks")).split('\n')) {
    const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() >= 8 && fields.at(5) == id) found << fields;
  }
  return found;
}

qint64 processField(const QStringList& fields) {
  bool isNumber = false;
  const qint64 pid = fields.at(4).toLongLong(&isNumber);
  return isNumber && pid > 0 ? pid : 0;
}

}  // namespace

qint64 LockHolder::processOf(const QString& path) {
  for (const QStringList& fields : locksOn(path))
    if (fields.at(1) == QLatin1String("FLOCK"))
      if (const qint64 pid = processField(fields)) return pid;
  return 0;
}

qint64 LockHolder::writerOfByte(const QString& path, qint64 offset) {
  for (const QStringList& fields : locksOn(path)) {
    if (fields.at(1) != QLatin1String("POSIX") || fields.at(3) != QLatin1String("WRITE")) continue;
    bool numbers = false;
    const qint64 from = fields.at(6).toLongLong(&numbers);
    if (!numbers || from > offset) continue;
    const qint64 to = fields.at(7) == QLatin1String("EOF") ? offset : fields.at(7).toLongLong(&numbers);
    if (numbers && to >= offset)
      if (const qint64 pid = processField(fields)) return pid;
  }
  return 0;
}

QString LockHolder::of(const QString& path) {
  const qint64 pid = processOf(path);
  if (pid == 0) return QStringLiteral("a process the system does not name");
  return process(pid);
}

QString LockHolder::process(qint64 pid) {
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
