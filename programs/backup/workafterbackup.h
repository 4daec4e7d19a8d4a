#pragma once
// The work a restore takes away: the samples of the main database it sets aside that were begun or
// finished after the backup copy it puts back was made. Told by the data, never by a clock: a sample
// whose key is beyond the copy's highest was begun after it; one the copy holds whose status, or the
// status of one of its results, differs (a result beyond the copy's highest is one the copy lacks) was
// run on or finished after it. Each is named by its key, its accession number and the tests of those
// results, so that the lab knows what to run again and what reports and the LIS already have.
#include "platform/core/restoreworklists.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace safekeep {

class WorkAfterBackup {
 public:
  struct Sample {
    int64_t key = 0;
    QString accession;
    bool begunAfter = false;  // its key is beyond the copy's highest
    bool finished = false;    // finished in the database set aside
    QStringList tests;        // of its results begun or changed after the copy, in the order they were made
  };

  // The samples of the main database at `setAside` (read only) begun or changed after the copy at
  // `backupCopy` (read only), in the order they were made. Raises the engine's error naming the file.
  static std::vector<Sample> of(const QString& setAside, const QString& backupCopy);
  // What the list `list` of a restore that sets `setAside` aside and puts `copy` back is measured against:
  // `setAside`, or, when the last list the note `note` names (of a restore since the last start, `list`
  // itself left out) was measured against data still there and `setAside` holds no work beyond the copy
  // that restore put back, the data that list was measured against, whose list the new one takes back.
  // A record that cannot be read, a database or copy gone or unreadable keep `setAside`: the lists then
  // name more, never less.
  static platform::RestoreWorkLists::Record measuredAgainst(const QString& setAside, const QString& copy, const QString& list,
                                                            const QString& note);
  // One line for a sample: "sample 19, accession PAT-4-1: TSH, CORT (begun after the backup; finished)".
  static QString line(const Sample& sample);
};

}  // namespace safekeep
