#include "platform/core/datafolderidentity.h"

#include "platform/core/error.h"
#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace platform {

namespace {

// A file access error as the runtime numbers it (Path/File access error).
constexpr int32_t kPathFileAccess = 75;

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

DataFolderIdentity::Kinship DataFolderIdentity::kinship(const Record& record, const QString& path, const QString& inode) {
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

}  // namespace

std::optional<DataFolderIdentity::Record> DataFolderIdentity::recordIn(const QString& file, QString& failure) {
  QFile in(file);
  if (!in.exists()) return std::nullopt;
  if (!in.open(QIODevice::ReadOnly)) {
    failure = QStringLiteral("cannot be read: %1").arg(in.errorString());
    return std::nullopt;
  }
  const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
  return Record{identityValueOf(lines, QStringLiteral("id")), identityValueOf(lines, QStringLiteral("path")),
                identityValueOf(lines, QStringLiteral("inode"))};
}

QString DataFolderIdentity::of(const QString& folder) {
  QString failure;
  const std::optional<Record> record = recordIn(QDir(folder).filePath(QLatin1String(kFileName)), failure);
  if (!record || record->id.isEmpty()) return QString();
  return kinship(*record, pathOf(folder), inodeOf(folder)) == Kinship::None ? QString() : record->id;
}

QString DataFolderIdentity::claim(const QString& folder) {
  const QString file = QDir(folder).filePath(QLatin1String(kFileName));
  QString failure;
  std::optional<Record> record = recordIn(file, failure);
  if (!failure.isEmpty()) throw identityError(file, failure);
  if (record && record->id.isEmpty()) throw identityError(file, QStringLiteral("holds no id= line: it is not this system's"));
  const QString path = pathOf(folder);
  const QString inode = inodeOf(folder);
  const Kinship kin = record ? kinship(*record, path, inode) : Kinship::None;
  if (kin == Kinship::Same) return record->id;
  // A folder moved keeps its id; one with none of its own yet takes a new one.
  const QString id = kin == Kinship::Moved ? record->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QByteArray content = QStringLiteral("id=%1\npath=%2\ninode=%3\n").arg(id, path, inode).toUtf8();
  if (const auto written = WholeFile::write(file, content)) throw identityError(file, QStringLiteral("cannot be written: ") + written->reason);
  return id;
}

}  // namespace platform
