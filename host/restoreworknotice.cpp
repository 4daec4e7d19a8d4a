#include "host/restoreworknotice.h"

#include "database/eventlognotices.h"
#include "platform/core/restoreworklists.h"

#include <QDir>
#include <QFile>

namespace host {

namespace {
// A warning: the lab has work to run again.
constexpr int16_t kWarning = 1;
}  // namespace

QStringList RestoreWorkNotice::announce(const QString& folder, const QString& eventLog) {
  const QString note = QDir(folder).filePath(QLatin1String(kFileName));
  QFile file(note);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("restore: the note %1 of the last restore cannot be read (%2): it names the list of the work "
                           "that restore took away, before-restore-<time>.work-after-backup.txt in %3")
                .arg(note, file.errorString(), folder)};
  // One line for each restore since the last start: every list whose work the data lacks is named, in one
  // entry; a list a later restore took back (it put back other data over what that restore had put back,
  // before any work was done on it) is covered by the later one.
  const QStringList lists = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  file.close();
  if (lists.isEmpty()) {
    QFile::remove(note);
    return {};
  }
  const QStringList standing = platform::RestoreWorkLists::standing(lists);
  const QString text =
      lists.size() == 1
          ? QStringLiteral("the backup copies were restored: the samples begun or run on after that backup, which the restore "
                           "took away (their reports and what the LIS was sent stay), are listed in %1")
                .arg(lists.front())
      : standing.size() == 1
          ? QStringLiteral("the backup copies were restored %1 times since the last start: the samples of the lab's data that the "
                           "data restored last lacks, begun or run on after its backup (their reports and what the LIS was sent "
                           "stay), are listed in %2 (it covers the lists of the restores before it, which put back data no work "
                           "was done on)")
                .arg(lists.size())
                .arg(standing.front())
          : QStringLiteral("the backup copies were restored %1 times since the last start: the samples begun or run on after "
                           "each restored backup, which each restore took away (their reports and what the LIS was sent stay), "
                           "are listed in %2")
                .arg(lists.size())
                .arg(standing.join(QStringLiteral(" and in ")));
  if (!strongbox::EventLogNotices::writeRowTo(eventLog, kNumber, kWarning, QString::fromLatin1(kSource), text))
    return {QStringLiteral("restore: %1 (not logged: the event log %2 cannot be written; said again at the next start)").arg(text, eventLog)};
  if (!QFile::remove(note))
    return {QStringLiteral("restore: %1 (logged; the note %2 could not be removed, so the next start logs it again)").arg(text, note)};
  return {QStringLiteral("restore: %1 (logged)").arg(text)};
}

}  // namespace host
