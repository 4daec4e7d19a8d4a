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

#include <utility>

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

}  // namespace

RestoreMarker::Contents RestoreMarker::read(const QString& folder) {
  Contents read;
  const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
  const QString path = QDir(clean).filePath(QString::fromLatin1(kFileName));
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
  // A value is the rest of its line, as written (a path may hold spaces at either end); a key's first
  // line counts.
  QMap<QString, QString> values;
  for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals > 0 && !values.contains(line.left(equals))) values.insert(line.left(equals), line.mid(equals + 1));
  }
  read.aside = values.value(QStringLiteral("aside"));
  read.run = values.value(QStringLiteral("run"));
  read.backups = values.value(QStringLiteral("backups"));
  read.settings = values.value(QStringLiteral("settings"));
  for (const auto& [key, value] : {std::pair{"aside", read.aside}, std::pair{"settings", read.settings}}) {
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
  if (!moment.match(read.run).hasMatch()) {
    read.problem = QStringLiteral("it names no backup run (run=%1)").arg(read.run);
    return read;
  }
  const qsizetype slash = read.aside.lastIndexOf(QLatin1Char('/'));
  const QString asideName = read.aside.mid(slash + 1);
  if (QDir::cleanPath(read.aside.left(slash)) != clean || !asideName.startsWith(QLatin1String(kAsidePrefix)) ||
      asideName.size() == static_cast<qsizetype>(qstrlen(kAsidePrefix))) {
    read.problem = QStringLiteral("its aside %1 is no before-restore-<time> folder beside the databases").arg(read.aside);
    return read;
  }
  // Never a link: the databases moved back from it would be another folder's.
  const QFileInfo aside(read.aside);
  if (aside.isSymLink()) {
    read.problem = QStringLiteral("its aside %1 is a link (to %2), not the folder the restore made").arg(read.aside, aside.symLinkTarget());
    return read;
  }
  if (aside.exists() && !aside.isDir()) {
    read.problem = QStringLiteral("its aside %1 is no folder").arg(read.aside);
    return read;
  }
  static const QStringList databases{QStringLiteral("PATH_TO_MAINDB"), QStringLiteral("PATH_TO_ERRORSDB"),
                                     QStringLiteral("PATH_TO_LANGDB")};
  const QString absent = values.value(QStringLiteral("absent"));
  read.absent = absent.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < read.absent.size(); ++i) {
    if (!databases.contains(read.absent[i]) || read.absent.indexOf(read.absent[i]) != i) {
      read.problem = QStringLiteral("it names no database of this data folder as absent (absent=%1)").arg(absent);
      return read;
    }
  }
  return read;
}

void RestoreMarker::refuseIn(const QString& folder) {
  if (folder.trimmed().isEmpty()) return;
  const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
  const QString path = QDir(clean).filePath(QString::fromLatin1(kFileName));
  const QFileInfo marker(path);
  if (!marker.exists() && !marker.isSymLink()) return;
  const Contents read = RestoreMarker::read(clean);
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
                  .arg(clean, path, read.aside, recoveryCommands(read.settings)));
}

void RestoreMarker::refuseForStore(const QString& folder) {
  refuseIn(folder);
  refuseIn(QFileInfo(SettingsStore::filePath()).absolutePath());
  refuseIn(StoreFolder::namedFolder());
}

}  // namespace platform
