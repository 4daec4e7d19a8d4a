// The work a restore takes away, told by the data: the samples of the database set aside begun after
// the backup copy (beyond its highest key) or run on after it (their status, or a result's, differs from
// the copy's, or a result the copy lacks), whatever their clock stamps say.
#include "programs/backup/workafterbackup.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/core/wholefile.h"
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"

#include <gtest/gtest.h>

#include <QDir>

using safekeep::WorkAfterBackup;
using safekeep::testing::BackupFixture;

namespace {

class WorkAfterBackupTest : public ::testing::Test, public BackupFixture {};

TEST_F(WorkAfterBackupTest, TheSamplesBegunOrRunOnAfterTheCopyAreNamedByKeyAccessionAndTest) {
  const QString test = db.scalar(QStringLiteral("SELECT Tests_Name FROM Tests JOIN Kits ON Kits_TestsID = Tests_ID WHERE Kits_ID = 1")).toString();
  ASSERT_FALSE(test.isEmpty());
  const int32_t finishedBefore = db.addSample(1, 20, 1, QStringLiteral("DONE-1"));
  db.addResult(finishedBefore, 1, 20);
  const int32_t pendingBefore = db.addSample(1, 0, 2, QStringLiteral("WAIT-1"));
  const int32_t pendingResult = db.addResult(pendingBefore, 1, 0);
  const QString copy = QDir(folder.path()).filePath(QStringLiteral("copy.bak"));
  platform::db::DatabaseMaintenance::copyDatabase(mainPath(), copy);

  // After the copy: the waiting sample's result finished, a new sample begun (its stamps set back a
  // year: the clock tells nothing), and a sample added and removed again.
  db.execute(QStringLiteral("UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?"), {pendingResult});
  db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?"), {pendingBefore});
  const int32_t begunAfter = db.addSample(1, 0, 3, QStringLiteral("NEW-1"));
  db.addResult(begunAfter, 1, 0);
  db.execute(QStringLiteral("UPDATE Samples SET Sam_TimeCreated = Sam_TimeCreated - 365 WHERE Sam_ID = ?"), {begunAfter});
  const int32_t removed = db.addSample(1, 0, 4, QStringLiteral("GONE-1"));
  db.execute(QStringLiteral("DELETE FROM Samples WHERE Sam_ID = ?"), {removed});

  const std::vector<WorkAfterBackup::Sample> samples = WorkAfterBackup::of(mainPath(), copy);
  QStringList lines;
  for (const auto& sample : samples) lines << WorkAfterBackup::line(sample);
  EXPECT_EQ(lines, QStringList({QStringLiteral("sample %1, accession WAIT-1: %2 (run on after the backup; finished)").arg(pendingBefore).arg(test),
                                QStringLiteral("sample %1, accession NEW-1: %2 (begun after the backup; not finished)").arg(begunAfter).arg(test)}));
  // Nothing changed since the copy: nothing to name.
  EXPECT_TRUE(WorkAfterBackup::of(copy, copy).empty());
}

// A restore over what the restore before it put back, no work done on that since (before the next start):
// its list is measured against the lab's data that restore measured against and takes that list back.
// Otherwise (work done since, no earlier list, an earlier record or copy that cannot be used) it is
// measured against the database it sets aside, naming more rather than less.
TEST_F(WorkAfterBackupTest, ARestoreOverWhatTheRestoreBeforePutBackIsMeasuredAgainstTheLabsDataBeforeIt) {
  const auto path = [&](const char* name) { return QDir(folder.path()).filePath(QLatin1String(name)); };
  const auto copy = [](const QString& from, const QString& to) { platform::db::DatabaseMaintenance::copyDatabase(from, to); };
  // b1, then a sample finished after it: the lab's data the first restore set aside.
  copy(mainPath(), path("b1.bak"));
  db.addResult(db.addSample(1, 20, 1, QStringLiteral("AFTER-B1")), 1, 20);
  copy(mainPath(), path("lab.db"));
  // What the first restore put back, as the second finds it: untouched, or worked on since.
  copy(path("b1.bak"), path("restored.db"));
  copy(path("b1.bak"), path("worked.db"));
  platform::db::Connection::open(path("worked.db"))
      ->Execute(QStringLiteral("INSERT INTO Samples (Sam_Status, Sam_AccessionNum) VALUES (20, 'WORKED')"));
  ASSERT_FALSE(platform::WholeFile::write(path("damaged.bak"), "not a database").has_value());
  const QString first = path("first.work-after-backup.txt");
  const QString damaged = path("damaged.work-after-backup.txt");
  const QString second = path("second.work-after-backup.txt");
  ASSERT_EQ(platform::RestoreWorkLists::writeRecord(first, {path("lab.db"), path("b1.bak"), {}}), QString());
  ASSERT_EQ(platform::RestoreWorkLists::writeRecord(damaged, {path("lab.db"), path("damaged.bak"), {}}), QString());
  const auto note = [&](const char* name, const QStringList& lists) {
    EXPECT_FALSE(platform::WholeFile::write(path(name), (lists.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()).has_value());
    return path(name);
  };
  const struct {
    const char* what;
    QString setAside;
    QString note;
    QString base;
    QString takesBack;
  } cases[] = {
      {"nothing done since", path("restored.db"), note("after-first", {first}), path("lab.db"), first},
      {"the restore's own list noted too (a --finish)", path("restored.db"), note("own-too", {first, second}), path("lab.db"), first},
      {"work done since", path("worked.db"), note("after-first-2", {first}), path("worked.db"), {}},
      {"no earlier list", path("restored.db"), path("no-note"), path("restored.db"), {}},
      {"the earlier copy not a database", path("restored.db"), note("after-damaged", {damaged}), path("restored.db"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::RestoreWorkLists::Record record =
        WorkAfterBackup::measuredAgainst(c.setAside, path("b2.bak"), second, c.note);
    EXPECT_EQ(record.base, c.base);
    EXPECT_EQ(record.copy, path("b2.bak"));
    EXPECT_EQ(record.takesBack, c.takesBack);
  }
}

}  // namespace
