#include "platform/core/restoremarker.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/storefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

namespace platform {

namespace {

// A path as a shell takes it back: quoted unless it is made of plain characters only.
QString markerShellWord(const QString& path) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%=,-]+$"));
  if (plain.match(path).hasMatch()) return path;
  return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

QString recoveryCommands(const QString& settings) {
  const QString start = QStringLiteral("%1=%2 scripts/restore-backup.sh")
                            .arg(QLatin1String(SettingsStore::kLocationVariable), markerShellWord(settings));
  return QStringLiteral("Finish it with: %1 --finish   or undo it with: %1 --undo").arg(start);
}

// The marker's keys, or the reason it cannot be read.
struct MarkerRead {
  QMap<QString, QString> values;
  QString problem;
};

MarkerRead readMarker(const QString& path) {
  MarkerRead read;
  if (QFileInfo(path).isDir()) {
    read.problem = QStringLiteral("it is a folder");
    return read;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    read.problem = file.errorString();
    return read;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    read.problem = file.errorString();
    return read;
  }
  // A value is the rest of its line, as written (a path may hold spaces at either end).
  for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals > 0 && !read.values.contains(line.left(equals))) read.values.insert(line.left(equals), line.mid(equals + 1));
  }
  for (const char* key : {"aside", "settings"}) {
    const QString value = read.values.value(QLatin1String(key));
    if (value.isEmpty()) {
      read.problem = QStringLiteral("it names no %1").arg(QLatin1String(key));
      return read;
    }
    if (!QDir::isAbsolutePath(value)) {
      read.problem = QStringLiteral("its %1 %2 is no absolute path").arg(QLatin1String(key), value);
      return read;
    }
  }
  // The run's moment and the aside folder as the restore writes them: a marker that names others (empty,
  // cut, edited by hand) is one --finish and --undo refuse.
  static const QRegularExpression moment(QStringLiteral("^[0-9]{14}$"));
  if (!moment.match(read.values.value(QStringLiteral("run"))).hasMatch()) {
    read.problem = QStringLiteral("it names no backup run (run=%1)").arg(read.values.value(QStringLiteral("run")));
    return read;
  }
  const QString aside = read.values.value(QStringLiteral("aside"));
  if (!aside.section(QLatin1Char('/'), -1).startsWith(QLatin1String(RestoreMarker::kAsidePrefix))) {
    read.problem = QStringLiteral("its aside %1 is no before-restore-<time> folder beside the databases").arg(aside);
    return read;
  }
  return read;
}

}  // namespace

void RestoreMarker::refuseIn(const QString& folder) {
  if (folder.trimmed().isEmpty()) return;
  const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
  const QString path = QDir(clean).filePath(QString::fromLatin1(kFileName));
  const QFileInfo marker(path);
  if (!marker.exists() && !marker.isSymLink()) return;
  const MarkerRead read = readMarker(path);
  if (!read.problem.isEmpty())
    throw Error(kCutShort, QStringLiteral("RestoreMarker"),
                QStringLiteral("a restore of the databases in %1 was cut short, and its marker %2 cannot be used (%3): "
                               "scripts/restore-backup.sh --finish and --undo refuse it. Check the newest %4<time> folder in "
                               "%1: it holds the lab's databases the restore set aside, with their -wal and -shm files. Move "
                               "each file in it back into %1, replacing the file of that name there (a database that is not "
                               "in it is the lab's own, which the restore had not reached, or one the restore put where there "
                               "was none: remove that one), then remove the emptied folder and the marker (rm -r -- %5) "
                               "(nothing was opened or made there)")
                    .arg(clean, path, read.problem, QLatin1String(kAsidePrefix), markerShellWord(path)));
  throw Error(kCutShort, QStringLiteral("RestoreMarker"),
              QStringLiteral("a restore of the databases in %1 was cut short (its marker %2 is still there); the databases "
                             "it set aside are in %3. %4 (nothing was opened or made there)")
                  .arg(clean, path, read.values.value(QStringLiteral("aside")),
                       recoveryCommands(read.values.value(QStringLiteral("settings")))));
}

void RestoreMarker::refuseForStore(const QString& folder) {
  refuseIn(folder);
  refuseIn(QFileInfo(SettingsStore::filePath()).absolutePath());
  refuseIn(StoreFolder::namedFolder());
}

}  // namespace platform
