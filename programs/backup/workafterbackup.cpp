/*
 * Compares the main database a restore sets aside with the backup copy it puts back, and lists the
 * samples whose work the restore takes away. It uses one read-only connection with the copy
 * attached as schema backup. of runs the sample query first, then the result query, adding each
 * changed result's test name to the sample it belongs to. measuredAgainst uses of to decide
 * whether a new restore's list may keep the base of the previous one. line renders one sample as a
 * line of that list.
 */
#include "programs/backup/workafterbackup.h"

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/db/databasehandle.h"

#include <sqlite3.h>

#include <QFileInfo>

namespace safekeep {

namespace {

// A NULL column gives a null pointer from sqlite3_column_text and becomes an empty QString; other
// text is read as UTF-8.
QString columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// The results of the database set aside that the copy lacks or holds with another status.
const char* const kChangedResults =
    "SELECT r.Res_ID, r.Res_SamplesID, coalesce(t.Tests_Name, '(kit ' || r.Res_KitsID || ')') FROM Results r "
    "LEFT JOIN Kits k ON k.Kits_ID = r.Res_KitsID LEFT JOIN Tests t ON t.Tests_ID = k.Kits_TestsID "
    "WHERE r.Res_Status IS NOT (SELECT c.Res_Status FROM backup.Results c WHERE c.Res_ID = r.Res_ID) ORDER BY r.Res_ID";
// The samples the copy lacks or holds with another status, and those of the results above.
const char* const kChangedSamples =
    "SELECT s.Sam_ID, s.Sam_AccessionNum, s.Sam_ID > coalesce((SELECT max(c.Sam_ID) FROM backup.Samples c), 0), "
    "s.Sam_Status >= ?1 FROM Samples s "
    "WHERE s.Sam_Status IS NOT (SELECT c.Sam_Status FROM backup.Samples c WHERE c.Sam_ID = s.Sam_ID) "
    "OR s.Sam_ID IN (SELECT r.Res_SamplesID FROM Results r "
    "WHERE r.Res_Status IS NOT (SELECT c.Res_Status FROM backup.Results c WHERE c.Res_ID = r.Res_ID)) "
    "ORDER BY s.Sam_ID";

}  // namespace

// The attach must come before both queries, which read backup.Samples and backup.Results; whatever
// DatabaseHandle raises while opening, attaching or querying reaches the caller.
std::vector<WorkAfterBackup::Sample> WorkAfterBackup::of(const QString& setAside, const QString& backupCopy) {
  // Read as it lies, nothing made beside it.
  const platform::db::DatabaseHandle db(platform::db::DatabaseHandle::readingUri(setAside), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, 5000);
  // The copy read as a file that cannot change: nothing is made beside it in the backup folder.
  db.forEachRow(QStringLiteral("ATTACH DATABASE ?1 AS backup"), {platform::db::DatabaseHandle::immutableUri(backupCopy)},
                [](sqlite3_stmt*) { return true; });
  std::vector<Sample> samples;
  // Column 2 compares the key with the copy's highest key, or 0 when the copy has no samples: with
  // a highest key of 18, sample 19 reads 1 and is begunAfter. Column 3 compares the status with
  // kFirstFinishedStatus, bound as ?1.
  db.forEachRow(QString::fromLatin1(kChangedSamples), {qlonglong(globals::kFirstFinishedStatus)}, [&](sqlite3_stmt* row) {
    samples.push_back({sqlite3_column_int64(row, 0), columnText(row, 1), sqlite3_column_int(row, 2) != 0,
                       sqlite3_column_int(row, 3) != 0, {}});
    return true;
  });
  db.forEachRow(QString::fromLatin1(kChangedResults), {}, [&](sqlite3_stmt* row) {
    const int64_t sample = sqlite3_column_int64(row, 1);
    // Each result's test goes to its sample once, so a second result of the same test leaves the
    // list unchanged; a missing kit or test row yields the "(kit N)" name.
    for (Sample& found : samples)
      if (found.key == sample && !found.tests.contains(columnText(row, 2))) found.tests << columnText(row, 2);
    return true;
  });
  return samples;
}

platform::RestoreWorkLists::Record WorkAfterBackup::measuredAgainst(const QString& setAside, const QString& copy,
                                                                    const QString& list, const QString& note) {
  // The default record keeps setAside as the base and takes back no list; every early return below
  // hands it back.
  platform::RestoreWorkLists::Record record{setAside, copy, {}};
  QStringList earlier = platform::RestoreWorkLists::noted(note);
  // Once the new list is removed, earlier.back() is the list of the previous restore the note
  // names.
  earlier.removeAll(list);
  if (earlier.isEmpty()) return record;
  const auto before = platform::RestoreWorkLists::readRecord(earlier.back());
  // Both earlier files must still exist, since of below reads the earlier copy and the record
  // would point at the earlier base.
  if (!before || !QFileInfo(before->base).isFile() || !QFileInfo(before->copy).isFile()) return record;
  try {
    // Any sample in setAside changed beyond the earlier copy would be missing from that restore's
    // base, so setAside stays; a read failure keeps it too.
    if (!of(setAside, before->copy).empty()) return record;
  } catch (const platform::Error&) {
    return record;
  }
  // The base and the list taken back come from the earlier record, while copy stays the new one.
  record.base = before->base;
  record.takesBack = earlier.back();
  return record;
}

// Placeholders for an empty accession or no tests keep every line the same shape; key 19, PAT-4-1,
// TSH and CORT, begunAfter and finished give the header's example.
QString WorkAfterBackup::line(const Sample& sample) {
  return QStringLiteral("sample %1, accession %2: %3 (%4; %5)")
      .arg(sample.key)
      .arg(sample.accession.isEmpty() ? QStringLiteral("(none)") : sample.accession,
           sample.tests.isEmpty() ? QStringLiteral("no test") : sample.tests.join(QStringLiteral(", ")),
           sample.begunAfter ? QStringLiteral("begun after the backup") : QStringLiteral("run on after the backup"),
           sample.finished ? QStringLiteral("finished") : QStringLiteral("not finished"));
}

}  // namespace safekeep
