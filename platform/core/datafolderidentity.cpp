#include "platform/core/datafolderidentity.h"

#include "platform/core/error.h"
#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A file access error as the runtime numbers it (Path/File access error).
constexpr int32_t kPathFileAccess = 75;
// The line that says the file lists the runs the folder made, and the start of each run's line.
constexpr const char* kRunsListed = "listed";
constexpr const char* kRunKey = "run=";

// The first line of a file, trimmed; empty when it cannot be read.
QString firstLineOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readLine(256)).trimmed();
}

// Held while the folder's file is read and written again, so that two backup runs of one folder at once
// (into two backup folders, by two accounts) never lose each other's run from its list: a lock (flock) on
// the file itself, taken again when the file was replaced while it waited. A file not there holds nothing.
class IdentityFileLock {
 public:
  explicit IdentityFileLock(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    for (;;) {
      m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
      if (m_fd < 0) return;
      int locked = 0;
      while ((locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      struct stat held {};
      struct stat named {};
      if (locked != 0 || (::fstat(m_fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
                          held.st_ino == named.st_ino))
        return;
      ::close(m_fd);
    }
  }
  ~IdentityFileLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  IdentityFileLock(const IdentityFileLock&) = delete;
  IdentityFileLock& operator=(const IdentityFileLock&) = delete;

 private:
  int m_fd = -1;
};

Error identityError(const QString& file, const QString& why) {
  return Error(kPathFileAccess, QString(), QStringLiteral("Path/File access error: %1 %2").arg(file, why));
}

}  // namespace

QString DataFolderIdentity::pathOf(const QString& folder) {
  const QString real = QFileInfo(folder).canonicalFilePath();
  return real.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : real;
}

QString DataFolderIdentity::inodeOf(const QString& folder) {
  struct stat st {};
  if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return QString();
  return QStringLiteral("%1:%2").arg(static_cast<qulonglong>(st.st_dev)).arg(static_cast<qulonglong>(st.st_ino));
}

QString DataFolderIdentity::machineId() {
  const QString named = qEnvironmentVariable(kMachineIdFileVariable);
  const QStringList files = named.isEmpty() ? QStringList{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}
                                            : QStringList{named};
  for (const QString& path : files)
    if (const QString id = firstLineOf(path); !id.isEmpty()) return id;
  return QString();
}

QString DataFolderIdentity::hostName() {
  const QString named = qEnvironmentVariable(kHostNameVariable);
  return named.isEmpty() ? QSysInfo::machineHostName() : named;
}

QString DataFolderIdentity::bootId() {
  const QString named = qEnvironmentVariable(kBootIdFileVariable);
  return firstLineOf(named.isEmpty() ? QStringLiteral("/proc/sys/kernel/random/boot_id") : named);
}

DataFolderIdentity::Kinship DataFolderIdentity::kinship(const Record& record, const QString& path, const QString& inode) {
  // Another machine's folder, wherever it lies here, is a copy: a device and inode, or a path, tell
  // nothing across machines. (A file of an earlier build names no machine.)
  const QString machine = machineId();
  if (!record.machine.isEmpty() && !machine.isEmpty() && record.machine != machine) return Kinship::None;
  const bool samePath = record.path == path;
  const bool sameInode = !inode.isEmpty() && record.inode == inode;
  if (samePath && sameInode) return Kinship::Same;
  if (sameInode) return Kinship::Moved;
  // At the recorded path but not the recorded folder: the folder itself put back there (the original
  // gone), or a copy put in the place of an original that was renamed beside it, which keeps the id.
  if (samePath) return originalBeside(record) ? Kinship::None : Kinship::Moved;
  return Kinship::None;
}

bool DataFolderIdentity::originalBeside(const Record& record) {
  if (record.inode.isEmpty()) return false;
  const QDir parent = QFileInfo(record.path).dir();
  for (const QString& name : parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    const QString candidate = parent.filePath(name);
    if (inodeOf(candidate) != record.inode) continue;
    QString failure;
    const std::optional<Record> its = recordIn(QDir(candidate).filePath(QLatin1String(kFileName)), failure);
    if (its && its->id == record.id) return true;
  }
  return false;
}

namespace {

QString identityValueOf(const QStringList& lines, const QString& key) {
  for (const QString& line : lines)
    if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
  return QString();
}

bool holdsKey(const QStringList& lines, const char* key) {
  const QString start = QString::fromLatin1(key) + QLatin1Char('=');
  for (const QString& line : lines)
    if (line.startsWith(start)) return true;
  return false;
}

}  // namespace

std::optional<DataFolderIdentity::Record> DataFolderIdentity::recordIn(const QString& file, QString& failure) {
  QFile in(file);
  if (!in.exists()) return std::nullopt;
  if (!in.open(QIODevice::ReadOnly)) {
    failure = QStringLiteral("cannot be read: %1").arg(in.errorString());
    return std::nullopt;
  }
  const QByteArray content = in.readAll();
  const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
  Record record{identityValueOf(lines, QStringLiteral("id")), identityValueOf(lines, QStringLiteral("machine")),
                identityValueOf(lines, QStringLiteral("path")), identityValueOf(lines, QStringLiteral("inode")),
                identityValueOf(lines, QStringLiteral("runs")) == QLatin1String(kRunsListed), {}};
  QString unreadRun;
  for (const QString& line : lines) {
    if (!line.startsWith(QLatin1String(kRunKey))) continue;
    const QStringList parts = line.mid(int(qstrlen(kRunKey))).split(QLatin1Char(' '));
    bool isNumber = false;
    const qint64 number = parts.size() == 3 ? parts.at(0).toLongLong(&isNumber) : -1;
    if (!isNumber || number < 0 || parts.at(1).size() != 14 || parts.at(2).isEmpty()) {
      unreadRun = line;
      break;
    }
    record.runs.append({parts.at(2), number, parts.at(1)});
  }
  // The file is written whole, its lines each ended: one that is not was emptied or cut since.
  QString damage;
  if (content.isEmpty()) {
    damage = QStringLiteral("is empty");
  } else if (!content.endsWith('\n')) {
    damage = QStringLiteral("is cut short (its last line has no line break)");
  } else if (!holdsKey(lines, "id")) {
    failure = QStringLiteral("holds no id= line: it is not this system's");
    return std::nullopt;
  } else if (record.id.isEmpty() || !holdsKey(lines, "path") || !holdsKey(lines, "inode")) {
    damage = QStringLiteral("is cut short (it holds no id, path= or inode= line)");
  } else if (!unreadRun.isEmpty()) {
    damage = QStringLiteral("holds a line of a backup run that cannot be read (%1)").arg(unreadRun);
  }
  if (damage.isEmpty()) return record;
  const QString folder = QFileInfo(file).absolutePath();
  failure = QStringLiteral(
                "%1: it is damaged, and which data folder it was made for cannot be told (the file is left as it is). If "
                "this folder is the one it was made for, not a copy of another, write the file again with the lines id=%2, "
                "machine=%3, path=%4 and inode=%5 (the id is the folder-id= of this folder's backup run records, "
                "VARENLUX1000<moment>.run in its backup folder); if it is a copy of another folder, remove the file: the "
                "folder takes an id of its own at its next backup run")
                .arg(damage, record.id.isEmpty() ? QStringLiteral("<its id>") : record.id, machineId(), pathOf(folder),
                     inodeOf(folder));
  return std::nullopt;
}

QString DataFolderIdentity::of(const QString& folder) {
  QString failure;
  const std::optional<Record> record = recordIn(QDir(folder).filePath(QLatin1String(kFileName)), failure);
  if (!record) return QString();
  return kinship(*record, pathOf(folder), inodeOf(folder)) == Kinship::None ? QString() : record->id;
}

QString DataFolderIdentity::problemOf(const QString& folder) {
  const QString file = QDir(folder).filePath(QLatin1String(kFileName));
  QString failure;
  recordIn(file, failure);
  return failure.isEmpty() ? QString() : identityError(file, failure).description();
}

QString DataFolderIdentity::claim(const QString& folder) {
  const QString file = QDir(folder).filePath(QLatin1String(kFileName));
  const IdentityFileLock lock(file);
  QString failure;
  std::optional<Record> record = recordIn(file, failure);
  if (!failure.isEmpty()) throw identityError(file, failure);
  const QString path = pathOf(folder);
  const QString inode = inodeOf(folder);
  const QString machine = machineId();
  const Kinship kin = record ? kinship(*record, path, inode) : Kinship::None;
  // The same folder keeps its file as it is, once it names this machine.
  if (kin == Kinship::Same && record->machine == machine) return record->id;
  // A folder moved keeps its id and the runs it made; one with none of its own yet takes a new one (a
  // copy's list is the runs of the folder it was copied from: it starts its own).
  Record written{kin == Kinship::None ? QUuid::createUuid().toString(QUuid::WithoutBraces) : record->id, machine, path, inode,
                 kin != Kinship::None && record->listed, kin == Kinship::None ? QList<MadeRun>() : record->runs};
  if (const auto failure = WholeFile::write(file, contentOf(written)))
    throw identityError(file, QStringLiteral("cannot be written: ") + failure->reason);
  return written.id;
}

QByteArray DataFolderIdentity::contentOf(const Record& record) {
  QString content = QStringLiteral("id=%1\nmachine=%2\npath=%3\ninode=%4\n").arg(record.id, record.machine, record.path, record.inode);
  if (record.listed) content += QStringLiteral("runs=%1\n").arg(QLatin1String(kRunsListed));
  for (const MadeRun& run : record.runs)
    content += QStringLiteral("%1%2 %3 %4\n").arg(QLatin1String(kRunKey)).arg(run.number).arg(run.moment, run.id);
  return content.toUtf8();
}

std::optional<QList<DataFolderIdentity::MadeRun>> DataFolderIdentity::runsMade(const QString& folder) {
  QString failure;
  const std::optional<Record> record = recordIn(QDir(folder).filePath(QLatin1String(kFileName)), failure);
  if (!record || !record->listed || kinship(*record, pathOf(folder), inodeOf(folder)) == Kinship::None) return std::nullopt;
  return record->runs;
}

QString DataFolderIdentity::recordRun(const QString& folder, qint64 number, const QString& moment, const QList<MadeRun>& earlier,
                                      bool newId) {
  const QString file = QDir(folder).filePath(QLatin1String(kFileName));
  const IdentityFileLock lock(file);
  QString failure;
  std::optional<Record> record = recordIn(file, failure);
  if (!failure.isEmpty()) throw identityError(file, failure);
  if (!record || kinship(*record, pathOf(folder), inodeOf(folder)) == Kinship::None)
    throw identityError(file, QStringLiteral("is not this data folder's own: its backup run cannot be listed in it"));
  if (!record->listed) record->runs = earlier;
  record->listed = true;
  if (newId) record->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  record->runs.append({record->id, number, moment});
  if (const auto written = WholeFile::write(file, contentOf(*record)))
    throw identityError(file, QStringLiteral("cannot be written: ") + written->reason);
  return record->id;
}

}  // namespace platform
