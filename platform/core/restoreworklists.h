#pragma once
// The lists of the work restores took away since the last start. Each restore that sets the main
// database aside writes, beside the folder it set it aside in, the list before-restore-<time>.
// work-after-backup.txt (the samples of the lab's data that the data it put back lacks) and the note
// restore-work-list in the data folder names each such list, one a line, until a start has said them.
// Beside each list lies its record (the list's name, ".record" for ".txt"): key=value lines naming the
// main database the list was measured against (`base=`, the lab's data), the backup copy put back
// (`copy=`) and, when the restore replaced only what the restore before it had put back (no work done
// on it since), that restore's list (`takes-back=`): the later list is measured against the same lab's
// data and covers it, so only the later one names work the data lacks.
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class RestoreWorkLists {
 public:
  static constexpr const char* kNoteName = "restore-work-list";

  struct Record {
    QString base;       // the main database the list was measured against
    QString copy;       // the backup copy the restore put back
    QString takesBack;  // the list of the restore before, which this one covers (empty: none)
  };

  // The record's path of the list at `list`.
  static QString recordOf(const QString& list);
  // The record of the list at `list`; none when it is missing, cannot be read or names no base or copy.
  static std::optional<Record> readRecord(const QString& list);
  // Writes the record of the list at `list` whole; answers why it could not be (empty when written).
  static QString writeRecord(const QString& list, const Record& record);

  // The lists the note at `note` names, in the order the restores wrote them (none without a note);
  // answers why it cannot be read in `problem`.
  static QStringList noted(const QString& note, QString* problem = nullptr);
  // Of `lists` (as noted), those whose work the data lacks: each that no other of them takes back (all of
  // them when each is taken back, which only records edited by hand can say).
  static QStringList standing(const QStringList& lists);
};

}  // namespace platform
